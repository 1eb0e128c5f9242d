# Tests of the reader controller binding, its fake and the simulated bus with its tool. They
# load the built simulated bus (libContA100.so in bin/, beside the test binaries) through the
# real binding and run the built readersim.
if(TARGET device_fake)
  gatestation_add_test(device_fakereadercontroller_test
    SOURCES device_fakereadercontroller.cpp LIBS device_fake)
endif()

if(TARGET ContA100)
  # Two stand-in libraries named like the real one, each in a folder of its own.
  foreach(stub partial fullbuffer)
    add_library(conta100_stub_${stub} SHARED device_stublib.cpp)
    target_include_directories(conta100_stub_${stub} PRIVATE ${CMAKE_SOURCE_DIR}/device)
    set_target_properties(conta100_stub_${stub} PROPERTIES
      OUTPUT_NAME ContA100
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/stub-${stub})
  endforeach()
  target_compile_definitions(conta100_stub_fullbuffer PRIVATE STUB_ALL_CALLS)

  set(device_paths
    SIM_LIBRARY_FILE="$<TARGET_FILE:ContA100>"
    PARTIAL_LIBRARY_DIR="$<TARGET_FILE_DIR:conta100_stub_partial>"
    FULLBUFFER_LIBRARY_DIR="$<TARGET_FILE_DIR:conta100_stub_fullbuffer>"
    READERSIM_EXECUTABLE="$<TARGET_FILE:readersim>")

  foreach(unit conta100library simbus readersim)
    gatestation_add_test(device_${unit}_test
      SOURCES device_${unit}.cpp LIBS device readersim_client)
    target_compile_definitions(device_${unit}_test PRIVATE ${device_paths})
    add_dependencies(device_${unit}_test
      ContA100 readersim conta100_stub_partial conta100_stub_fullbuffer)
  endforeach()

  # The bus's journal and read-gap counter, used by bench/faults/run.
  gatestation_add_test(device_simjournal_test SOURCES device_simjournal.cpp LIBS device readersim_client)
  target_include_directories(device_simjournal_test PRIVATE ${CMAKE_SOURCE_DIR}/device/sim)
  add_dependencies(device_simjournal_test ContA100)
endif()

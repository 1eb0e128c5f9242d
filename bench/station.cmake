# The station's scanning loop with twelve readers on the simulated bus at 19200 baud, against a
# bare loop of reads on the same bus.
if(TARGET stationapp AND TARGET readers_editor AND TARGET ContA100)
  add_executable(bench_scan bench_scan.cpp)
  target_link_libraries(bench_scan PRIVATE stationapp Qt6::Test Qt6::Sql benchmark::benchmark)
  target_compile_definitions(bench_scan PRIVATE SIM_LIBRARY_FILE="$<TARGET_FILE:ContA100>")
  add_dependencies(bench_scan ContA100)
endif()
# Card presented to relay pulse through the simulated bus, with the whole station scanning twelve
# entry readers, at 19200 and 115200 baud, against the bus's worst-case floor.
if(TARGET stationapp AND TARGET readers_editor AND TARGET ContA100)
  add_executable(bench_card_to_relay bench_card_to_relay.cpp)
  target_link_libraries(bench_card_to_relay
    PRIVATE stationapp readersim_client Qt6::Test Qt6::Sql benchmark::benchmark)
  target_compile_definitions(bench_card_to_relay PRIVATE SIM_LIBRARY_FILE="$<TARGET_FILE:ContA100>")
  add_dependencies(bench_card_to_relay ContA100)
endif()
# Resident memory of the whole station after 1 000 and after 100 000 passages.
if(TARGET stationapp AND TARGET readers_editor)
  find_package(SQLite3 REQUIRED)
  add_executable(bench_memory bench_memory.cpp)
  target_link_libraries(bench_memory PRIVATE stationapp Qt6::Test Qt6::Sql SQLite::SQLite3)
endif()

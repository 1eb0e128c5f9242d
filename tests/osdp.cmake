# Tests of the OSDP reader library: the frame layer (no Qt, also run under Wine for Windows),
# the built library driving simulated OSDP readers on a pseudo-terminal, and the whole station
# on it.
if(TARGET osdp_protocol)
  gatestation_add_test(osdp_frames_test SOURCES osdp_frames.cpp LIBS osdp_panel)
endif()

if(TARGET osdp_readersim AND TARGET device)
  gatestation_add_test(osdp_library_test
    SOURCES osdp_library.cpp osdp_fixture.h LIBS device osdp_readersim)
  target_compile_definitions(osdp_library_test PRIVATE
    OSDP_LIBRARY_FILE="$<TARGET_FILE:ContA100_osdp>"
    OSDPCHECK_EXECUTABLE="$<TARGET_FILE:osdpcheck>")
  add_dependencies(osdp_library_test ContA100_osdp osdpcheck)
endif()

if(TARGET osdp_readersim AND TARGET stationapp AND TARGET readers_editor AND TARGET readersim_client)
  gatestation_add_test(osdp_station_test
    SOURCES osdp_station.cpp osdp_fixture.h station_fixture.h
    LIBS stationapp readers_editor readersim_client osdp_readersim Qt6::Test Qt6::Sql)
  target_compile_definitions(osdp_station_test PRIVATE
    OSDP_LIBRARY_FILE="$<TARGET_FILE:ContA100_osdp>")
  add_dependencies(osdp_station_test ContA100_osdp)
endif()

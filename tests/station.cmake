# End-to-end tests: the whole station in the test process (offscreen), its buttons pressed
# with QTest, cards driven through the simulated bus library that the station loads by name
# from bin/.
if(TARGET stationapp AND TARGET readers_editor AND TARGET ContA100)
  gatestation_add_test(station_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/station_fixture.h
      ${CMAKE_CURRENT_LIST_DIR}/station_scan.cpp
      ${CMAKE_CURRENT_LIST_DIR}/station_commands.cpp
      ${CMAKE_CURRENT_LIST_DIR}/station_windows.cpp
    LIBS stationapp readers_editor readersim_client Qt6::Test Qt6::Sql)
  add_dependencies(station_tests ContA100)
endif()

# The event journal: writing, reading, retention, export and the count of guests inside.
gatestation_add_test(journal_tests
  SOURCES journal_tests.cpp
  LIBS journal Qt6::Test)
# The history window and its button on the main window, on the offscreen platform.
if(TARGET stationapp AND TARGET device_fake)
  gatestation_add_test(journal_historywindow_tests
    SOURCES journal_historywindow_test.cpp
    LIBS history stationapp device_fake Qt6::Test)
endif()

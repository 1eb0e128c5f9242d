# The main window and the device test windows, on the offscreen platform.
gatestation_add_test(mainwindow_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_main_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_testwindows_test.cpp
  LIBS stationapp Qt6::Test)

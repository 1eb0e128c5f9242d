# The reader definitions window, on the offscreen platform.
if(TARGET readers_editor)
  gatestation_add_test(readers_editor_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/readers_editor_fixture.h
      ${CMAKE_CURRENT_LIST_DIR}/readers_editor_window_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/readers_editor_errors_test.cpp
    LIBS readers_editor Qt6::Test)

  # The pictures in docs/: readers_editor_screenshots <folder>
  add_executable(readers_editor_screenshots ${CMAKE_CURRENT_LIST_DIR}/readers_editor_screenshots.cpp)
  target_link_libraries(readers_editor_screenshots PRIVATE readers_editor GTest::gtest)
  target_include_directories(readers_editor_screenshots PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
endif()

# One allowed entry and one allowed exit against the embedded engine, with a small and a
# large facility database.
add_executable(bench_passage bench_passage.cpp)
target_link_libraries(bench_passage PRIVATE engine device_fake benchmark::benchmark Qt6::Widgets)
target_include_directories(bench_passage PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)

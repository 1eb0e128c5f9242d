# The station's scanning loop with twelve readers on the simulated bus at 19200 baud, against a
# bare loop of reads on the same bus.
if(TARGET stationapp AND TARGET readers_editor AND TARGET ContA100)
  add_executable(bench_scan bench_scan.cpp)
  target_link_libraries(bench_scan PRIVATE stationapp Qt6::Test Qt6::Sql benchmark::benchmark)
  target_compile_definitions(bench_scan PRIVATE SIM_LIBRARY_FILE="$<TARGET_FILE:ContA100>")
  add_dependencies(bench_scan ContA100)
endif()

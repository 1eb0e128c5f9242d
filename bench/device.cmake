# Polls per second on the simulated reader bus, through the real binding, beside the serial
# line's own limit.
if(TARGET ContA100)
  add_executable(bench_bus bench_bus.cpp)
  target_link_libraries(bench_bus PRIVATE device readersim_protocol benchmark::benchmark)
  target_compile_definitions(bench_bus PRIVATE SIM_LIBRARY_FILE="$<TARGET_FILE:ContA100>")
  add_dependencies(bench_bus ContA100)
endif()

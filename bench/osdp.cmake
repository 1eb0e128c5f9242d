# Card-to-output time over the OSDP reader library and 12 simulated OSDP readers, beside the
# line's floor. The fuzz target for the frame parser (osdp_fuzz_frames.cpp) is built and run by
# scripts/osdp-fuzz, not here.
if(TARGET osdp_readersim AND TARGET device)
  add_executable(bench_osdp osdp_cardtooutput.cpp)
  target_link_libraries(bench_osdp PRIVATE device osdp_readersim benchmark::benchmark)
  target_compile_definitions(bench_osdp PRIVATE OSDP_LIBRARY_FILE="$<TARGET_FILE:ContA100_osdp>")
  add_dependencies(bench_osdp ContA100_osdp)
endif()

#pragma once

#include <benchmark/benchmark.h>

// The standard Google Benchmark main, for programs that set up their process first: 1 for
// an argument it does not know, else 0 once the registered benchmarks ran.
inline int runRegisteredBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

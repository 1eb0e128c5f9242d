// How many times a second the station can poll a reader that has no card, through the real
// binding and the simulated bus, at the usual baud rates. Beside it: the line's own limit for
// the poll's frames (request and answer, 10 bits a byte) and the limit of the bus's timing
// model, which adds the controller's turnaround to every call.

#include "benchmarkmain.h"
#include "privateruntime.h"

#include "cardbuffer.h"
#include "conta100library.h"
#include "frametiming.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace timing = contasim::timing;

void pollWithoutCard(benchmark::State& state)
{
    const auto baudRate = int32_t(state.range(0));
    static ContA100Library library { QString(SIM_LIBRARY_FILE) };
    if (library.OpenPort(1, baudRate) != 0) {
        state.SkipWithError("the simulated bus could not open port 1");
        return;
    }
    CardBuffer buffer;
    for (auto _ : state) {
        const int32_t result = library.Read(1, buffer.data);
        benchmark::DoNotOptimize(result);
    }
    const int frameBytes = timing::readRequestBytes() + timing::readAnswerBytes(0);
    state.counters["frame_bytes"] = frameBytes;
    state.counters["polls_per_s"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["line_limit_per_s"]
        = double(baudRate) / (timing::BitsPerByte * double(frameBytes));
    state.counters["model_limit_per_s"]
        = 1e6 / double(timing::callTime(frameBytes, baudRate).count());
}

BENCHMARK(pollWithoutCard)
    ->ArgName("baud")
    ->Arg(9600)
    ->Arg(19200)
    ->Arg(115200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const PrivateRuntimeDir runtime("bench_bus");
    if (!runtime.ok())
        return 1;

    if (runRegisteredBenchmarks(argc, argv) != 0)
        return 1;
    return 0;
}

// Card-to-output time over the OSDP reader library: from a card presented at one of 12
// simulated OSDP readers to the osdp_OUT that the reader receives, with a scanning loop like
// the station's (read every reader in turn, delete a card that came, pulse its output) on the
// library loaded through the real binding. The simulated readers spend the line time of every
// frame at the baud rate, as on a real RS-485 line.
//
// Beside the figures: the floor of the line (the osdp_RAW reply that carries the card and the
// osdp_OUT command back to back, 10 bits a byte: no panel can be faster) and one polling round
// over the 12 readers (osdp_POLL and osdp_ACK each: how long a card may wait for its poll).

#include "benchmarkmain.h"
#include "percentile.h"
#include "privateruntime.h"

#include "cardbuffer.h"
#include "conta100library.h"
#include "simulatedreaders.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int Readers = 12;
// Frame sizes with CRC: poll 8, ACK 8, a 16-bit card read 14, a one-output command 12.
constexpr int PollBytes = 8;
constexpr int AckBytes = 8;
constexpr int CardReplyBytes = 14;
constexpr int OutputBytes = 12;

double lineMs(int bytes, int baudRate) { return bytes * 10.0 * 1000.0 / baudRate; }

void cardToOutput(benchmark::State& state)
{
    const int baudRate = int(state.range(0));
    SimulatedReaders readers;
    for (int reader = 1; reader <= Readers; ++reader)
        readers.addReader(uint8_t(reader));
    readers.setBaudRate(baudRate);

    QTemporaryDir folder;
    QFile::copy(
        QStringLiteral(OSDP_LIBRARY_FILE), folder.filePath(QStringLiteral("libContA100.so")));
    QFile ini(folder.filePath(QStringLiteral("osdp.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write osdp.ini");
        return;
    }
    ini.write(("[Ports]\n1=" + readers.devicePath() + "\n2=/nonexistent\n").c_str());
    ini.close();
    ContA100Library library(folder.path());
    if (library.OpenPort(1, baudRate) != 0) {
        state.SkipWithError("the OSDP library could not open the simulated readers' line");
        return;
    }

    std::mutex mutex;
    std::condition_variable pulsed;
    int lastPulsedReader = 0;
    readers.onOutput([&](const SimulatedReaders::Output& output) {
        std::lock_guard lock(mutex);
        lastPulsedReader = output.reader;
        pulsed.notify_all();
    });

    // The station's scanning loop, without its database: read, delete, pulse.
    std::atomic<bool> scanning { true };
    std::thread loop([&] {
        CardBuffer buffer;
        while (scanning) {
            for (int reader = 1; reader <= Readers && scanning; ++reader) {
                if (library.Read(reader, buffer.data) == 0 && buffer.data[0] != '\0') {
                    library.Delete(reader);
                    library.Relay(reader, 0);
                }
            }
        }
    });

    // Cards come at any reader at any moment of the polling round, not in the bus's order.
    std::mt19937 random(2026);
    const auto round = std::chrono::microseconds(
        int64_t(lineMs(Readers * (PollBytes + AckBytes), baudRate) * 1000));
    std::vector<double> samples;
    int next = 0;
    for (auto _ : state) {
        const int reader = int(random() % Readers) + 1;
        ++next;
        std::this_thread::sleep_for(round * int64_t(random() % 1000) / 1000);
        std::unique_lock lock(mutex);
        lastPulsedReader = 0;
        const auto start = std::chrono::steady_clock::now();
        readers.presentNumber(uint8_t(reader), uint64_t(1000 + next), 16);
        const bool done = pulsed.wait_for(
            lock, std::chrono::seconds(10), [&] { return lastPulsedReader == reader; });
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) {
            state.SkipWithError("no output within 10 s");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000.0);
    }
    scanning = false;
    loop.join();
    library.OpenPort(2, baudRate); // no such device: closes the line and stops the bus thread

    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["floor_ms"] = lineMs(CardReplyBytes + OutputBytes, baudRate);
    state.counters["round_ms"] = lineMs(Readers * (PollBytes + AckBytes), baudRate);
}

// Enough cards for a p99 that is more than the slowest few.
BENCHMARK(cardToOutput)
    ->ArgName("baud")
    ->Arg(9600)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(cardToOutput)
    ->ArgName("baud")
    ->Arg(115200)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const PrivateRuntimeDir runtime("bench_osdp");
    if (!runtime.ok())
        return 1;
    if (runRegisteredBenchmarks(argc, argv) != 0)
        return 1;
    return 0;
}

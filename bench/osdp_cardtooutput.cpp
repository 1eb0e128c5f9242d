// Card-to-output time over the OSDP reader library: from a card presented at one of 12
// simulated OSDP readers to the osdp_OUT that the reader receives, with a scanning loop like
// the station's (read every reader in turn, delete a card that came, pulse its output, hold a
// reader that let a guest through for the station's default 10 passes) on the library loaded
// through the real binding. The simulated readers spend the line time of every frame at the
// baud rate, as on a real RS-485 line.
//
// hold:1 is the station: a card comes at a reader the station would take it from, never at one
// it still holds (a guest is walking through that turnstile; the station would not judge a card
// there before the hold is over). hold:0 shows a caller without a hold: any reader, at once.
//
// Beside the figures: the floor of the line (the osdp_RAW reply that carries the card and the
// osdp_OUT command back to back, 10 bits a byte: no panel can be faster), one polling round
// over the 12 readers (osdp_POLL and osdp_ACK each: how long a card may wait for its poll),
// and the ratio of the p99 to their sum (the goal is at most 1.15). ratio_bus is the same p99
// over the round as this bus really runs it (round_bus_ms, measured with no card before the
// cards come): on the simulated line each exchange takes some 0.1 ms more than its bytes (the
// pseudo-terminal waking the readers' thread, its timer), on a real one a reader's own
// turnaround, and a panel cannot poll faster than its readers answer. With the grant on, grant_ms
// is the line time that each pass adds after its output: the output's osdp_ACK, then osdp_LED
// and osdp_BUZ with theirs; a card that comes meanwhile waits behind it.
//
// idleCpu: the same bus and scanning loop with no card for a few seconds; the library's share
// of one core, split into its bus thread and the time the scanning loop spends in its calls,
// and how long a polling round really took.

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
#include <array>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int Readers = 12;
// Frame sizes with CRC: poll 8, ACK 8, a 16-bit card read 14, a one-output command 12.
constexpr int PollBytes = 8;
constexpr int AckBytes = 8;
constexpr int CardReplyBytes = 14;
constexpr int OutputBytes = 12;
// The grant's commands (one 14-byte LED record, a 5-byte beep) with CRC.
constexpr int LedBytes = 22;
constexpr int BuzzerBytes = 13;

double lineMs(int bytes, int baudRate) { return bytes * 10.0 * 1000.0 / baudRate; }

// One polling round as the bus ran it: `polls` answered in `seconds`.
double roundMs(double seconds, int polls) { return 1000 * seconds * Readers / std::max(1, polls); }

std::set<int> threadIds()
{
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(entry.path().filename().string()));
    return ids;
}

// Time the thread has spent on a processor, in seconds (the scheduler's own count).
double threadCpuSeconds(int id)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/schedstat");
    unsigned long long nanoseconds = 0;
    stat >> nanoseconds;
    return double(nanoseconds) / 1e9;
}

double ownCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// 12 simulated readers at `baudRate`, the library copied beside an osdp.ini that names their
// line as port 1, opened, and the station's scanning loop (read, delete, pulse) running on a
// thread of its own. `libraryThreads` are the threads the library started when it opened the
// port.
class ScannedBus {
public:
    // The station's default hold after a passage ("Kisa Sure Bekleme").
    static constexpr int HoldPasses = 10;

    ScannedBus(int baudRate, bool grantSignals, bool hold)
        : m_baudRate(baudRate)
        , m_hold(hold)
    {
        for (int reader = 1; reader <= Readers; ++reader)
            readers.addReader(uint8_t(reader));
        readers.setBaudRate(baudRate);
        QFile::copy(
            QStringLiteral(OSDP_LIBRARY_FILE), m_folder.filePath(QStringLiteral("libContA100.so")));
        QFile ini(m_folder.filePath(QStringLiteral("osdp.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        const std::string grant = grantSignals ? "1" : "0";
        ini.write(("[Ports]\n1=" + readers.devicePath()
            + "\n2=/nonexistent\n[Options]\nGrantLed=" + grant + "\nGrantBeep=" + grant + "\n")
                      .c_str());
        ini.close();
        library = std::make_unique<ContA100Library>(m_folder.path());
        const std::set<int> before = threadIds();
        if (library->OpenPort(1, baudRate) != 0)
            return;
        for (int id : threadIds())
            if (!before.contains(id))
                libraryThreads.push_back(id);
        m_loop = std::thread([this] { scan(); });
        // Measure only once every reader is up and polled: bringing them up takes longer.
        m_open = readers.waitUntil([this] {
            for (int reader = 1; reader <= Readers; ++reader)
                if (readers.counters(uint8_t(reader)).polls < 2)
                    return false;
            return true;
        });
    }

    ~ScannedBus()
    {
        m_scanning = false;
        if (m_loop.joinable())
            m_loop.join();
        if (library)
            library->OpenPort(2, m_baudRate); // no such device: stops the bus thread
    }

    bool isOpen() const { return m_open; }
    // CPU seconds the scanning loop has spent so far (nearly all of it inside the library).
    double loopCpuSeconds() const { return m_loopCpu.load(); }
    // Polls the readers have answered so far.
    int polls() const
    {
        int count = 0;
        for (int reader = 1; reader <= Readers; ++reader)
            count += readers.counters(uint8_t(reader)).polls;
        return count;
    }
    // How long a polling round takes on this bus, with no card: the line time of its frames
    // and what the line, the readers and the processor add to each. The quickest of a few
    // windows, so that a moment when the machine is busy elsewhere does not count as the bus.
    double measuredRoundMs(std::chrono::milliseconds window, int windows)
    {
        double quickest = 1e9;
        for (int i = 0; i < windows; ++i) {
            const int before = polls();
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(window);
            const double wall
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            quickest = std::min(quickest, roundMs(wall, polls() - before));
        }
        return quickest;
    }
    // Whether the scanning loop would judge a card at `reader` now.
    bool takesCards(int reader) const { return m_held[reader] == 0; }

    SimulatedReaders readers;
    std::unique_ptr<ContA100Library> library;
    std::vector<int> libraryThreads;

private:
    void scan()
    {
        CardBuffer buffer;
        while (m_scanning) {
            for (int reader = 1; reader <= Readers && m_scanning; ++reader) {
                // A held reader is read, as the station does, but its cards are not judged.
                const bool held = m_held[reader] > 0;
                const bool card = library->Read(reader, buffer.data) == 0 && buffer.data[0] != '\0';
                if (held) {
                    --m_held[reader];
                } else if (card) {
                    library->Delete(reader);
                    library->Relay(reader, 0);
                    if (m_hold)
                        m_held[reader] = HoldPasses;
                }
            }
            m_loopCpu = ownCpuSeconds();
        }
    }

    int m_baudRate;
    bool m_hold;
    std::array<std::atomic<int>, Readers + 1> m_held {};
    QTemporaryDir m_folder;
    bool m_open = false;
    std::atomic<bool> m_scanning { true };
    std::atomic<double> m_loopCpu { 0 };
    std::thread m_loop;
};

void cardToOutput(benchmark::State& state)
{
    const int baudRate = int(state.range(0));
    ScannedBus bus(baudRate, state.range(1) != 0, state.range(2) != 0);
    if (!bus.isOpen()) {
        state.SkipWithError("the OSDP library could not open the simulated readers' line");
        return;
    }
    std::mutex mutex;
    std::condition_variable pulsed;
    int lastPulsedReader = 0;
    std::chrono::steady_clock::time_point pulsedAt;
    bus.readers.onOutput([&](const SimulatedReaders::Output& output) {
        std::lock_guard lock(mutex);
        lastPulsedReader = output.reader;
        pulsedAt = output.at;
        pulsed.notify_all();
    });

    const auto round = std::chrono::microseconds(
        int64_t(lineMs(Readers * (PollBytes + AckBytes), baudRate) * 1000));
    const auto window = std::max(std::chrono::milliseconds(200),
        std::chrono::duration_cast<std::chrono::milliseconds>(round * 2));
    const double busRoundMs = bus.measuredRoundMs(window, 5);

    // Cards come at any reader at any moment of the polling round, not in the bus's order.
    std::mt19937 random(2026);
    std::vector<double> samples;
    int next = 0;
    for (auto _ : state) {
        ++next;
        std::this_thread::sleep_for(round * int64_t(random() % 1000) / 1000);
        std::vector<int> open;
        while (open.empty()) {
            for (int candidate = 1; candidate <= Readers; ++candidate)
                if (bus.takesCards(candidate))
                    open.push_back(candidate);
            if (open.empty())
                std::this_thread::sleep_for(round);
        }
        const int reader = open[random() % open.size()];
        std::unique_lock lock(mutex);
        lastPulsedReader = 0;
        const auto start = std::chrono::steady_clock::now();
        bus.readers.presentNumber(uint8_t(reader), uint64_t(1000 + next), 16);
        const bool done = pulsed.wait_for(
            lock, std::chrono::seconds(10), [&] { return lastPulsedReader == reader; });
        // Until the reader carried the command out, not until this thread woke up to see it.
        const double seconds = std::chrono::duration<double>(pulsedAt - start).count();
        if (!done) {
            state.SkipWithError("no output within 10 s");
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000.0);
    }

    const double p99 = percentile(samples, 0.99);
    const double floor = lineMs(CardReplyBytes + OutputBytes, baudRate);
    const double roundMs = lineMs(Readers * (PollBytes + AckBytes), baudRate);
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = p99;
    state.counters["floor_ms"] = floor;
    state.counters["round_ms"] = roundMs;
    state.counters["ratio"] = p99 / (roundMs + floor);
    state.counters["round_bus_ms"] = busRoundMs;
    state.counters["ratio_bus"] = p99 / (busRoundMs + floor);
    if (state.range(1) != 0)
        state.counters["grant_ms"]
            = lineMs(AckBytes + LedBytes + AckBytes + BuzzerBytes + AckBytes, baudRate);
}

void idleCpu(benchmark::State& state)
{
    const int baudRate = int(state.range(0));
    ScannedBus bus(baudRate, true, true);
    if (!bus.isOpen()) {
        state.SkipWithError("the OSDP library could not open the simulated readers' line");
        return;
    }
    const auto busCpu = [&] {
        double seconds = 0;
        for (int id : bus.libraryThreads)
            seconds += threadCpuSeconds(id);
        return seconds;
    };
    const int pollsBefore = bus.polls();
    const double busBefore = busCpu();
    const double loopBefore = bus.loopCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double busShare = (busCpu() - busBefore) / wall;
    const double loopShare = (bus.loopCpuSeconds() - loopBefore) / wall;
    state.counters["bus_thread_cpu_pct"] = 100 * busShare;
    state.counters["scan_calls_cpu_pct"] = 100 * loopShare;
    state.counters["library_cpu_pct"] = 100 * (busShare + loopShare);
    // How long a polling round took on this machine, beside its line time, and the library's
    // processor time per poll (a line that keeps a faster pace polls more often).
    const int pollsDone = std::max(1, bus.polls() - pollsBefore);
    state.counters["round_measured_ms"] = roundMs(wall, pollsDone);
    state.counters["cpu_us_per_poll"] = 1e6 * wall * (busShare + loopShare) / pollsDone;
    state.counters["round_ms"] = lineMs(Readers * (PollBytes + AckBytes), baudRate);
}

// Enough cards for a p99 that is more than the slowest few. grant:1 is the default (each pulse
// followed by the grant's LED and beep); grant:0 shows what those two commands cost; hold:0 a
// caller that takes a second card at a reader at once.
BENCHMARK(cardToOutput)
    ->ArgNames({ "baud", "grant", "hold" })
    ->Args({ 9600, 1, 1 })
    ->Args({ 9600, 0, 1 })
    ->Args({ 9600, 1, 0 })
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(cardToOutput)
    ->ArgNames({ "baud", "grant", "hold" })
    ->Args({ 115200, 1, 1 })
    ->Args({ 115200, 0, 1 })
    ->Args({ 115200, 1, 0 })
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(idleCpu)->ArgName("baud")->Arg(9600)->Arg(115200)->Iterations(1)->Unit(
    benchmark::kSecond);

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

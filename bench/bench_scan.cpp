// How fast the station's scanning loop visits its readers, against the bus's own pace: twelve
// readers on the simulated bus at 19200 and at 115200 baud, no cards. The station runs whole (main
// window on the offscreen platform, data modules, engine, the reader library loaded by name) and is
// started with "Tarama"; the bare loop calls ContA_Read on the same readers and nothing else.
// Both spend most of their time on the line, so their ratio shows what the station adds per
// visit (the engine's thread: panel states and radio item handed to the window, the commands
// checked). The ratio must stay at 0.99 or above at both rates, with the window idle and with
// an operator moving the mouse over it (busy). Bare reads and the station's visits alternate in
// every iteration, so a noisy moment of the machine weighs on both; the spread of the iterations'
// ratios is printed.

#include "benchmarkmain.h"
#include "busyoperator.h"
#include "printeddialogs.h"
#include "privateruntime.h"

#include <cardbuffer.h>
#include <conta100library.h>
#include <stationapp.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Readers = 12;
constexpr int VisitsPerRun = 240; // twenty passes around the ring
constexpr double Goal = 0.99;

// The library, counting reads: once `budget` reads have been made, it calls `onSpent`. The
// scanning loop makes exactly one read per visit of a reader that is not held.
class CountingController : public ReaderController {
public:
    explicit CountingController(const QString& library)
        : m_library(library)
    {
    }

    int budget = -1;
    std::function<void()> onSpent;

    int32_t OpenPort(int32_t port, int32_t baudRate) override
    {
        return m_library.OpenPort(port, baudRate);
    }
    int32_t Read(int32_t readerId, char* cardBuffer) override
    {
        const int32_t result = m_library.Read(readerId, cardBuffer);
        if (budget > 0 && --budget == 0 && onSpent)
            onSpent();
        return result;
    }
    int32_t Delete(int32_t readerId) override { return m_library.Delete(readerId); }
    int32_t Relay(int32_t readerId, int32_t relay) override
    {
        return m_library.Relay(readerId, relay);
    }

    ContA100Library& library() { return m_library; }

private:
    ContA100Library m_library;
};

struct Totals {
    double stationSeconds = 0;
    double bareSeconds = 0;
    long visits = 0;
    long reads = 0;
    std::vector<double> ratios; // one per iteration
    double bareCpuSeconds = 0;
    double stationCpuSeconds = 0;
};
std::map<std::pair<int, bool>, Totals> totals; // by baud rate and a busy window

// CPU time of the calling thread (CLOCK_THREAD_CPUTIME_ID: the bare reads) or of the whole
// process (CLOCK_PROCESS_CPUTIME_ID: the station, its engine's thread and its window's): the
// cost per visit, which the machine's noise moves far less than the wall time.
double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void scanLoopAgainstBareReads(benchmark::State& state)
{
    const int baudRate = int(state.range(0));
    const bool busyWindow = state.range(1) != 0;
    Totals& total = totals[{ baudRate, busyWindow }];
    QTemporaryDir folder;
    {
        QFile ini(folder.path() + QStringLiteral("/gatestation.Ini"));
        if (!ini.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
        ini.write(QStringLiteral("[Ayarlar]\nCom Port=1\nCom Port Baud Rate=%1\n")
                      .arg(baudRate)
                      .toUtf8());
    }
    auto counting = std::make_unique<CountingController>(QStringLiteral(SIM_LIBRARY_FILE));
    CountingController& controller = *counting;
    StationApp::Options options;
    options.controller = std::move(counting);
    options.dialogs = printedDialogs();
    StationApp station(folder.path() + QStringLiteral("/gatestation"), std::move(options));
    {
        QSqlQuery query(station.connection().DB());
        for (int rid = 1; rid <= Readers; ++rid)
            query.exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (%1,'10','%2')")
                           .arg(rid)
                           .arg(rid % 2 ? "G" : "C"));
    }
    station.mainWindow().show();
    QTest::mouseClick(station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("Button1")),
        Qt::LeftButton);
    station.settle();
    if (station.station().readers().size() != Readers) {
        state.SkipWithError("the station did not load twelve readers from the simulated bus");
        return;
    }
    controller.onSpent = [&station] { station.station().stopScanning(); };
    BusyOperator hand(station.mainWindow());
    if (busyWindow)
        hand.start();

    CardBuffer buffer;
    for (auto _ : state) {
        double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < VisitsPerRun; ++i)
            benchmark::DoNotOptimize(controller.library().Read(i % Readers + 1, buffer.data));
        const double bare = secondsSince(start);
        total.bareCpuSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;

        controller.budget = VisitsPerRun;
        cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        start = std::chrono::steady_clock::now();
        QTest::mouseClick(
            station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("btnTarama")),
            Qt::LeftButton);
        station.settle();
        const double scan = secondsSince(start);
        total.stationCpuSeconds += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;

        state.SetIterationTime(scan);
        total.bareSeconds += bare;
        total.stationSeconds += scan;
        total.reads += VisitsPerRun;
        total.visits += VisitsPerRun;
        total.ratios.push_back(bare / scan);
    }
    const double visitsPerSecond = double(total.visits) / total.stationSeconds;
    const double readsPerSecond = double(total.reads) / total.bareSeconds;
    state.counters["station_visits_per_s"] = visitsPerSecond;
    state.counters["bare_reads_per_s"] = readsPerSecond;
    state.counters["ratio"] = visitsPerSecond / readsPerSecond;
    state.counters["bare_cpu_us_per_read"] = 1e6 * total.bareCpuSeconds / double(total.reads);
    state.counters["station_cpu_us_per_visit"]
        = 1e6 * total.stationCpuSeconds / double(total.visits);
}

BENCHMARK(scanLoopAgainstBareReads)
    ->ArgNames({ "baud", "busy" })
    ->Args({ 19200, 0 })
    ->Args({ 19200, 1 })
    ->Args({ 115200, 0 })
    ->Args({ 115200, 1 })
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const PrivateRuntimeDir runtime("bench_scan");
    if (!runtime.ok())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication application(argc, argv);
        if (runRegisteredBenchmarks(argc, argv) != 0)
            return 1;
        for (const auto& [key, total] : totals) {
            const auto [baudRate, busyWindow] = key;
            if (total.visits == 0)
                continue;
            const double ratio = (double(total.visits) / total.stationSeconds)
                / (double(total.reads) / total.bareSeconds);
            const auto [low, high] = std::minmax_element(total.ratios.begin(), total.ratios.end());
            std::printf("%6d baud, window %s: scanning loop / bare reads %.3f (iterations %.3f to "
                        "%.3f), %s %.2f; CPU of the station (all threads) %.0f us a visit, %.0f us "
                        "a bare read\n",
                baudRate, busyWindow ? "busy" : "idle", ratio, *low, *high,
                ratio >= Goal ? "at or above" : "BELOW", Goal,
                1e6 * total.stationCpuSeconds / double(total.visits),
                1e6 * total.bareCpuSeconds / double(total.reads));
            if (ratio < Goal)
                result = 1;
        }
    }
    return result;
}

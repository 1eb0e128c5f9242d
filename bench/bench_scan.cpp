// How fast the station's scanning loop visits its readers, against the bus's own pace: twelve
// readers on the simulated bus at 19200 baud, no cards. The station runs whole (main window on
// the offscreen platform, data modules, engine, the reader library loaded by name) and is
// started with "Tarama"; the bare loop calls ContA_Read on the same readers and nothing else.
// Both spend most of their time on the line, so their ratio shows what the station adds per
// visit (panel colours, radio item, repaint, pending events). The ratio must stay at 0.9 or
// above.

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

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

constexpr int Readers = 12;
constexpr int BaudRate = 19200;
constexpr int VisitsPerRun = 240; // twenty passes around the ring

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
};
Totals totals;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void scanLoopAgainstBareReads(benchmark::State& state)
{
    QTemporaryDir folder;
    {
        QFile ini(folder.path() + QStringLiteral("/gatestation.Ini"));
        if (!ini.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
        ini.write(QStringLiteral("[Ayarlar]\nCom Port=1\nCom Port Baud Rate=%1\n")
                      .arg(BaudRate)
                      .toUtf8());
    }
    auto counting = std::make_unique<CountingController>(QStringLiteral(SIM_LIBRARY_FILE));
    CountingController& controller = *counting;
    StationApp::Options options;
    options.controller = std::move(counting);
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
    if (station.station().readers().size() != Readers) {
        state.SkipWithError("the station did not load twelve readers from the simulated bus");
        return;
    }
    controller.onSpent = [&station] { station.station().stopScanning(); };

    CardBuffer buffer;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < VisitsPerRun; ++i)
            benchmark::DoNotOptimize(controller.library().Read(i % Readers + 1, buffer.data));
        const double bare = secondsSince(start);

        controller.budget = VisitsPerRun;
        start = std::chrono::steady_clock::now();
        QTest::mouseClick(
            station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("btnTarama")),
            Qt::LeftButton);
        const double scan = secondsSince(start);

        state.SetIterationTime(scan);
        totals.bareSeconds += bare;
        totals.stationSeconds += scan;
        totals.reads += VisitsPerRun;
        totals.visits += VisitsPerRun;
    }
    const double visitsPerSecond = double(totals.visits) / totals.stationSeconds;
    const double readsPerSecond = double(totals.reads) / totals.bareSeconds;
    state.counters["station_visits_per_s"] = visitsPerSecond;
    state.counters["bare_reads_per_s"] = readsPerSecond;
    state.counters["ratio"] = visitsPerSecond / readsPerSecond;
}

BENCHMARK(scanLoopAgainstBareReads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (totals.visits > 0) {
            const double ratio = (double(totals.visits) / totals.stationSeconds)
                / (double(totals.reads) / totals.bareSeconds);
            std::printf("scanning loop / bare reads: %.3f (%s 0.9)\n", ratio,
                ratio >= 0.9 ? "at or above" : "BELOW");
            result = ratio >= 0.9 ? 0 : 1;
        }
    }
    return result;
}

// Latency of one allowed entry and one allowed exit (card lookup, two control statements and
// every write) on the embedded engine, with 1 000 cards and with 1 000 000 cards and
// 10 000 000 passages, random guests. Every entry+exit is timed: p50 and p99 beside the mean.
// Goals: p99 at most 5 ms, and the large database's p99 at most 1.2 times the small one's,
// which shows whether the indexes carry it. Each commit waits for the disk (synchronous=FULL),
// so a disk shared with other work moves the p99 most.
//
// The large database takes a few minutes to build; it is kept in $TMPDIR (or /tmp) as
// gatestation-bench-<cards>.db and reused by later runs.
#include "facilitydatabase.h"
#include "percentile.h"
#include "recordingview.h"

#include <connection.h>
#include <fakereadercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>
#include <station.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

using facility::run;

// A station folder whose settings point at a shared, prepared database.
struct Facility {
    QTemporaryDir dir;
    Settings settings { dir.path() + QStringLiteral("/gatestation") };
    SettingsValues values;
    Connection connection { settings, values };
    Statements statements { connection, values };
    FakeReaderController bus;
    RecordingView view;
    Station station { settings, values, statements, bus, view };
    int cards;

    Facility(int cardCount, long long passages)
        : cards(cardCount)
    {
        const QString file = facility::databaseFile(cardCount);
        const bool fresh = !QFile::exists(file);
        QFile ini(settings.path());
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral(
            "[SQL Server Params]\nDatabase Name=%1\n[Ayarlar]\nKisa Sure Bekleme=0\n")
                      .arg(file)
                      .toUtf8());
        ini.close();
        connection.open();
        values.atConnect.useProgramDate = true;
        QSqlDatabase& db = connection.DB();
        if (fresh)
            facility::fill(db, cardCount, passages);
        // Today is the program date, the day the exit's control statement (GTARIH = XBUGUN)
        // looks for: entries are dated with the day they happen.
        run(db,
            QStringLiteral("INSERT INTO PTARIH (TARIH) SELECT date('now', 'localtime') WHERE NOT "
                           "EXISTS (SELECT 1 FROM PTARIH WHERE TARIH >= date('now', "
                           "'localtime'))"));
        // Nobody inside: a guest an interrupted run left inside would be refused at the entry.
        run(db, QStringLiteral("DELETE FROM PTURNIKEGC WHERE ICERIDE = 'E'"));
        run(db, QStringLiteral("DELETE FROM PREADER"));
        const QString controls
            = QStringLiteral("SQL1, KAYITDONSUN1, SQL2, KAYITDONSUN2) VALUES (%1, '10', '%2', "
                             "'SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID', 0, "
                             "'SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE KARTNO = XCARDID AND "
                             "ICERIDE = ''E'' AND GTARIH = XBUGUN AND GDEPKODU = XDEPARTMAN', %3)");
        run(db,
            QStringLiteral("INSERT INTO PREADER (RID, DEPKODU, GC, ")
                + controls.arg(1).arg(QStringLiteral("G")).arg(1));
        run(db,
            QStringLiteral("INSERT INTO PREADER (RID, DEPKODU, GC, ")
                + controls.arg(2).arg(QStringLiteral("C")).arg(0));
        station.loadReaders();
    }

    void read(int index, int card) { station.handleCard(index, QString::asprintf("%08d", card)); }
};

constexpr int Rounds = 4;
constexpr double P99Goal = 5000; // microseconds
constexpr double RatioGoal = 1.2;

struct Samples {
    std::vector<double> all; // microseconds per entry+exit, every round
    std::vector<double> roundP99;
};
std::map<int, Samples> samples; // by card count
std::map<int, std::unique_ptr<Facility>> facilities;

void BM_EntryThenExit(benchmark::State& state)
{
    const int cards = int(state.range(0));
    auto& facility = facilities[cards];
    if (!facility)
        facility = std::make_unique<Facility>(cards, state.range(1));
    // Random guests: consecutive cards would share the index pages and flatter the large
    // database.
    static std::mt19937 random(7);
    std::uniform_int_distribution<int> guest(1, cards);
    std::vector<double> round;
    facility->bus.clearCalls();
    for (auto _ : state) {
        const int card = guest(random);
        const auto start = std::chrono::steady_clock::now();
        facility->read(0, card);
        facility->read(1, card);
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        round.push_back(seconds * 1e6);
    }
    if (facility->view.log.join(u'\n').contains(QStringLiteral("Problemi")))
        state.SkipWithError("a passage failed: see the reading log");
    else if (facility->bus.relays().size() != size_t(2 * state.iterations()))
        state.SkipWithError("an entry or an exit was refused");
    facility->view.log.clear();
    state.counters["passages"]
        = benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = percentile(round, 0.5);
    state.counters["p99_us"] = percentile(round, 0.99);
    Samples& side = samples[cards];
    side.roundP99.push_back(percentile(round, 0.99));
    side.all.insert(side.all.end(), round.begin(), round.end());
}

}

// The two sides alternate, round after round, in one process: a noisy moment of the machine
// (the commits wait for the disk) then weighs on both rather than deciding the ratio.
void registerRounds()
{
    for (int round = 0; round < Rounds; ++round)
        for (const auto& [cards, passages] :
            { std::pair { 1000, 10000LL }, std::pair { 1000000, 10000000LL } })
            benchmark::RegisterBenchmark("BM_EntryThenExit", BM_EntryThenExit)
                ->Args({ cards, passages })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(1500);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerRounds();
    benchmark::RunSpecifiedBenchmarks();
    if (samples.size() == 2) {
        std::printf("\nentry+exit, %d rounds a side:\n", Rounds);
        for (const auto& [cards, side] : samples) {
            const double mean
                = std::accumulate(side.all.begin(), side.all.end(), 0.0) / double(side.all.size());
            std::printf("  %7d cards: mean %.0f us, p50 %.0f us, p99 %.0f us (%s %.0f), rounds' "
                        "p99:",
                cards, mean, percentile(side.all, 0.5), percentile(side.all, 0.99),
                percentile(side.all, 0.99) <= P99Goal ? "within" : "ABOVE", P99Goal);
            for (const double p99 : side.roundP99)
                std::printf(" %.0f", p99);
            std::printf("\n");
        }
        const Samples& small = samples[1000];
        const Samples& large = samples[1000000];
        const double ratio = percentile(large.all, 0.99) / percentile(small.all, 0.99);
        const double medianRatio
            = percentile(large.roundP99, 0.5) / percentile(small.roundP99, 0.5);
        std::printf("  p99 ratio, 1 000 000 cards and 10 000 000 passages / 1 000 cards: %.2f "
                    "(%s %.1f); median of the rounds' p99: %.2f; p50 ratio %.2f\n",
            ratio, ratio <= RatioGoal ? "within" : "ABOVE", RatioGoal, medianRatio,
            percentile(large.all, 0.5) / percentile(small.all, 0.5));
    }
    std::fflush(stdout);
    facilities.clear(); // the connections close while the application still exists
    benchmark::Shutdown();
}

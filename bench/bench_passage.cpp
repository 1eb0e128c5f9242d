// Latency of one allowed entry and one allowed exit (card lookup, two control statements and
// every write) on the embedded engine, with 1 000 cards and with 1 000 000 cards and
// 10 000 000 passages. The ratio of the two shows whether the indexes carry the large
// database: it must stay under 1.5.
//
// The large database takes a few minutes to build; it is kept in $TMPDIR (or /tmp) as
// gatestation-bench-<cards>.db and reused by later runs.
#include "facilitydatabase.h"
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

#include <cstdio>
#include <map>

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
        values.useProgramDate = true;
        QSqlDatabase& db = connection.DB();
        if (fresh)
            facility::fill(db, cardCount, passages);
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

    void read(int index, int card)
    {
        station.handleCard(index, QString::asprintf("%08d", card));
    }
};

std::map<int, double> meanMicros;
std::map<int, std::unique_ptr<Facility>> facilities;

void BM_EntryThenExit(benchmark::State& state)
{
    const int cards = int(state.range(0));
    auto& facility = facilities[cards];
    if (!facility)
        facility = std::make_unique<Facility>(cards, state.range(1));
    int card = 1;
    for (auto _ : state) {
        card = card % cards + 1;
        facility->read(0, card);
        facility->read(1, card);
    }
    if (facility->view.log.join(u'\n').contains(QStringLiteral("Problemi")))
        state.SkipWithError("a passage failed: see the reading log");
    state.counters["passages"]
        = benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kIsRate);
}

}

BENCHMARK(BM_EntryThenExit)
    ->Args({ 1000, 10000 })
    ->Args({ 1000000, 10000000 })
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    struct Collect : benchmark::ConsoleReporter {
        void ReportRuns(const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& run : runs)
                meanMicros[int(run.benchmark_name().find("1000000") != std::string::npos)]
                    = run.GetAdjustedRealTime();
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (meanMicros.size() == 2) {
        const double ratio = meanMicros[1] / meanMicros[0];
        std::printf("\nentry+exit, 1 000 cards: %.0f us; 1 000 000 cards and 10 000 000 passages: "
                    "%.0f us; ratio %.2f (%s 1.5)\n",
            meanMicros[0], meanMicros[1], ratio, ratio < 1.5 ? "under" : "NOT under");
    }
    std::fflush(stdout);
    facilities.clear(); // the connections close while the application still exists
    benchmark::Shutdown();
}

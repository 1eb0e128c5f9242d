// The event journal at the size of half a year of a busy facility: 10 000 000 events over 180
// days, 200 000 cards, twelve readers. Goals: the first page (200 rows) filtered by one card
// and by one hour each within 100 ms, and the history window open with its first page within
// 1 s. Also measured: a card number contained anywhere (no index can serve it), one hour of
// one kind, and how fast the writer writes. The file's size per million events is printed.
//
// The large journal takes a minute or two to build; it is kept in the build folder as
// bench-data/journal-10M.db and reused by later runs.
#include "benchmarkmain.h"

#include <historymodel.h>
#include <historywindow.h>
#include <journal.h>
#include <journalreader.h>
#include <journalstore.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

constexpr qint64 EventCount = 10'000'000;
constexpr int CardCount = 200'000;
constexpr int Days = 180;
// The cached journal is looked up in JOURNAL_BENCH_DIR, so every later run reads the same file as
// long as it is left in place.
const QString BenchFile = QStringLiteral(JOURNAL_BENCH_DIR "/journal-10M.db");

// The end of the journal's half year, fixed so that the cached file stays valid.
const QDateTime LastEvent(QDate(2026, 6, 30), QTime(21, 0));

// Card numbers are spread 37 apart from 10 000 000, so each index 0..199 999 gives its own
// eight-digit number: index 3 gives "10000111", and index 199 999 gives "17399963".
QString cardNumber(int i) { return QString::number(10'000'000 + i * 37); }

// SQLITE_DONE and SQLITE_ROW count as success because the same check also wraps sqlite3_step. Any
// other code prints the engine's message and ends the whole process.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench_journal: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Writes the journal in bulk: the table first, the indexes after, in the journal's own schema.
void buildJournal()
{
    // Any non-empty file at BenchFile counts as built. The data is written to a ".building" file
    // and renamed only at the end, so an interrupted build leaves no BenchFile and is started
    // again from scratch.
    if (QFileInfo(BenchFile).size() > 0)
        return;
    QDir().mkpath(QFileInfo(BenchFile).path());
    const QString building = BenchFile + QStringLiteral(".building");
    QFile::remove(building);
    std::fprintf(
        stderr, "bench_journal: building %s (10M events, once)...\n", qPrintable(BenchFile));
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    check(sqlite3_open(building.toUtf8().constData(), &db), db, "open");
    const auto exec = [&](const QString& sql) {
        check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db,
            sql.toUtf8().constData());
    };
    // Without rollback journal or syncing, the bulk load runs fast. The file is switched to WAL
    // just before it is closed.
    exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    const QStringList schema = JournalStore::schemaStatements();
    // Only the first schema statement runs before the rows go in. The remaining statements run
    // once all rows are loaded.
    exec(schema.first());

    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(
              db, JournalStore::insertStatement().toUtf8().constData(), -1, &insert, nullptr),
        db, "prepare");
    // The fixed seed makes every build produce the same rows.
    std::mt19937_64 random(7);
    const qint64 first = LastEvent.addDays(-Days).toMSecsSinceEpoch();
    // Half a year of 180 days is 15 552 000 000 ms; divided by 10 000 000 events, the step is 1
    // 555 ms (integer division drops the .2).
    const qint64 step = (LastEvent.toMSecsSinceEpoch() - first) / EventCount;
    const QByteArray messages[]
        = { "Hoş geldiniz", "İyi günler", "Kart tanımlı değil. Lütfen danışmaya başvurunuz.",
              "Bu kart zaten içeride. İkinci giriş yapılamaz." };
    exec(QStringLiteral("BEGIN"));
    for (qint64 seq = 1; seq <= EventCount; ++seq) {
        const int reader = 1 + int(random() % 12);
        const int roll = int(random() % 100);
        // The roll sets the mix of kinds: 0–81 gives kind 1 (82 %), 82–93 gives kind 2 (12 %),
        // 94–96 gives kind 4 and 97–99 gives kind 3 (3 % each).
        const int kind = roll < 82 ? 1 : roll < 94 ? 2 : roll < 97 ? 4 : 3;
        const QByteArray card = cardNumber(int(random() % CardCount)).toLatin1();
        // Department depends only on the reader: readers 1–2 give "10", readers 3–4 give "20", and
        // so on up to readers 11–12, which give "60".
        const QByteArray department = QByteArray::number(10 * (1 + (reader - 1) / 2));
        const char* direction = reader % 2 ? "G" : "C";
        const QByteArray& message
            = kind == 1 ? messages[reader % 2 ? 0 : 1] : messages[2 + seq % 2];
        sqlite3_bind_int64(insert, 1, seq);
        // The jitter stays below one step, so each time stays before the next event's slot and
        // timestamps rise strictly with seq. The largest is first + 15 550 001 554, still before
        // LastEvent.
        sqlite3_bind_int64(insert, 2, first + seq * step + qint64(random() % step));
        sqlite3_bind_int(insert, 3, kind);
        sqlite3_bind_int(insert, 4, reader);
        // Card and department are loop locals and so are bound as transient. The direction literal
        // and the messages array outlive the statement, so those are bound as static.
        sqlite3_bind_text(insert, 5, card.constData(), int(card.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(
            insert, 6, department.constData(), int(department.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, direction, 1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, message.constData(), int(message.size()), SQLITE_STATIC);
        if (kind == 1)
            sqlite3_bind_int64(insert, 9, seq);
        else
            sqlite3_bind_null(insert, 9);
        if (kind == 2)
            sqlite3_bind_int(insert, 10, 1 + int(seq % 3));
        else
            sqlite3_bind_null(insert, 10);
        if (kind == 4)
            sqlite3_bind_int(insert, 11, 2000 + int(seq % 900));
        else
            sqlite3_bind_null(insert, 11);
        sqlite3_bind_null(insert, 12);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        // Committing every 500 000 rows splits the load into 20 transactions.
        if (seq % 500'000 == 0) {
            exec(QStringLiteral("COMMIT"));
            exec(QStringLiteral("BEGIN"));
        }
    }
    exec(QStringLiteral("COMMIT"));
    sqlite3_finalize(insert);
    for (qsizetype i = 1; i < schema.size(); ++i)
        exec(schema[i]);
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    sqlite3_close(db);
    QFile::rename(building, BenchFile);
    std::fprintf(stderr, "bench_journal: built in %.0f s\n", timer.elapsed() / 1000.0);
}

// This one generator is shared by every query benchmark, so the values each benchmark draws depend
// on how many draws the benchmarks before it made.
std::mt19937 pickRandom(11);

// One reader serves the whole run. The filter is built inside the loop, so its cost is part of
// each timed iteration.
void runQueries(benchmark::State& state, const std::function<JournalFilter()>& makeFilter)
{
    JournalReader reader(BenchFile);
    qint64 rows = 0;
    for (auto _ : state) {
        const JournalFilter filter = makeFilter();
        // Only the first page is asked for, at most HistoryModel::PageSize rows. rows_per_query
        // shows how full the pages actually were.
        rows += reader.query(filter, HistoryModel::PageSize).size();
    }
    state.counters["rows_per_query"] = double(rows) / double(state.iterations());
}

QDateTime randomHour()
{
    // hoursBack ranges from 0 to 4 319 and counts back from 21:00 on the last day: a draw of 5
    // gives 2026-06-30 16:00.
    const int hoursBack = int(pickRandom() % (Days * 24));
    return QDateTime(LastEvent.date(), QTime(LastEvent.time().hour(), 0))
        .addSecs(-3600LL * hoursBack);
}

void BM_FirstPage_OneCard(benchmark::State& state)
{
    runQueries(state, [] {
        JournalFilter filter;
        filter.card = cardNumber(int(pickRandom() % CardCount));
        return filter;
    });
}

void BM_FirstPage_OneHour(benchmark::State& state)
{
    runQueries(state, [] {
        JournalFilter filter;
        filter.from = randomHour();
        filter.to = filter.from.addSecs(3600);
        return filter;
    });
}

void BM_FirstPage_OneHourOneKind(benchmark::State& state)
{
    runQueries(state, [] {
        JournalFilter filter;
        filter.from = randomHour();
        filter.to = filter.from.addSecs(3600);
        filter.kinds = { EventKind::CardRefused };
        return filter;
    });
}

void BM_FirstPage_CardContains(benchmark::State& state)
{
    runQueries(state, [] {
        JournalFilter filter;
        // The filter takes five digits from the middle of a card number: "10000111" gives "00011",
        // which many other cards also contain.
        filter.card = cardNumber(int(pickRandom() % CardCount)).mid(2, 5);
        filter.cardContains = true;
        return filter;
    });
}

void BM_FirstPage_OneReaderOneDepartment(benchmark::State& state)
{
    runQueries(state, [] {
        JournalFilter filter;
        filter.reader = 1 + int(pickRandom() % 12);
        // Only readers 5 and 6 carry department "30", so for the other ten readers the query
        // returns no rows at all.
        filter.department = QStringLiteral("30");
        return filter;
    });
}

// The window made, shown, and its first page in the grid.
void BM_OpenHistoryWindow(benchmark::State& state)
{
    for (auto _ : state) {
        HistoryWindow window(BenchFile, {});
        window.show();
        // qWaitFor keeps processing events while it waits up to 10 s for the model to fill. A
        // timeout marks the benchmark as failed.
        if (!QTest::qWaitFor([&] { return window.model().rowCount() > 0; }, 10000))
            state.SkipWithError("the first page did not arrive");
    }
}

// Events recorded and written (flushed) per second, in bursts of 10 000.
void BM_RecordAndWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    Journal::Options options;
    // The journal uses default options in a temporary folder, which is removed when the benchmark
    // ends.
    Journal journal(dir.path() + QStringLiteral("/journal.db"), options);
    JournalEvent event;
    event.kind = EventKind::CardAllowed;
    event.reader = 3;
    event.card = QStringLiteral("12345678");
    event.department = QStringLiteral("10");
    event.direction = QStringLiteral("G");
    event.text = QStringLiteral("Hoş geldiniz");
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i)
            journal.record(event);
        // Each iteration's time covers both recording 10 000 events and flushing them, so the rate
        // reported is for written events.
        journal.flush(60000);
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}

}

int main(int argc, char** argv)
{
    // The offscreen platform lets the window benchmark run without a display. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The journal is built before the file's size is read and before any benchmark opens it.
    buildJournal();
    const double megabytes = QFileInfo(BenchFile).size() / 1e6;
    std::printf("journal file: %.0f MB for %lld events, %.1f MB per million events\n", megabytes,
        EventCount, megabytes / (EventCount / 1e6));

    benchmark::RegisterBenchmark("BM_FirstPage_OneCard", BM_FirstPage_OneCard)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstPage_OneHour", BM_FirstPage_OneHour)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstPage_OneHourOneKind", BM_FirstPage_OneHourOneKind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_FirstPage_OneReaderOneDepartment", BM_FirstPage_OneReaderOneDepartment)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FirstPage_CardContains", BM_FirstPage_CardContains)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_OpenHistoryWindow", BM_OpenHistoryWindow)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RecordAndWrite", BM_RecordAndWrite)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return runRegisteredBenchmarks(argc, argv);
}

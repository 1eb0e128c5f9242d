/*
 * Tests the journal that records station events, the reader that queries, pages, exports and sums
 * them up, and the counter of guests inside. A Journal writes recorded events in batches, numbers
 * them with a rising sequence and trims old ones. While its file can't be written it keeps a
 * bounded backlog, and flush waits for that backlog and reports whether it was written.
 * JournalReader opens the same file on its own, so the tests write with one Journal, flush, and
 * then read. InsideCounter counts open passages in the facility database, either directly or on a
 * polling thread that reports through signals.
 */
#include <insidecounter.h>
#include <journal.h>
#include <journalreader.h>
#include <stationerror.h>
#include <tempstation.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A fixed moment, so event times and the date of the day statistics don't depend on when the tests
// run.
const QDateTime Noon(QDate(2026, 7, 14), QTime(12, 0));

// Sets only the fields most tests need; reader defaults to -1.
JournalEvent event(EventKind kind, const QDateTime& time, const QString& card = {}, int reader = -1)
{
    JournalEvent e;
    e.kind = kind;
    e.time = time;
    e.card = card;
    e.reader = reader;
    return e;
}

// Short retry and batch delays keep flushes and outage retries quick.
Journal::Options fastOptions()
{
    Journal::Options options;
    options.retryIntervalMs = 20;
    options.batchDelayMs = 1;
    return options;
}

QList<qint64> sequencesOf(const QList<JournalEvent>& events)
{
    QList<qint64> sequences;
    for (const JournalEvent& e : events)
        sequences << e.sequence;
    return sequences;
}

// dir is declared before path, so the folder exists when path is built from it.
struct JournalFolder {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/gatestation-journal.db");

    QList<JournalEvent> all(const JournalFilter& filter = {})
    {
        // A new reader is opened for each call and reads up to 1000 events, newest first.
        JournalReader reader(path);
        return reader.query(filter, 1000);
    }
};

// Every kind with the fields it carries, written and read back whole.
TEST(JournalTest, EveryKindIsWrittenWithItsFieldsAndReadBack)
{
    QList<JournalEvent> cases;
    for (EventKind kind : AllEventKinds) {
        // Each event is one second after the one before, so reversing the newest-first read
        // restores the recording order.
        JournalEvent e = event(kind, Noon.addSecs(cases.size()));
        switch (kind) {
        case EventKind::CardAllowed:
            e.reader = 3;
            e.card = QStringLiteral("0004711");
            e.department = QStringLiteral("10");
            e.direction = QStringLiteral("G");
            e.text = QStringLiteral("Hoş geldiniz");
            e.passageId = 81234;
            break;
        case EventKind::CardRefused:
            e.reader = 4;
            e.card = QStringLiteral("ÇĞİÖŞÜ-çğıöşü");
            e.department = QStringLiteral("20");
            e.direction = QStringLiteral("C");
            e.text = QStringLiteral("Borcunuz var.\nLütfen kasaya uğrayınız");
            e.statement = 10;
            break;
        case EventKind::CardStale:
            e.reader = 12;
            e.card = QStringLiteral("77");
            e.durationMs = 2450;
            break;
        case EventKind::DatabaseBack:
            e.durationMs = 0; // a zero outage is a value, not "none"
            break;
        case EventKind::ReadersReloaded:
            e.changed = true;
            break;
        case EventKind::ManualPulse:
            e.reader = 1;
            e.text = QStringLiteral("KDT-4000 >> elle röle: ReaderId : 1 Röle : 0");
            break;
        default:
            e.reader = 0; // reader 0 is a reader, not "none"
            e.text = eventKindCaption(kind);
        }
        cases << e;
    }

    JournalFolder folder;
    {
        // The journal is destroyed at the end of this block, before the file is read.
        Journal journal(folder.path, fastOptions());
        for (const JournalEvent& e : cases)
            journal.record(e);
        ASSERT_TRUE(journal.flush());
        // Sequences start at 1, so the last one equals the number of events.
        EXPECT_EQ(journal.lastSequence(), cases.size());
    }
    QList<JournalEvent> read = folder.all();
    ASSERT_EQ(read.size(), cases.size());
    std::reverse(read.begin(), read.end());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        JournalEvent expected = cases[i];
        // The journal assigns the sequence, so it is set here on the expected copy only.
        expected.sequence = i + 1;
        EXPECT_EQ(read[i], expected) << eventKindName(expected.kind).toStdString();
    }
}

TEST(JournalTest, SequenceGoesOnAfterReopenAndWhenTheClockIsSetBack)
{
    JournalFolder folder;
    QDateTime clock = Noon;
    Journal::Options options = fastOptions();
    // The events below are recorded without a time, so the expected order holds only if the
    // journal stamps them from this clock.
    options.clock = [&clock] { return clock; };
    {
        Journal journal(folder.path, options);
        for (int i = 0; i < 3; ++i)
            journal.record(event(EventKind::CardAllowed, {}));
        ASSERT_TRUE(journal.flush());
    }
    // The reopened journal sees the clock a day back, then two days back, yet its sequences go on
    // at 4 and 5. The three noon events share one time and come out as 3, 2, 1.
    clock = Noon.addDays(-1);
    {
        Journal journal(folder.path, options);
        journal.record(event(EventKind::StationStarted, {}));
        ASSERT_TRUE(journal.flush());
        clock = Noon.addDays(-2);
        journal.record(event(EventKind::CardRefused, {}));
        ASSERT_TRUE(journal.flush());
        EXPECT_EQ(journal.lastSequence(), 5);
    }
    // Newest first by the wall clock; the sequences keep the order of recording.
    EXPECT_EQ(sequencesOf(folder.all()), (QList<qint64> { 3, 2, 1, 4, 5 }));
}

// The file is taken away while the station runs: one report, a bounded backlog, drops counted,
// and everything kept is written once the path can be written again.
TEST(JournalTest, UnwritableJournalReportsOnceKeepsABoundedBacklogAndCatchesUp)
{
    // Each outage breaks the path in its own way and then mends it, and the same checks run after
    // each one.
    struct Outage {
        const char* name;
        std::function<void(const QString& folder, const QString& file)> breakIt;
        std::function<void(const QString& folder, const QString& file)> mendIt;
    };
    // The database file and the -wal and -shm files beside it are removed together.
    const auto removeFileAndCompanions = [](const QString& file) {
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(file + QLatin1String(suffix));
    };
    const Outage outages[] = {
        { "folder replaced by a file",
            [](const QString& folder, const QString&) {
                QDir(folder).removeRecursively();
                // A plain file at the folder's path stops the journal from creating its file
                // there.
                QFile blocker(folder);
                blocker.open(QIODevice::WriteOnly);
            },
            [](const QString& folder, const QString&) {
                QFile::remove(folder);
                QDir().mkpath(folder);
            } },
        { "file replaced by a folder",
            [&](const QString&, const QString& file) {
                removeFileAndCompanions(file);
                QDir().mkpath(file);
            },
            [](const QString&, const QString& file) { QDir(file).removeRecursively(); } },
        { "file removed, folder kept",
            [&](const QString&, const QString& file) { removeFileAndCompanions(file); },
            [](const QString&, const QString&) {} },
    };

    for (const Outage& outage : outages) {
        SCOPED_TRACE(outage.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/journal");
        const QString file = folder + QStringLiteral("/gatestation-journal.db");
        QDir().mkpath(folder);
        Journal::Options options = fastOptions();
        // At most 20 events wait in memory while writing fails.
        options.maxPending = 20;
        Journal journal(file, options);
        std::atomic<int> problems = 0;
        std::atomic<int> recoveries = 0;
        QObject::connect(&journal, &Journal::problem, [&](const QString&) { ++problems; });
        QObject::connect(&journal, &Journal::recovered, [&](qint64) { ++recoveries; });

        // Sequences 1 to 5 are written before the outage, and this flush proves the file worked.
        for (int i = 0; i < 5; ++i)
            journal.record(event(EventKind::CardAllowed, Noon));
        ASSERT_TRUE(journal.flush());

        outage.breakIt(folder, file);
        const bool removedOnly = QString::fromLatin1(outage.name).startsWith(u"file removed");
        // Fewer than the memory limit when the file is only removed, more otherwise.
        for (int i = 0; i < (removedOnly ? 15 : 30); ++i)
            journal.record(event(EventKind::CardRefused, Noon.addSecs(i), QString::number(i)));
        if (removedOnly) {
            // A new file at the same path takes every event; nothing is dropped.
            ASSERT_TRUE(journal.flush());
            // The missing file is reported once and its return once, even though nothing had to be
            // dropped.
            EXPECT_EQ(problems, 1);
            EXPECT_EQ(recoveries, 1);
            EXPECT_EQ(journal.droppedCount(), 0);
            JournalReader reader(file);
            const QList<JournalEvent> written = reader.query({}, 100);
            ASSERT_EQ(written.size(), 15);
            // 5 events before the outage plus 15 after, so the newest is 20.
            EXPECT_EQ(written.first().sequence, 20);
            continue;
        }
        // The flush gives up after 300 ms while the path stays broken.
        EXPECT_FALSE(journal.flush(300)); // several retries
        EXPECT_EQ(problems, 1);
        EXPECT_FALSE(journal.writable());
        // Of the 30 events, 20 are kept pending and the other 10 are dropped.
        EXPECT_EQ(journal.pendingCount(), 20);
        EXPECT_EQ(journal.droppedCount(), 10);

        outage.mendIt(folder, file);
        ASSERT_TRUE(journal.flush());
        EXPECT_TRUE(journal.writable());
        // Still one problem: the failed retries while broken are not reported again.
        EXPECT_EQ(problems, 1);
        EXPECT_EQ(recoveries, 1);
        EXPECT_EQ(journal.pendingCount(), 0);
        // The kept events are the first twenty, in order, numbered on from before the outage.
        JournalReader reader(file);
        const QList<JournalEvent> kept = reader.query({}, 100);
        ASSERT_EQ(kept.size(), 20);
        // Newest first, card 19 carries sequence 25, which is 5 plus 20, so the ten dropped
        // events, cards 20 to 29, took no numbers.
        EXPECT_EQ(kept.first().card, QStringLiteral("19"));
        EXPECT_EQ(kept.first().sequence, 25);
        EXPECT_EQ(kept.last().card, QStringLiteral("0"));
        EXPECT_EQ(kept.last().sequence, 6);
    }
}

TEST(JournalTest, RetentionRemovesOnlyWhatIsOlderThanTheLimit)
{
    JournalFolder folder;
    const QDateTime now = Noon;
    Journal::Options options = fastOptions();
    // A fixed clock puts the limit exactly 180 days before Noon.
    options.clock = [now] { return now; };
    options.retentionDays = 180;
    options.retentionBatch = 2; // several steps
    Journal journal(folder.path, options);
    // Three events per age: one a second before that age and two one and two seconds after it,
    // each with the age as its card.
    const int ages[] = { 400, 200, 181, 180, 179, 1, 0 }; // days
    for (int days : ages) {
        for (int i = 0; i < 3; ++i)
            journal.record(event(EventKind::CardAllowed,
                now.addDays(-days).addSecs(i == 0 ? -1 : i), QString::number(days)));
    }
    ASSERT_TRUE(journal.flush());
    // trimNow runs the trim at once and reports whether it succeeded.
    ASSERT_TRUE(journal.trimNow());

    // 11 of 21 events stay: every 400, 200 and 181-day event is past the limit, and every 179, 1
    // and 0-day event is within it.
    QStringList kept;
    for (const JournalEvent& e : folder.all())
        kept << e.card;
    // Of the events exactly 180 days old, the one a second older than the limit goes.
    EXPECT_EQ(
        kept, (QStringList { "0", "0", "0", "1", "1", "1", "179", "179", "179", "180", "180" }));
}

class JournalQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Six events whose sequences, 1 to 6, are noted beside each call. The card 5%_5 holds both
        // % and _.
        Journal journal(folder.path, fastOptions());
        const auto add = [&](EventKind kind, int minute, const QString& card, int reader,
                             const QString& department) {
            JournalEvent e = event(kind, Noon.addSecs(60 * minute), card, reader);
            e.department = department;
            journal.record(e);
        };
        add(EventKind::CardAllowed, 0, QStringLiteral("1001"), 1, QStringLiteral("10")); // 1
        add(EventKind::CardRefused, 5, QStringLiteral("1001"), 2, QStringLiteral("10")); // 2
        add(EventKind::CardAllowed, 10, QStringLiteral("21001"), 3, QStringLiteral("20")); // 3
        add(EventKind::CardStale, 70, QStringLiteral("5%_5"), 3, QStringLiteral("20")); // 4
        add(EventKind::ReaderOffBus, 75, {}, 4, {}); // 5
        add(EventKind::CardAllowed, 130, QStringLiteral("1001"), 1, QStringLiteral("10")); // 6
        ASSERT_TRUE(journal.flush());
    }

    JournalFolder folder;
};

TEST_F(JournalQueryTest, FiltersChooseTheRightEventsNewestFirst)
{
    // cardContains turns the exact match into a match anywhere in the card, so 1001 also finds
    // 21001.
    JournalFilter contains;
    contains.card = QStringLiteral("1001");
    contains.cardContains = true;
    JournalFilter exact;
    exact.card = QStringLiteral("1001");
    JournalFilter wildcardsAreLetters;
    wildcardsAreLetters.card = QStringLiteral("%_");
    wildcardsAreLetters.cardContains = true;
    JournalFilter reader3;
    reader3.reader = 3;
    JournalFilter department20;
    department20.department = QStringLiteral("20");
    JournalFilter outcomes;
    outcomes.kinds = { EventKind::CardRefused, EventKind::CardStale };
    JournalFilter firstHour;
    firstHour.from = Noon;
    // The hour covers the events at minutes 0, 5 and 10; the one at minute 70 lies outside it.
    firstHour.to = Noon.addSecs(3600);
    JournalFilter combined = exact;
    combined.kinds = { EventKind::CardAllowed };
    // Exact 1001, allowed only, from one minute after Noon: event 1 is too early and event 2 is a
    // refusal, so only 6 is left.
    combined.from = Noon.addSecs(60);

    const struct {
        const char* name;
        JournalFilter filter;
        QList<qint64> expected;
    } cases[] = {
        { "everything", {}, { 6, 5, 4, 3, 2, 1 } },
        { "card contains", contains, { 6, 3, 2, 1 } },
        { "card exact", exact, { 6, 2, 1 } },
        { "% and _ are letters", wildcardsAreLetters, { 4 } },
        { "reader", reader3, { 4, 3 } },
        { "department", department20, { 4, 3 } },
        { "kinds", outcomes, { 4, 2 } },
        { "time range, end excluded", firstHour, { 3, 2, 1 } },
        { "combined", combined, { 6 } },
    };
    // One reader runs every filter in turn.
    JournalReader reader(folder.path);
    for (const auto& c : cases)
        EXPECT_EQ(sequencesOf(reader.query(c.filter, 100)), c.expected) << c.name;
}

TEST_F(JournalQueryTest, PagesFollowEachOtherWithoutGapsOrRepeats)
{
    JournalReader reader(folder.path);
    QList<qint64> seen;
    // Each page starts after the last event of the page before; a null pointer starts from the
    // newest.
    const JournalEvent* after = nullptr;
    QList<JournalEvent> page;
    do {
        // after points into the previous page, which is replaced only once query has returned.
        page = reader.query({}, 4, after);
        seen << sequencesOf(page);
        after = page.isEmpty() ? nullptr : &page.last();
    } while (page.size() == 4);
    EXPECT_EQ(seen, (QList<qint64> { 6, 5, 4, 3, 2, 1 }));
}

// A small reader of RFC 4180 CSV, to read the exported file back.
QList<QStringList> parseCsv(const QString& text, QChar separator)
{
    // Inside quotes, a doubled quote becomes one, and separators and line breaks stay text.
    // Outside quotes, the separator ends a field. Only rows ended by CRLF are returned, so the
    // checks count on the export ending every row, the last one too, with CRLF.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

TEST(JournalCsvTest, ExportReadsBackWithTurkishLettersSeparatorsQuotesAndLineBreaks)
{
    JournalFolder folder;
    // One text that holds both separators, double quotes and a line break, so it needs quoting in
    // every locale.
    const QString awkward = QStringLiteral("ÇĞİÖŞÜ çğıöşü; \"alıntı\", 1,5 TL\nikinci satır");
    {
        Journal journal(folder.path, fastOptions());
        JournalEvent refused = event(EventKind::CardRefused, Noon, QStringLiteral("Ş-42"), 2);
        refused.department = QStringLiteral("10");
        refused.text = awkward;
        refused.statement = 3;
        journal.record(refused);
        journal.record(event(EventKind::ScanningStopped, Noon.addSecs(1)));
        ASSERT_TRUE(journal.flush());
    }

    const struct {
        const char* locale;
        QChar separator;
    } cases[] = { { "tr_TR", u';' }, { "de_DE", u';' }, { "en_US", u',' } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString file = folder.dir.path() + QStringLiteral("/export.csv");
        JournalReader reader(folder.path);
        // exportCsv returns the number of events written.
        ASSERT_EQ(reader.exportCsv({}, file, QLocale(QString::fromLatin1(c.locale))), 2);

        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // The UTF-8 byte order mark is checked, then skipped before parsing.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)), c.separator);
        // A header and two events, newest first, so the refusal is the last row.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0][4], QStringLiteral("Kart No"));
        for (const QStringList& row : rows)
            EXPECT_EQ(row.size(), rows[0].size());
        EXPECT_EQ(rows[1][2], eventKindCaption(EventKind::ScanningStopped));
        // The time column carries milliseconds.
        EXPECT_EQ(rows[2][0], QStringLiteral("2026-07-14 12:00:00.000"));
        EXPECT_EQ(rows[2][3], QStringLiteral("2"));
        EXPECT_EQ(rows[2][4], QStringLiteral("Ş-42"));
        EXPECT_EQ(rows[2][7], awkward);
        EXPECT_EQ(rows[2][9], QStringLiteral("3"));
    }
}

TEST(JournalStatsTest, DayAtAGlanceCountsTodaysPassagesByHourAndRefusalsByReason)
{
    JournalFolder folder;
    const QDate today = Noon.date();
    const auto at = [&](int hour, int minute) { return QDateTime(today, QTime(hour, minute)); };
    {
        Journal journal(folder.path, fastOptions());
        const auto allowed = [&](const QDateTime& time, const char* direction) {
            JournalEvent e = event(EventKind::CardAllowed, time);
            e.direction = QString::fromLatin1(direction);
            journal.record(e);
        };
        const auto refused = [&](const QDateTime& time, int statement, const QString& text) {
            JournalEvent e = event(EventKind::CardRefused, time);
            e.statement = statement;
            e.text = text;
            journal.record(e);
        };
        // 09:59 still counts in hour 9 and 10:00 in hour 10.
        allowed(at(9, 0), "G");
        allowed(at(9, 59), "G");
        allowed(at(10, 0), "G");
        allowed(at(10, 30), "C");
        allowed(at(23, 59), "C");
        // A second before today and the start of tomorrow both fall outside the day and are not
        // counted.
        allowed(at(0, 0).addSecs(-1), "G"); // yesterday
        allowed(at(0, 0).addDays(1), "C"); // tomorrow
        refused(at(11, 0), 2, QStringLiteral("Borcunuz var"));
        refused(at(12, 0), 2, QStringLiteral("Borcunuz var"));
        refused(at(12, 5), 1, QStringLiteral("Kart tanımlı değil"));
        // This refusal is yesterday's, so statement 1 stays at one refusal.
        refused(at(0, 0).addSecs(-1), 1, QStringLiteral("Kart tanımlı değil"));
        // A stale card is counted neither as a passage nor as a refusal.
        journal.record(event(EventKind::CardStale, at(13, 0)));
        ASSERT_TRUE(journal.flush());
    }
    JournalReader reader(folder.path);
    const DayStats stats = reader.dayStats(today);
    // G counts as an entry and C as an exit, by hour of the day.
    std::array<int, 24> entries {}, exits {};
    entries[9] = 2;
    entries[10] = 1;
    exits[10] = 1;
    exits[23] = 1;
    EXPECT_EQ(stats.entries, entries);
    EXPECT_EQ(stats.exits, exits);
    ASSERT_EQ(stats.refusals.size(), 2);
    // Refusals are grouped by statement and message, and the group of two comes before the group
    // of one.
    EXPECT_EQ(stats.refusals[0].statement, 2);
    EXPECT_EQ(stats.refusals[0].message, QStringLiteral("Borcunuz var"));
    EXPECT_EQ(stats.refusals[0].count, 2);
    EXPECT_EQ(stats.refusals[1].statement, 1);
    EXPECT_EQ(stats.refusals[1].count, 1);
}

TEST(JournalReaderTest, AMissingJournalIsAnErrorNotACrash)
{
    QTemporaryDir dir;
    JournalReader reader(dir.path() + QStringLiteral("/none.db"));
    // Opening a path with no file throws StationError and leaves no file behind.
    EXPECT_THROW(reader.query({}, 10), StationError);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/none.db")));
}

TEST(InsideCounterTest, CountsOpenPassagesPerDepartment)
{
    TempStation station;
    // Only rows marked E count, so department 30, which has none, is missing from the result.
    for (const char* row : { "'10', 'E'", "'10', 'E'", "'10', 'H'", "'20', 'E'", "'30', 'H'" })
        station.exec(QStringLiteral("INSERT INTO PTURNIKEGC (GDEPKODU, ICERIDE) VALUES (%1)")
                         .arg(QLatin1String(row)));
    EXPECT_EQ(InsideCounter::count(station.connection),
        (InsideCounts { { QStringLiteral("10"), 2 }, { QStringLiteral("20"), 1 } }));

    // The poller, on its own thread, with its own connection from the same settings file.
    InsideCounter counter(station.settings.executablePath(), 50);
    // The receiver gives the connection a context in the test thread, so counted is delivered
    // there.
    QObject receiver;
    QList<InsideCounts> received;
    QObject::connect(&counter, &InsideCounter::counted, &receiver,
        [&](const InsideCounts& counts) { received << counts; });
    counter.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    EXPECT_EQ(received.first(), InsideCounter::count(station.connection));
    // Once department 20 is no longer inside, the poller's next count holds only department 10.
    station.exec(QStringLiteral("UPDATE PTURNIKEGC SET ICERIDE = 'H' WHERE GDEPKODU = '20'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.last().size() == 1; }, 5000));
}

TEST(InsideCounterTest, AFailedCountReportsItsReason)
{
    TempStation station;
    // Points the database into a folder that does not exist, so every count fails.
    station.writeIni("[SQL Server Params]\nDatabase Name=" + station.dir.path().toUtf8()
        + "/missing/folder/db\n");
    InsideCounter counter(station.settings.executablePath(), 50);
    QObject receiver;
    QStringList errors;
    QObject::connect(&counter, &InsideCounter::failed, &receiver,
        [&](const QString& message) { errors << message; });
    counter.start();
    // Waiting for two failures shows that a failed count is reported again on the next poll, not
    // just once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() >= 2; }, 5000));
    EXPECT_TRUE(errors.first().contains(QStringLiteral("folder does not exist")))
        << errors.first().toStdString();
}

}

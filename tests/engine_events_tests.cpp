// What the gate engine tells the event journal, driven through the engine on the fake bus.

#include "enginefixture.h"

#include <journalevent.h>

#include <gtest/gtest.h>

namespace {

using Op = FakeReaderController::Op;

// Collects, in order, every JournalEvent the station hands to its event sink, so tests can check
// both the sequence of kinds and the fields of each event.
class EngineEventsTest : public EngineFixture {
protected:
    std::vector<JournalEvent> events;

    void SetUp() override
    {
        // Both holds are 0 visits, so a reader is not held between two cards handled one after the
        // other.
        writeIni("[Ayarlar]\nKisa Sure Bekleme=0\nUzun Sure Bekleme=0\n");
        exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (57, 'K1')"));
        exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-12-01')"));
        // Reader 2: an entry that refuses card 'NO' by statement 2; reader 5: an exit.
        addReader(2, QStringLiteral("10"), QStringLiteral("G"),
            { QStringLiteral("SQL2='SELECT 1 WHERE XCARDID = ''NO'''"),
                QStringLiteral("KAYITDONSUN2=1"), QStringLiteral("MSG2='Giremezsiniz'") });
        addReader(5, QStringLiteral("10"), QStringLiteral("C"));
        // The sink is set before loadReaders, so the ReadersReloaded event of this first load is
        // caught; the first test asserts it and then clears the list.
        station.setEventSink([this](JournalEvent e) { events.push_back(std::move(e)); });
        station.loadReaders();
    }
    // Returns the first event of the kind, or nullptr when none was recorded; the pointer points
    // into events and goes stale once that vector grows or is cleared.
    const JournalEvent* find(EventKind kind) const
    {
        for (const JournalEvent& e : events)
            if (e.kind == kind)
                return &e;
        return nullptr;
    }
    // startScanning returns only after stopScanning, which the view's pending-events callback
    // calls on the given visit; the callback captures the local counter by reference, so it is
    // cleared before that counter goes out of scope.
    void scan(int visits)
    {
        int done = 0;
        view.onPendingEvents = [&] {
            if (++done >= visits)
                station.stopScanning();
        };
        station.startScanning();
        view.onPendingEvents = nullptr;
    }
};

TEST_F(EngineEventsTest, EveryOutcomeOfACardIsRecordedWithItsFields)
{
    ASSERT_NE(find(EventKind::ReadersReloaded), nullptr);
    EXPECT_TRUE(find(EventKind::ReadersReloaded)->changed);
    events.clear();

    // Slot 0 is entry reader 2: K1 is allowed and gets passage id 1, and card 'NO' is matched by
    // statement 2 and refused with its message.
    station.handleCard(0, QStringLiteral("K1"));
    station.handleCard(0, QStringLiteral("NO"));
    // Two relay failures use up the first try and its single retry, so the exit at slot 1 (reader
    // 5) ends as RelayFailed.
    bus.failNext(Op::Relay, FakeReaderController::NotAnswering, 2);
    station.handleCard(1, QStringLiteral("K1"));
    // With GIRISKART renamed the card lookup fails, and the CardFailed text names the missing
    // table.
    exec(QStringLiteral("ALTER TABLE GIRISKART RENAME TO GK_OLD"));
    station.handleCard(0, QStringLiteral("K1"));

    const struct {
        EventKind kind;
        int reader;
        const char* direction;
        const char* text; // contained in the event's text
    } expected[] = {
        { EventKind::CardAllowed, 2, "G", "" },
        { EventKind::CardRefused, 2, "G", "2 : Giremezsiniz" },
        { EventKind::RelayFailed, 5, "C", "röle çalışmadı" },
        { EventKind::CardFailed, 2, "G", "GIRISKART" },
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        const JournalEvent& e = events[i];
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.reader, expected[i].reader) << i;
        EXPECT_EQ(e.direction, QLatin1String(expected[i].direction)) << i;
        EXPECT_EQ(e.department, QStringLiteral("10")) << i;
        // The fixture clock is not advanced here, so each event's time equals it exactly.
        EXPECT_EQ(e.time, clock) << i;
        EXPECT_TRUE(e.text.contains(QString::fromUtf8(expected[i].text))) << e.text.toStdString();
    }
    EXPECT_EQ(events[0].card, QStringLiteral("K1"));
    EXPECT_EQ(events[0].passageId, 1);
    EXPECT_EQ(events[1].statement, 2);
}

TEST_F(EngineEventsTest, ScanningReadersAndStaleCardsAreRecorded)
{
    events.clear();
    // Reader 5 is off the bus while K1 waits at reader 2; 5000 ticks pass before the first scan,
    // so K1 is reported as CardStale with a duration of at least 5000 ms.
    bus.setOffline(5);
    bus.present(2, "K1");
    ticks += 5000; // the card waited longer than the stale limit
    scan(2);
    bus.setOffline(5, false);
    // Advancing by the dead-reader retry interval makes the second scan try reader 5 again, which
    // now answers, giving ReaderBack.
    ticks += values.atLoad.deadReaderRetryMs;
    scan(2);

    std::vector<EventKind> kinds;
    for (const JournalEvent& e : events)
        kinds.push_back(e.kind);
    // Each scan brackets its own events with ScanningStarted and ScanningStopped.
    EXPECT_EQ(kinds,
        (std::vector<EventKind> { EventKind::ScanningStarted, EventKind::CardStale,
            EventKind::ReaderOffBus, EventKind::ScanningStopped, EventKind::ScanningStarted,
            EventKind::ReaderBack, EventKind::ScanningStopped }));
    const JournalEvent* stale = find(EventKind::CardStale);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->card, QStringLiteral("K1"));
    EXPECT_GE(stale->durationMs, 5000);
    EXPECT_EQ(find(EventKind::ReaderOffBus)->reader, 5);
}

// The database unreachable and back: one event each, the second with how long it was gone.
TEST_F(EngineEventsTest, TheDatabaseLostAndBackIsRecordedOnce)
{
    events.clear();
    const QString file = connection.databaseFile();
    // Once disconnected, the engine must reopen the file, and a folder at the file's path cannot
    // be opened as a database: two cards give one DatabaseLost but a CardFailed each.
    connection.disconnect();
    const QString aside = file + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(file, aside));
    ASSERT_TRUE(QDir().mkdir(file)); // a folder where the file was: cannot be opened
    station.handleCard(0, QStringLiteral("K1"));
    station.handleCard(0, QStringLiteral("K1"));
    // The fake ticks are the only clock here, so DatabaseBack reports exactly these 1500 ms.
    ticks += 1500;
    ASSERT_TRUE(QDir().rmdir(file));
    ASSERT_TRUE(QFile::rename(aside, file));
    // With the file back, this card reconnects first: DatabaseBack comes before its CardAllowed.
    station.handleCard(0, QStringLiteral("K1"));

    std::vector<EventKind> kinds;
    for (const JournalEvent& e : events)
        kinds.push_back(e.kind);
    EXPECT_EQ(kinds,
        (std::vector<EventKind> { EventKind::DatabaseLost, EventKind::CardFailed,
            EventKind::CardFailed, EventKind::DatabaseBack, EventKind::CardAllowed }));
    EXPECT_EQ(find(EventKind::DatabaseBack)->durationMs, 1500);
}

}

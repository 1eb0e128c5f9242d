#include "enginefixture.h"

#include <stationerror.h>

#include <gtest/gtest.h>

namespace {

using Op = FakeReaderController::Op;

class ScanTest : public EngineFixture {
protected:
    void SetUp() override { writeIni("[Ayarlar]\nKisa Sure Bekleme=2\nUzun Sure Bekleme=3\n"); }

    // Two entry readers, both empty at the load; `cards` wait at reader 1 a second later, and
    // the handling of the first (E) takes 1.5 s, as in a database stall. Stale limit 2 s, no
    // holds.
    void slowHandlingAtReader1(std::initializer_list<const char*> cards)
    {
        writeIni("[Scanning]\nStale Card Limit=2000\n[Ayarlar]\nKisa Sure Bekleme=0\n");
        addReader(1, QStringLiteral("10"), QStringLiteral("G"));
        addReader(2, QStringLiteral("10"), QStringLiteral("G"));
        station.loadReaders();
        for (const char* card : cards)
            bus.present(1, card);
        ticks += 1000;
        bus.setCallHook([&](const FakeReaderController::Call& call) {
            if (call.op == Op::Delete && call.first == 1 && ticks < 1'000'000 + 2000)
                ticks += 1500;
        });
        bus.clearCalls();
    }

    // Runs the loop for `visits` visits; `between(visit)` runs where pending events would.
    void scan(int visits, std::function<void(int)> between = {})
    {
        int done = 0;
        view.onPendingEvents = [&] {
            ++done;
            if (between)
                between(done);
            if (done >= visits)
                station.stopScanning();
        };
        station.startScanning();
        view.onPendingEvents = nullptr;
    }
};

TEST_F(ScanTest, VisitsTheRingInOrder)
{
    for (int rid : { 1, 2, 3 })
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.clearCalls();
    scan(7);
    EXPECT_EQ(view.radioSelections, (std::vector<int> { 0, 1, 2, 0, 1, 2, 0 }));
    EXPECT_EQ(bus.reads(), (std::vector<int32_t> { 1, 2, 3, 1, 2, 3, 1 }));
    EXPECT_TRUE(bus.deletes().empty());
    EXPECT_FALSE(station.loopRunning());
    EXPECT_FALSE(station.scanFlag());
}

TEST_F(ScanTest, ColoursOfAVisit)
{
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    addReader(2, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.setOffline(2);
    view.stateHistory.clear();
    scan(2);
    EXPECT_EQ(view.stateHistory,
        (std::vector<std::pair<int, PanelState>> { { 1, PanelState::Polled },
            { 1, PanelState::Answering }, { 2, PanelState::Polled },
            { 2, PanelState::OffTheBus } }));

    // Back on the bus, it answers at the first visit after its retry interval.
    bus.setOffline(2, false);
    ticks += values.atLoad.deadReaderRetryMs;
    scan(2);
    EXPECT_EQ(view.state(2), PanelState::Answering);
}

// A dead reader costs the live ones little: it is read again only once its retry interval
// has passed, and the loop visits the live readers meanwhile.
TEST_F(ScanTest, ADeadReaderIsReadAgainOnlyAfterItsRetryInterval)
{
    writeIni("[Scanning]\nDead Reader Retry=1000\n");
    for (int rid : { 1, 2, 3 })
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    bus.setOffline(2);
    station.loadReaders(); // the probe finds reader 2 off the bus
    bus.clearCalls();
    scan(6, [&](int visit) {
        if (visit == 4)
            ticks += 1000; // the retry interval has passed
    });
    EXPECT_EQ(bus.reads(), (std::vector<int32_t> { 1, 3, 1, 3, 1, 2 }));
    EXPECT_EQ(view.state(2), PanelState::OffTheBus);

    // Every reader dead: the loop waits for the retries instead of spinning, and still lets
    // the window run its events.
    bus.setOffline(1);
    bus.setOffline(3);
    station.loadReaders();
    bus.clearCalls();
    scan(3);
    EXPECT_TRUE(bus.reads().empty());
}

// A card that waited at a reader the loop had not read for longer than the stale limit (a
// stall, a stopped scan) is deleted and logged, never judged; within the limit it is judged.
TEST_F(ScanTest, StaleCardsAreIgnoredAndFreshOnesJudged)
{
    writeIni("[Scanning]\nStale Card Limit=2000\n[Ayarlar]\nKisa Sure Bekleme=0\n");
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    addReader(2, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.clearCalls();
    bus.present(1, "A");
    bus.present(1, "B");
    ticks += 2001; // the station stalled after the load
    sentStatements.clear();
    scan(1);
    EXPECT_EQ(bus.deletes(), (std::vector<int32_t> { 1, 1 }));
    EXPECT_TRUE(bus.relays().empty());
    EXPECT_TRUE(sentStatements.isEmpty()) << "a stale card is never judged";
    ASSERT_EQ(view.log.size(), 2);
    EXPECT_TRUE(
        view.log[0].startsWith(QStringLiteral("Okuma yok sayıldı >> ReaderId : 1 CardId :A")))
        << view.log[0].toStdString();
    EXPECT_TRUE(view.log[1].contains(QStringLiteral("CardId :B")));

    // Reader 2 was last read at the load too: its card waited as long.
    bus.present(2, "C");
    scan(2);
    EXPECT_EQ(bus.deletes(), (std::vector<int32_t> { 1, 1, 2 }));
    EXPECT_TRUE(view.log.last().contains(QStringLiteral("ReaderId : 2 CardId :C")));
    EXPECT_TRUE(bus.relays().empty());

    // Within the limit a card is judged.
    ticks += 1999;
    bus.present(1, "D");
    scan(1);
    EXPECT_EQ(bus.relays(), (std::vector<std::pair<int32_t, int32_t>> { { 1, 0 } }));
}

// A queue that built up behind slow handlings is stale too, although the reader itself was
// visited within the limit: the card behind waited since the reader was last seen empty.
TEST_F(ScanTest, ACardQueuedBehindASlowHandlingIsIgnored)
{
    slowHandlingAtReader1({ "E", "F" });
    scan(3); // reader 1 (E), reader 2, reader 1 again 1.5 s later (F)
    EXPECT_EQ(bus.relays(), (std::vector<std::pair<int32_t, int32_t>> { { 1, 0 } })) << "E only";
    EXPECT_TRUE(
        view.log.last().startsWith(QStringLiteral("Okuma yok sayıldı >> ReaderId : 1 CardId :F")))
        << view.log.join(u'\n').toStdString();
}

// The other way round: a card shown after a slow handling ended, at a reader left empty, waited
// only since then, however long the handling before it took.
TEST_F(ScanTest, ACardShownAfterASlowHandlingIsJudged)
{
    slowHandlingAtReader1({ "E" });
    scan(3, [&](int visit) {
        if (visit == 1) {
            bus.present(1, "F"); // shown just after E's gate opened
            ticks += 300;
        }
    });
    EXPECT_EQ(bus.relays(), (std::vector<std::pair<int32_t, int32_t>> { { 1, 0 }, { 1, 0 } }))
        << view.log.join(u'\n').toStdString();
}

TEST_F(ScanTest, DirectionCodeChoosesEntryOrExit)
{
    const struct {
        const char* gc;
        bool entry;
    } cases[] = { { "G", true }, { "GIRIS", true }, { "C", false }, { "g", false }, { "", false } };
    // A reload keeps the reader's hold: with none, each case's card is judged at once.
    writeIni("[Ayarlar]\nKisa Sure Bekleme=0\n");
    for (const auto& c : cases) {
        exec(QStringLiteral("DELETE FROM PREADER"));
        exec(QStringLiteral("DELETE FROM PTURNIKEGC"));
        addReader(4, QStringLiteral("10"), QString::fromUtf8(c.gc));
        station.loadReaders();
        bus.clearCalls();
        bus.present(4, "777");
        scan(1);
        EXPECT_EQ(bus.deletes(), std::vector<int32_t> { 4 }) << c.gc;
        // An entry writes a passage row; an exit finds none to close.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC")), c.entry ? 1 : 0)
            << c.gc;
        EXPECT_EQ(bus.relays().size(), 1u) << c.gc;
    }
}

TEST_F(ScanTest, HoldIsCountedInVisits)
{
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.clearCalls();
    bus.present(1, "A");
    bus.present(1, "B");
    std::vector<int> holds;
    scan(5, [&](int) { holds.push_back(station.readers()[0].holdVisits); });
    // Card A allowed: hold 2, then two visits that only poll, then card B is judged.
    EXPECT_EQ(holds, (std::vector<int> { 2, 1, 0, 2, 1 }));
    EXPECT_EQ(bus.deletes().size(), 2u);
    EXPECT_EQ(bus.reads().size(), 5u);
    EXPECT_EQ(view.state(1), PanelState::Allowed); // the decision's colour stays during the hold
}

// A reload while scanning (the reader definitions window closed) keeps the hold of a reader that
// keeps its slot, and a card waiting there at the reload is judged, not ignored as stale.
TEST_F(ScanTest, ReloadKeepsTheHoldAndTheWaitOfAReaderInItsSlot)
{
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    addReader(2, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.present(1, "A");
    scan(2);
    ASSERT_EQ(station.readers()[0].holdVisits, 2);
    bus.present(2, "B");
    station.loadReaders();
    EXPECT_EQ(station.readers()[0].holdVisits, 2);
    bus.clearCalls();
    scan(2);
    EXPECT_EQ(bus.deletes(), std::vector<int32_t> { 2 });
    EXPECT_EQ(bus.relays().size(), 1u);
}

TEST_F(ScanTest, ShortWaitZeroStartsNoHold)
{
    writeIni("[Ayarlar]\nKisa Sure Bekleme=0\n");
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.present(1, "A");
    bus.present(1, "B");
    scan(2);
    EXPECT_EQ(bus.relays().size(), 2u);
}

TEST_F(ScanTest, StopDuringAPassageFinishesTheVisit)
{
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    addReader(2, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.present(1, "A");
    bus.setCallHook([&](const FakeReaderController::Call& call) {
        if (call.op == Op::Delete)
            station.stopScanning(); // pressed while the card is being handled
    });
    view.onPendingEvents = nullptr;
    station.startScanning();
    EXPECT_EQ(bus.relays().size(), 1u);
    EXPECT_EQ(bus.reads(), (std::vector<int32_t> { 1, 2, 1 }));
}

TEST_F(ScanTest, EmptyTableDoesNotScan)
{
    station.startScanning();
    EXPECT_FALSE(station.scanFlag());
    EXPECT_TRUE(bus.reads().empty());
    ASSERT_EQ(view.log.size(), 1);
    EXPECT_TRUE(view.log[0].startsWith(QStringLiteral("Tarama başlamadı")));
}

TEST_F(ScanTest, StartWhileScanningRestartsAtTheFirstReaderWithoutNesting)
{
    for (int rid : { 1, 2, 3 })
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    int depth = 0, deepest = 0;
    scan(5, [&](int visit) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (visit == 2)
            station.startScanning(); // the button pressed while the loop runs
        --depth;
    });
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(view.radioSelections, (std::vector<int> { 0, 1, 0, 1, 2 }));
}

TEST_F(ScanTest, ReloadDuringAScanNeverVisitsBeyondTheTable)
{
    for (int rid : { 1, 2, 3 })
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    scan(6, [&](int visit) {
        if (visit == 2) { // at reader index 2 next; the table shrinks to one reader
            exec(QStringLiteral("DELETE FROM PREADER WHERE RID > 1"));
            station.loadReaders();
        }
        if (visit == 4) { // and empties
            exec(QStringLiteral("DELETE FROM PREADER"));
            station.loadReaders();
        }
    });
    for (int index : view.radioSelections)
        EXPECT_LT(index, 3);
    EXPECT_EQ(view.radioSelections, (std::vector<int> { 0, 1, 0, 0 }));
    EXPECT_FALSE(station.scanFlag());
    EXPECT_FALSE(station.loopRunning());
}

TEST_F(ScanTest, AnErrorOfAVisitEndsTheLoopAndScanningCanStartAgain)
{
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    bus.throwOnNext(Op::Read, QStringLiteral("bus gone"));
    EXPECT_THROW(scan(3), StationError);
    EXPECT_FALSE(station.loopRunning());
    scan(2);
    EXPECT_EQ(view.radioSelections.size(), 3u);
}

// A card waiting out a hold is judged when the hold ends, unless stalls elsewhere stretched the
// hold past the stale limit: then it has waited too long.
TEST_F(ScanTest, ACardWaitingOutAStretchedHoldIsIgnored)
{
    writeIni("[Scanning]\nStale Card Limit=2000\n[Ayarlar]\nUzun Sure Bekleme=2\n");
    addReader(1, QStringLiteral("10"), QStringLiteral("G"),
        { QStringLiteral("SQL1='SELECT 1'"), QStringLiteral("KAYITDONSUN1=1") });
    station.loadReaders();
    bus.present(1, "R"); // refused: the reader is held for two visits
    bus.present(1, "S");
    scan(4, [&](int visit) {
        if (visit <= 3)
            ticks += 1500 * (visit > 1); // the two held visits each come 1.5 s apart
    });
    EXPECT_EQ(bus.deletes(), (std::vector<int32_t> { 1, 1 }));
    EXPECT_TRUE(
        view.log.last().startsWith(QStringLiteral("Okuma yok sayıldı >> ReaderId : 1 CardId :S")))
        << view.log.join(u'\n').toStdString();
}

// A stalled database costs the other readers one handling limit per pass: a card's handling
// gets only what is left before the live reader visited longest ago has waited the limit.
TEST(handlingBudget, WhatIsLeftOfTheLongestWaitingReadersLimit)
{
    ReaderTable readers(3);
    readers[0].visitedAt = 10'000; // the reader being handled
    readers[1].visitedAt = 8'500; // visited 1.5 s ago
    readers[2].visitedAt = 9'900;
    EXPECT_EQ(handlingBudget(readers, 0, 10'000, 2000), 500);
    readers[1].retryAt = 11'000; // off the bus: it does not wait for a gate
    EXPECT_EQ(handlingBudget(readers, 0, 10'000, 2000), 1900);
    readers[2].visitedAt = 10'000;
    EXPECT_EQ(handlingBudget(readers, 0, 10'000, 2000), 2000); // no one waits: the whole limit
    readers[2].visitedAt = 7'000; // already past its limit: a few milliseconds still
    EXPECT_EQ(handlingBudget(readers, 0, 10'000, 2000), ScanLoop::MinHandlingMs);
    EXPECT_EQ(handlingBudget(ReaderTable(1), 0, 10'000, 2000), 2000); // a ring of one
}

}

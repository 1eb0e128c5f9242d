// What trials at the gates found: two stations judging one card, a turnstile that did not
// open, a card whose delete failed, a read that wrote nothing, and the exit's postings.

#include "enginefixture.h"
#include "engineparts.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Op = FakeReaderController::Op;
using Pulses = std::vector<std::pair<int32_t, int32_t>>;

class GateFaultTest : public EngineFixture {
protected:
    void SetUp() override
    {
        writeIni("[Ayarlar]\nKisa Sure Bekleme=2\nUzun Sure Bekleme=3\n");
        values.atConnect.incomeDeptCode = QStringLiteral("79");
        exec(QStringLiteral(
            "INSERT INTO GIRISKART (GIRISKARTID, KARTNO, PUYENO, GIRDI, GSAAT, CIKTI, CSAAT) "
            "VALUES (57, '0012345', 900, 0, '09:00', 0, NULL)"));
        exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-12-01')"));
    }
    // Slot 0: entry reader 2 of department 10; slot 1: exit reader 5 of department 10.
    void loadReaders()
    {
        addReader(2, QStringLiteral("10"), QStringLiteral("G"));
        addReader(5, QStringLiteral("10"), QStringLiteral("C"));
        station.loadReaders();
        bus.clearCalls();
        view.log.clear();
    }
    // Everything a passage may change, as text: a passage undone must leave it as it was.
    QStringList snapshot()
    {
        QStringList all;
        all << column(QStringLiteral(
            "SELECT "
            "PTURNIKEGCID||'|'||IFNULL(CTARIH,'-')||'|'||IFNULL(CRID,'-')||'|'||IFNULL(CSAAT,"
            "'-')||'|'||IFNULL(CDEPKODU,'-')||'|'||ICERIDE FROM PTURNIKEGC ORDER BY 1"));
        all << column(QStringLiteral("SELECT GIRDI||'|'||IFNULL(GSAAT,'-')||'|'||CIKTI||'|'||"
                                     "IFNULL(CSAAT,'-') FROM GIRISKART ORDER BY GIRISKARTID"));
        all << column(
            QStringLiteral("SELECT PMUSTERIID||'|'||BLOKE FROM PMUSTERI ORDER BY PMUSTERIID"));
        all << column(
            QStringLiteral("SELECT FOLYONO||'|'||BORC FROM PMUSTERISL ORDER BY PMUSTERISLID"));
        return all;
    }
    void owes(int customer, const char* amount)
    {
        exec(QStringLiteral("INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (%1, "
                            "'0012345', 1)")
                 .arg(customer));
        exec(QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (%1, %2)")
                 .arg(customer)
                 .arg(QLatin1String(amount)));
    }
    bool logged(const QString& text) const
    {
        return std::any_of(view.log.begin(), view.log.end(),
            [&](const QString& line) { return line.contains(text); });
    }
};

// A relay that fails once (the reader dropped off the bus for a moment) is tried once more:
// the turnstile opens and the passage stands.
TEST_F(GateFaultTest, ARelayThatFailsOnceIsTriedAgain)
{
    loadReaders();
    bus.failNext(Op::Relay, FakeReaderController::NotAnswering);
    EXPECT_EQ(station.handleCard(0, QStringLiteral("0012345")), Verdict::Allowed);
    EXPECT_EQ(bus.pulses(), (Pulses { { 2, 0 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC WHERE ICERIDE = 'E'")), 1);
    EXPECT_EQ(view.state(1), PanelState::Allowed);
}

// A turnstile that did not open keeps no passage: the entry or the exit is undone exactly, the
// log and the panel say so, and the guest who shows the card again passes.
TEST_F(GateFaultTest, AGateThatDidNotOpenKeepsNoPassage)
{
    for (const bool entry : { true, false }) {
        SCOPED_TRACE(entry ? "entry" : "exit");
        exec(QStringLiteral("DELETE FROM PREADER"));
        exec(QStringLiteral("DELETE FROM PTURNIKEGC"));
        exec(QStringLiteral("DELETE FROM PMUSTERI"));
        exec(QStringLiteral("DELETE FROM PMUSTERISL"));
        loadReaders();
        owes(5, "12.5");
        owes(6, "99");
        if (!entry) {
            ASSERT_EQ(station.handleCard(0, QStringLiteral("0012345")), Verdict::Allowed);
        }
        bus.clearCalls();
        view.log.clear();
        const QStringList before = snapshot();
        const int slot = entry ? 0 : 1;
        const int32_t reader = entry ? 2 : 5;

        bus.failNext(Op::Relay, FakeReaderController::NotAnswering, 2);
        EXPECT_NE(station.handleCard(slot, QStringLiteral("0012345")), Verdict::Allowed);
        EXPECT_TRUE(bus.pulses().empty());
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(logged(QStringLiteral("röle çalışmadı"))) << view.log.join(u'\n').toStdString();
        EXPECT_TRUE(logged(QStringLiteral("ReaderId : %1").arg(reader)));
        EXPECT_EQ(view.state(slot + 1), PanelState::OffTheBus);
        EXPECT_EQ(station.readers()[slot].holdVisits, 0);

        // The guest shows the card again: the gate opens and the passage is written once.
        EXPECT_EQ(station.handleCard(slot, QStringLiteral("0012345")), Verdict::Allowed);
        EXPECT_EQ(bus.pulses(), (Pulses { { reader, 0 } }));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC WHERE ICERIDE = 'E'")),
            entry ? 1 : 0);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM PMUSTERISL WHERE BORC < 0")), entry ? 0 : 2);
    }
}

// A passage that cannot be undone is said loudly: the log, a notice, and a count.
TEST_F(GateFaultTest, AnUndoThatFailsIsShownAndCounted)
{
    loadReaders();
    exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON PTURNIKEGC BEGIN SELECT "
                        "RAISE(ABORT, 'silme reddedildi'); END"));
    bus.failNext(Op::Relay, FakeReaderController::NotAnswering, 2);
    station.handleCard(0, QStringLiteral("0012345"));
    EXPECT_EQ(station.relayFailures(), 1);
    EXPECT_EQ(station.undoFailures(), 1);
    ASSERT_EQ(view.notices.size(), 1);
    EXPECT_TRUE(view.notices[0].contains(QStringLiteral("silme reddedildi")))
        << view.notices[0].toStdString();
    EXPECT_TRUE(logged(QStringLiteral("geri alınamadı")));
}

// The exit posts what the guest owes on the program date the control statements use, the
// latest of PTARIH, and one income line for every folio the guests-on-site view returns.
TEST_F(GateFaultTest, TheExitPostsEveryFolioOnTheProgramDate)
{
    exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-12-07')"));
    loadReaders();
    owes(5, "12.5");
    owes(6, "99");
    owes(7, "0.5");
    EXPECT_EQ(station.handleCard(1, QStringLiteral("0012345")), Verdict::Allowed);
    EXPECT_EQ(column(QStringLiteral("SELECT FOLYONO||'|'||TARIH||'|'||BORC FROM PMUSTERISL "
                                    "WHERE BORC < 0 ORDER BY FOLYONO")),
        (QStringList { QStringLiteral("5|2026-12-07|-12.5"), QStringLiteral("6|2026-12-07|-99"),
            QStringLiteral("7|2026-12-07|-0.5") }));
}

class GateScanTest : public GateFaultTest {
protected:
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

// A card whose delete failed is not judged on that visit: it is judged once, after a delete
// that succeeded, so one card shown once opens its gate once.
TEST_F(GateScanTest, ACardWhoseDeleteFailedIsJudgedOnceAfterAGoodDelete)
{
    loadReaders();
    bus.present(5, "0012345");
    bus.failNext(Op::Delete, FakeReaderController::NotAnswering);
    scan(8);
    EXPECT_EQ(bus.pulses(), (Pulses { { 5, 0 } }));
    EXPECT_TRUE(bus.waiting(5).empty());
}

// A library that returns success without writing the buffer when no card waits: the card read
// before must not be judged again at every reader.
TEST_F(GateScanTest, AReadThatWritesNothingIsNoCard)
{
    for (int rid : { 3, 4, 6 })
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    loadReaders();
    bus.setLeavesBufferUntouched(true);
    bus.present(2, "0012345");
    scan(10);
    EXPECT_EQ(bus.pulses(), (Pulses { { 2, 0 } }));
}

// Two stations on one database, the same card shown at the entry reader of each while another
// connection holds the write lock: the guest is let in once.
TEST(TwoStations, OneCardAtTwoEntriesIsLetInOnce)
{
    TempStation folder;
    folder.writeIni("[Ayarlar]\nKisa Sure Bekleme=0\n[Scanning]\nCard Handling Limit=5000\n");
    folder.exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (57, 'K1')"));
    folder.exec(QStringLiteral(
        "INSERT INTO PREADER (RID, DEPKODU, GC, SQL1, KAYITDONSUN1, MSG1) VALUES (2, '10', 'G', "
        "'SELECT 1 FROM PTURNIKEGC WHERE KARTNO = XCARDID AND ICERIDE = ''E''', 1, 'Bu kart "
        "zaten içeride')"));
    const QString path = folder.connection.databaseFile();
    constexpr int Tries = 4;
    int doubled = 0;
    std::mutex buildingMutex; // the two stations read and complete one settings file
    for (int attempt = 0; attempt < Tries; ++attempt) {
        folder.exec(QStringLiteral("DELETE FROM PTURNIKEGC"));
        folder.exec(QStringLiteral("BEGIN IMMEDIATE"));
        std::atomic<int> ready { 0 };
        std::atomic<int> pulses { 0 };
        const auto station = [&] {
            std::unique_lock building(buildingMutex);
            EngineParts parts(folder.dir.path());
            building.unlock();
            ++ready;
            while (ready < 2)
                QThread::yieldCurrentThread();
            parts.station.handleCard(0, QStringLiteral("K1"));
            pulses += int(parts.bus.pulses().size());
        };
        std::thread first(station);
        std::thread second(station);
        while (ready < 2)
            QThread::yieldCurrentThread();
        QThread::msleep(300);
        folder.exec(QStringLiteral("COMMIT"));
        first.join();
        second.join();
        const int open = folder
                             .column(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC WHERE "
                                                    "KARTNO = 'K1' AND ICERIDE = 'E'"))
                             .value(0)
                             .toInt();
        EXPECT_EQ(pulses, open) << "try " << attempt << ": a pulse without its passage";
        EXPECT_LE(open, 1) << "try " << attempt;
        doubled += open > 1 ? 1 : 0;
    }
    EXPECT_EQ(doubled, 0) << path.toStdString();
}

}

/*
 * Tests that hand one card straight to the station engine's handleCard through slot 0 (entry
 * reader 2) or slot 1 (exit reader 5), then check the exact SQL text sent, the rows the database
 * kept, the relay pulses on the fake bus, the panel state, the log and the reader's hold count.
 * Each test first calls loadReaders, which registers both readers and clears the calls, states and
 * statements that loading caused, so only the handling under test is seen. The fixture's clock
 * stands at 14:05, and PTARIH holds one program date that differs from the clock's day, which
 * shows which date a write uses.
 */
#include "enginefixture.h"

#include <statements.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using Op = FakeReaderController::Op;

class PassageTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // After an allowed card the reader holds for 10 visits (Kisa Sure Bekleme); after a
        // refusal for 30 (Uzun Sure Bekleme). The income department 79 becomes DEPT on the exit's
        // posting.
        writeIni("[Ayarlar]\nKisa Sure Bekleme=10\nUzun Sure Bekleme=30\n");
        values.atConnect.incomeDeptCode = QStringLiteral("79");
        exec(QStringLiteral(
            "INSERT INTO GIRISKART (GIRISKARTID, KARTNO, PUYENO) VALUES (57, '0012345', 900)"));
        exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-12-01')"));
    }
    // Slot 0: entry reader 2 of department 10; slot 1: exit reader 5 of department 10.
    void loadReaders(const QStringList& entryExtra = {}, const QStringList& exitExtra = {})
    {
        // entryExtra and exitExtra carry extra reader columns such as control statements; the
        // calls, panel states and statements that loading causes are cleared below, so tests see
        // only their own handling.
        addReader(2, QStringLiteral("10"), QStringLiteral("G"), entryExtra);
        addReader(5, QStringLiteral("10"), QStringLiteral("C"), exitExtra);
        station.loadReaders();
        bus.clearCalls();
        view.stateHistory.clear();
        sentStatements.clear();
    }
    // The card goes straight to handleCard, with no scan, decoded from Latin-1 bytes.
    void enter(const QByteArray& card) { station.handleCard(0, QString::fromLatin1(card)); }
    void leave(const QByteArray& card) { station.handleCard(1, QString::fromLatin1(card)); }
};

TEST_F(PassageTest, AllowedEntrySendsExactlyTheseStatements)
{
    loadReaders();
    // The SQL text carries the date month first ('12.07.2026'), while the row reads back as
    // 2026-12-07, as the column check below shows.
    enter("0012345");
    EXPECT_EQ(sentStatements,
        (QStringList {
            QStringLiteral("SELECT PUYENO,GIRISKARTID FROM GIRISKART WHERE KARTNO = '0012345'"),
            // What the card's mark replaces, kept to undo the passage if the gate does not open.
            QStringLiteral("SELECT GIRDI,GSAAT,CIKTI,CSAAT FROM GIRISKART WHERE GIRISKARTID = 57"),
            QStringLiteral(
                "INSERT INTO PTURNIKEGC "
                "(GIRISKARTID,KARTNO,GTARIH,GSAAT,GRID,GDEPKODU,ICERIDE,AKTIVITE,ADISOYADI) "
                "VALUES (57,'0012345','12.07.2026','14:05',2,'10','E','ZAVO','')"),
            QStringLiteral("UPDATE GIRISKART SET GIRDI=1,GSAAT='14:05' WHERE GIRISKARTID = 57"),
        }));
    EXPECT_EQ(view.log, QStringList { QStringLiteral("Okuma >> ReaderId : 2 CardId :0012345") });
    EXPECT_EQ(bus.relays(), (std::vector<std::pair<int32_t, int32_t>> { { 2, 0 } }));
    EXPECT_EQ(view.state(1), PanelState::Allowed);
    // 10 is the short hold from Kisa Sure Bekleme.
    EXPECT_EQ(station.readers()[0].holdVisits, 10);
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT "
                  "GIRISKARTID||'|'||KARTNO||'|'||GTARIH||'|'||GSAAT||'|'||GRID||'|'||GDEPKODU||'|'"
                  "||ICERIDE||'|'||AKTIVITE||'|'||ADISOYADI FROM PTURNIKEGC")),
        QStringList { QStringLiteral("57|0012345|2026-12-07|14:05|2|10|E|ZAVO|") });
    EXPECT_EQ(
        column(QStringLiteral("SELECT GIRDI||'|'||GSAAT FROM GIRISKART WHERE GIRISKARTID = 57")),
        QStringList { QStringLiteral("1|14:05") });
}

TEST_F(PassageTest, AllowedExitClosesThePassageBlocksAndPosts)
{
    loadReaders();
    enter("0012345");
    // Customers 5, 6 and 7 have folio types 1, 4 and 3; blocking takes only types 1 to 3, so 6
    // keeps BLOKE 0, and only folio 5 owes anything (12.5).
    exec(QStringLiteral("INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, "
                        "'0012345', 1), (6, '0012345', 4), (7, '0012345', 3)"));
    exec(QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (5, 12.5)"));
    sentStatements.clear();
    bus.clearCalls();
    // One hour later, so the exit time 15:05 differs from the entry's 14:05.
    clock = clock.addSecs(3600);
    leave("0012345");

    // The posting carries TARIH '12.01.2026' (stored as 2026-12-01), the program date from PTARIH,
    // not the clock's day of 2026-12-07 used for the passage's closing.
    EXPECT_EQ(sentStatements,
        (QStringList {
            QStringLiteral("SELECT PUYENO,GIRISKARTID FROM GIRISKART WHERE KARTNO = '0012345'"),
            QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE GDEPKODU = '10' AND ICERIDE "
                           "= 'E' AND GIRISKARTID = 57"),
            // Each write is preceded by the read of what it replaces, kept to undo the
            // passage if the gate does not open.
            QStringLiteral(
                "SELECT CTARIH,CRID,CSAAT,CDEPKODU,ICERIDE FROM PTURNIKEGC WHERE PTURNIKEGCID = 1"),
            QStringLiteral(" UPDATE PTURNIKEGC SET   CTARIH   = '12.07.2026' ,CRID     =05 ,CSAAT  "
                           "  = '15:05' ,CDEPKODU = '10' ,ICERIDE  = 'H' WHERE PTURNIKEGCID =1"),
            QStringLiteral("SELECT GIRDI,GSAAT,CIKTI,CSAAT FROM GIRISKART WHERE GIRISKARTID = 57"),
            QStringLiteral("UPDATE GIRISKART SET CIKTI=1,CSAAT='15:05' WHERE GIRISKARTID = 57"),
            QStringLiteral("SELECT PMUSTERIID,BLOKE FROM PMUSTERI WHERE PFOLYOTURID IN (1,2,3) AND "
                           "KARTNO = '0012345'"),
            QStringLiteral(
                "UPDATE PMUSTERI  SET BLOKE=1 WHERE PFOLYOTURID IN (1,2,3) AND KARTNO = '0012345'"),
            QStringLiteral(
                "SELECT PMUSTERIID,TBORC FROM VAQ_GUNLUK_SAHADA_KALANLAR WHERE KARTNO = '0012345'"),
            // The program date of the control statements: the latest of PTARIH.
            QStringLiteral("SELECT MAX(TARIH) AS TARIH FROM PTARIH"),
            QStringLiteral(
                " INSERT INTO PMUSTERISL "
                "(FOLYONO,TARIH,SAAT,KISINO,DEPT,ENO,[NOTE],YIYECEK,ICECEK,BORC,YETKILI) "
                "VALUES (5,'12.01.2026','15:05:09',1,'79','Oto.','Sahada Kalan "
                "Gelir',0,0,-12.5,'Trnk')"),
        }));
    EXPECT_EQ(bus.relays(), (std::vector<std::pair<int32_t, int32_t>> { { 5, 0 } }));
    EXPECT_EQ(view.state(2), PanelState::Allowed);
    EXPECT_EQ(station.readers()[1].holdVisits, 10);
    EXPECT_EQ(
        column(QStringLiteral(
            "SELECT CTARIH||'|'||CRID||'|'||CSAAT||'|'||CDEPKODU||'|'||ICERIDE FROM PTURNIKEGC")),
        QStringList { QStringLiteral("2026-12-07|5|15:05|10|H") });
    // GIRDI stays 1: the exit marks CIKTI without clearing the entry mark.
    EXPECT_EQ(column(QStringLiteral("SELECT CIKTI||'|'||CSAAT||'|'||GIRDI FROM GIRISKART")),
        QStringList { QStringLiteral("1|15:05|1") });
    EXPECT_EQ(column(QStringLiteral("SELECT PMUSTERIID||':'||BLOKE FROM PMUSTERI ORDER BY 1")),
        (QStringList { QStringLiteral("5:1"), QStringLiteral("6:0"), QStringLiteral("7:1") }));
    EXPECT_EQ(
        column(QStringLiteral("SELECT "
                              "FOLYONO||'|'||TARIH||'|'||SAAT||'|'||KISINO||'|'||DEPT||'|'||ENO||'|"
                              "'||NOTE||'|'||BORC||'|'||YETKILI FROM PMUSTERISL WHERE BORC < 0")),
        QStringList {
            QStringLiteral("5|2026-12-01|15:05:09|1|79|Oto.|Sahada Kalan Gelir|-12.5|Trnk") });

    // The account is settled: a second exit posts nothing more.
    leave("0012345");
    // Two rows: the debt of 12.5 and its single posting of -12.5.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PMUSTERISL")), 2);
}

TEST_F(PassageTest, ExitOutcomes)
{
    struct Case {
        const char* name;
        QStringList setup;
        QByteArray card;
        // After the exit, ICERIDE of every passage ordered by id; the relay is expected in every
        // case, even when nothing closes.
        QStringList open; // ICERIDE of the passages, by id
        int incomeLines;
    };
    const Case cases[] = {
        { "open passage of another department stays open",
            { QStringLiteral(
                "INSERT INTO PTURNIKEGC (GIRISKARTID, GDEPKODU, ICERIDE) VALUES (57, '20', 'E')") },
            "0012345", { QStringLiteral("E") }, 0 },
        { "two open passages: only the first closes",
            { QStringLiteral("INSERT INTO PTURNIKEGC (GIRISKARTID, GDEPKODU, ICERIDE) VALUES (57, "
                             "'10', 'E'), (57, '10', 'E')") },
            "0012345", { QStringLiteral("H"), QStringLiteral("E") }, 0 },
        { "card not in GIRISKART works with -1",
            { QStringLiteral(
                  "INSERT INTO PTURNIKEGC (GIRISKARTID, GDEPKODU, ICERIDE) VALUES (-1, '20', 'E')"),
                QStringLiteral(
                    "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (9, 'NEW', 2)"),
                QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (9, 1.0/3)") },
            "NEW", { QStringLiteral("E") }, 1 },
    };
    loadReaders();
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM PTURNIKEGC"));
        // Clearing sqlite_sequence restarts the autoincrement, so each case's passages get ids
        // from 1.
        exec(QStringLiteral("DELETE FROM sqlite_sequence"));
        exec(QStringLiteral("DELETE FROM PMUSTERISL"));
        for (const QString& sql : c.setup)
            exec(sql);
        bus.clearCalls();
        // In the third case card NEW is not in GIRISKART, so it works with id -1: its open passage
        // belongs to department 20 and stays open, yet folio 9 owing 1/3 gets one income line.
        leave(c.card);
        EXPECT_EQ(
            column(QStringLiteral("SELECT ICERIDE FROM PTURNIKEGC ORDER BY PTURNIKEGCID")), c.open)
            << c.name;
        EXPECT_EQ(bus.relays().size(), 1u) << c.name;
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM PMUSTERISL WHERE BORC < 0")), c.incomeLines)
            << c.name;
    }
    // Many decimals are posted with fifteen significant digits; an unknown card has no id.
    EXPECT_TRUE(sentStatements.contains(
        QStringLiteral("UPDATE GIRISKART SET CIKTI=1,CSAAT='14:05' WHERE GIRISKARTID = -1")));
    // 1/3 is posted with fifteen significant digits, as -0.333333333333333.
    EXPECT_EQ(column(QStringLiteral("SELECT BORC FROM PMUSTERISL WHERE BORC < 0")),
        QStringList { QStringLiteral("-0.333333333333333") });
}

TEST_F(PassageTest, EntryOfAnUnknownCardWithoutControlsIsLetIn)
{
    loadReaders();
    enter("0012345");
    // An unknown card enters with GIRISKARTID -1; its card-mark update names id -1 and so matches
    // no GIRISKART row.
    enter("UNKNOWN");
    EXPECT_EQ(column(QStringLiteral("SELECT GIRISKARTID FROM PTURNIKEGC WHERE KARTNO = 'UNKNOWN'")),
        QStringList { QStringLiteral("-1") });
    EXPECT_TRUE(sentStatements.contains(
        QStringLiteral("UPDATE GIRISKART SET GIRDI=1,GSAAT='14:05' WHERE GIRISKARTID = -1")));
}

TEST_F(PassageTest, RefusalWritesNothing)
{
    // Statements 1 and 2 return a row but set no KAYITDONSUN and refuse nothing; statement 3 finds
    // the card and, with KAYITDONSUN3=1, refuses with MSG3, shown on the board after the reader
    // number.
    loadReaders({ QStringLiteral("SQL1='SELECT 1'"), QStringLiteral("SQL2='SELECT 1'"),
        QStringLiteral("SQL3='SELECT 1 FROM GIRISKART WHERE KARTNO = XCARDID'"),
        QStringLiteral("KAYITDONSUN3=1"), QStringLiteral("MSG3='Iceride gorunuyorsunuz'") });
    enter("0012345");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC")), 0);
    EXPECT_TRUE(bus.relays().empty());
    EXPECT_EQ(view.state(1), PanelState::Refused);
    // 30 is the long hold from Uzun Sure Bekleme.
    EXPECT_EQ(station.readers()[0].holdVisits, 30);
    EXPECT_EQ(view.board, QStringList { QStringLiteral("2 : Iceride gorunuyorsunuz") });
    EXPECT_EQ(view.log,
        (QStringList { QStringLiteral("Okuma >> ReaderId : 2 CardId :0012345"),
            QStringLiteral("Iceride gorunuyorsunuz") }));
    EXPECT_EQ(
        column(QStringLiteral("SELECT GIRDI FROM GIRISKART")), QStringList { QStringLiteral("0") });
}

TEST_F(PassageTest, FailuresAreLoggedAndStopTheHandling)
{
    struct Case {
        const char* name;
        QString sabotage;
        bool entry;
        QString logged;
        bool pulsed;
    };
    const Case cases[] = {
        { "control statement rejected",
            QStringLiteral("UPDATE PREADER SET SQL1 = 'SELECT NOPE FROM GIRISKART'"), true,
            QStringLiteral("Musteri Karti Problemi >> no such column: NOPE"), false },
        { "control statement without a result set",
            QStringLiteral("UPDATE PREADER SET SQL1 = 'UPDATE PTARIH SET TARIH = TARIH'"), false,
            QStringLiteral("Musteri Karti Problemi >> CommandText does not return a result set"),
            false },
        { "entry record refused: the turnstile stays closed",
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PTURNIKEGC BEGIN SELECT "
                           "RAISE(ABORT, 'kayit reddedildi'); END"),
            true, QStringLiteral("Musteri Karti Problemi >> kayit reddedildi"), false },
        { "blocking refused: the whole exit is rolled back and the turnstile stays closed",
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON PMUSTERI BEGIN SELECT "
                           "RAISE(ABORT, 'bloke reddedildi'); END"),
            false, QStringLiteral("Musteri Karti Problemi >> bloke reddedildi"), false },
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM PREADER"));
        exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        exec(QStringLiteral("DELETE FROM PMUSTERI"));
        exec(QStringLiteral("DELETE FROM PMUSTERISL"));
        exec(QStringLiteral(
            "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, '0012345', 1)"));
        exec(QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (5, 3)"));
        loadReaders();
        // The sabotage runs after loadReaders has inserted the readers, and the second load picks
        // up a changed SQL1.
        exec(c.sabotage);
        station.loadReaders();
        bus.clearCalls();
        view.log.clear();
        view.stateHistory.clear();
        c.entry ? enter("0012345") : leave("0012345");
        const int slot = c.entry ? 0 : 1;
        // Two lines: the read, then the failure with the database's own message.
        ASSERT_EQ(view.log.size(), 2) << c.name;
        EXPECT_EQ(view.log[1], c.logged) << c.name;
        EXPECT_EQ(bus.relays().size(), c.pulsed ? 1u : 0u) << c.name;
        EXPECT_EQ(station.readers()[slot].holdVisits, c.pulsed ? 10 : 0) << c.name;
        // A failed handling sets no hold and returns the panel to Answering, not Allowed.
        EXPECT_EQ(view.state(slot + 1), c.pulsed ? PanelState::Allowed : PanelState::Answering)
            << c.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PMUSTERISL WHERE BORC < 0")), 0)
            << c.name;
    }
}

TEST_F(PassageTest, EmptyProgramDateTableGivesDayZero)
{
    loadReaders();
    // With PTARIH empty MAX(TARIH) is NULL, and the posting's date becomes day zero, 1899-12-30.
    exec(QStringLiteral("DELETE FROM PTARIH"));
    exec(QStringLiteral(
        "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, '0012345', 1)"));
    exec(QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (5, 2)"));
    leave("0012345");
    EXPECT_EQ(column(QStringLiteral("SELECT TARIH FROM PMUSTERISL WHERE BORC < 0")),
        QStringList { QStringLiteral("1899-12-30") });
}

TEST_F(PassageTest, NullAmountIsPostedAsZero)
{
    loadReaders();
    // The view now returns a NULL TBORC for each customer, so the amount is posted as 0 rather
    // than failing.
    exec(QStringLiteral("DROP VIEW VAQ_GUNLUK_SAHADA_KALANLAR"));
    exec(QStringLiteral("CREATE VIEW VAQ_GUNLUK_SAHADA_KALANLAR AS SELECT KARTNO, PMUSTERIID, NULL "
                        "AS TBORC FROM PMUSTERI"));
    exec(QStringLiteral(
        "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, '0012345', 1)"));
    leave("0012345");
    EXPECT_TRUE(sentStatements.last().endsWith(QStringLiteral(",0,0,0,'Trnk')")))
        << sentStatements.last().toStdString();
    EXPECT_EQ(
        column(QStringLiteral("SELECT BORC FROM PMUSTERISL")), QStringList { QStringLiteral("0") });
}

TEST_F(PassageTest, GuestNotOnSiteIsNotPosted)
{
    loadReaders();
    // Card 0012345 has no PMUSTERI row, so the on-site view finds nothing and no income line is
    // written.
    leave("0012345");
    EXPECT_FALSE(sentStatements.contains(QStringLiteral("SELECT TARIH FROM PTARIH")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PMUSTERISL")), 0);
}

TEST_F(PassageTest, HostileCardNumbersStayInsideTheirLiterals)
{
    loadReaders();
    exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (58, 'OTHER')"));
    exec(QStringLiteral(
        "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, '0012345', 1)"));
    // Both cards are unknown, so each enters and leaves with id -1; the stored KARTNO must equal
    // the card byte for byte, quotes included.
    for (const QByteArray& card :
        { QByteArray("1' OR '1'='1"), QByteArray("'; DELETE FROM GIRISKART; --") }) {
        enter(card);
        leave(card);
        EXPECT_EQ(column(QStringLiteral("SELECT KARTNO FROM PTURNIKEGC WHERE GIRISKARTID = -1 "
                                        "ORDER BY PTURNIKEGCID DESC LIMIT 1")),
            QStringList { QString::fromLatin1(card) });
    }
    // Only what a normal unknown card causes: two entry records, nothing else changed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GIRISKART")), 2);
    // No mark and no block: the quoted text widened no WHERE clause to cards 57, 58 or customer 5.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM GIRISKART WHERE GIRDI = 1 OR CIKTI = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PMUSTERI WHERE BLOKE = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC")), 2);
    EXPECT_FALSE(view.log.join(u'\n').contains(QStringLiteral("Problemi")));
}

// Card numbers reach the lookup as they are stored: never filled again by a later variable,
// and decoded as UTF-8 (else the 8-bit code page) from the reader's bytes. Each known card
// passes an entry reader whose control statement needs the card and today's date.
TEST_F(PassageTest, KnownCardsOfEveryShapeAreLetIn)
{
    const struct {
        const char* name;
        QByteArray bytes; // as the reader delivers them
        QString stored; // KARTNO
    } cases[] = {
        { "a later variable's name", "XBUGUN4711", QStringLiteral("XBUGUN4711") },
        { "two variables' names", "XKGUNXDEPARTMAN", QStringLiteral("XKGUNXDEPARTMAN") },
        { "UTF-8 letters",
            "\xc3\x87"
            "a\xc4\x9f"
            "r\xc4\xb1"
            "-42",
            QString::fromUtf8("Çağrı-42") },
        { "an 8-bit byte",
            "\xc7"
            "42",
            QString::fromUtf8("Ç42") },
        { "shaped like a month-first date", "12.07.2026", QStringLiteral("12.07.2026") },
    };
    // One card after the other at one reader: no hold between them.
    writeIni("[Ayarlar]\nKisa Sure Bekleme=0\n");
    // The control statement names both XCARDID and XBUGUN, so the card number and today's date are
    // both filled in; the card texts above contain such names and must not be filled again.
    loadReaders({ QStringLiteral("SQL1='SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID "
                                 "AND XBUGUN IS NOT NULL'"),
        QStringLiteral("KAYITDONSUN1=0"), QStringLiteral("MSG1='Kart tanimsiz'") });
    // Each case adds its own card with ids from 101, and exactly one passage for that id is
    // expected.
    int id = 100;
    for (const auto& c : cases) {
        exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (%1, '%2')")
                 .arg(++id)
                 .arg(c.stored));
        bus.clearCalls();
        view.board.clear();
        bus.present(2, c.bytes.toStdString());
        int visits = 0;
        // The second visit stops the scan, after the card presented at reader 2 has been read and
        // handled.
        view.onPendingEvents = [&] {
            if (++visits == 2)
                station.stopScanning();
        };
        station.startScanning();
        EXPECT_EQ(bus.relays().size(), 1u)
            << c.name << ": " << sentStatements.join(u'\n').toStdString();
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC WHERE GIRISKARTID = %1").arg(id)),
            1)
            << c.name;
        exec(QStringLiteral("UPDATE PREADER SET RID = RID")); // nothing; holds end on reload
        station.loadReaders();
    }
}

// A passage whose last write fails is rolled back whole: the turnstile stays closed and no
// row changes, neither the entry's passage row nor the exit's closing, blocking and marks.
TEST_F(PassageTest, APassageWhoseLastWriteFailsChangesNothingAndOpensNothing)
{
    const struct {
        const char* name;
        bool entry;
        const char* trigger;
    } cases[] = {
        { "entry: the card's mark refused", true,
            "CREATE TRIGGER refuse BEFORE UPDATE ON GIRISKART BEGIN SELECT RAISE(ABORT, 'no'); "
            "END" },
        { "exit: the amount-owed posting refused", false,
            "CREATE TRIGGER refuse BEFORE INSERT ON PMUSTERISL WHEN NEW.ENO = 'Oto.' BEGIN "
            "SELECT RAISE(ABORT, 'no'); END" },
    };
    exec(QStringLiteral(
        "INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, '0012345', 1)"));
    exec(QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (5, 12.5)"));
    loadReaders();
    enter("0012345"); // the guest is inside, so the exit has a passage to close
    ASSERT_EQ(bus.relays().size(), 1u);
    for (const auto& c : cases) {
        exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        exec(QString::fromUtf8(c.trigger));
        station.loadReaders();
        bus.clearCalls();
        // One text built from passage ids, ICERIDE and CTARIH, the card marks and times, each
        // BLOKE and each BORC; it must read the same after the failed passage.
        const auto rowsBefore = column(QStringLiteral(
            "SELECT (SELECT group_concat(PTURNIKEGCID||ICERIDE||ifnull(CTARIH,'')) FROM PTURNIKEGC)"
            "||(SELECT group_concat(GIRDI||CIKTI||ifnull(GSAAT,'')||ifnull(CSAAT,'')) FROM "
            "GIRISKART)"
            "||(SELECT group_concat(ifnull(BLOKE,0)) FROM PMUSTERI)"
            "||(SELECT group_concat(BORC) FROM PMUSTERISL)"));
        c.entry ? enter("0012345") : leave("0012345");
        EXPECT_TRUE(bus.relays().empty()) << c.name;
        // The trigger's message 'no' is logged after the usual prefix.
        EXPECT_EQ(view.log.last(), QStringLiteral("Musteri Karti Problemi >> no")) << c.name;
        EXPECT_EQ(column(QStringLiteral(
                      "SELECT (SELECT group_concat(PTURNIKEGCID||ICERIDE||ifnull(CTARIH,'')) FROM "
                      "PTURNIKEGC)||(SELECT group_concat(GIRDI||CIKTI||ifnull(GSAAT,'')||ifnull("
                      "CSAAT,'')) FROM GIRISKART)||(SELECT group_concat(ifnull(BLOKE,0)) FROM "
                      "PMUSTERI)||(SELECT group_concat(BORC) FROM PMUSTERISL)")),
            rowsBefore)
            << c.name;
    }
}

// No card holds the gates: a control statement that runs past the card handling limit, or a
// write lock held elsewhere, fails the handling in time; nothing is written, nothing opens.
TEST_F(PassageTest, AHandlingPastItsTimeLimitFailsAndOpensNothing)
{
    // 300 ms for a whole handling; the recursive count to 1000000000 runs far longer, so the limit
    // ends it.
    writeIni("[Scanning]\nCard Handling Limit=300\n");
    loadReaders({ QStringLiteral("SQL1='WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                                 "FROM n WHERE i < 1000000000) SELECT max(i) FROM n'") });
    enter("0012345");
    EXPECT_TRUE(bus.relays().empty());
    EXPECT_EQ(view.log.last(),
        QStringLiteral("Musteri Karti Problemi >> ") + Statements::TimeLimitMessage);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PTURNIKEGC")), 0);

    // The exit reader has no control statement; another connection holds the write lock.
    QSqlDatabase other
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
    {
        other.setDatabaseName(connection.databaseFile());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // BEGIN IMMEDIATE takes the write lock on the same file, so the exit cannot write and must
        // fail instead of waiting.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        leave("0012345");
        EXPECT_TRUE(bus.relays().empty());
        EXPECT_TRUE(view.log.last().startsWith(QStringLiteral("Musteri Karti Problemi >> ")))
            << view.log.last().toStdString();
        lock.exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    // The handle is dropped before removeDatabase, which Qt expects once no QSqlDatabase still
    // refers to the connection.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    // CIKTI still 0: the blocked exit marked nothing.
    EXPECT_EQ(
        column(QStringLiteral("SELECT CIKTI FROM GIRISKART")), QStringList { QStringLiteral("0") });
}

TEST_F(PassageTest, ReadingLogLimits)
{
    const struct {
        bool entry;
        int before;
        int after;
    } cases[] = { { true, 101, 1 }, { true, 100, 101 }, { false, 16, 1 }, { false, 15, 16 } };
    loadReaders();
    for (const auto& c : cases) {
        view.log.clear();
        for (int i = 0; i < c.before; ++i)
            view.log << QStringLiteral("line");
        c.entry ? enter("0012345") : leave("0012345");
        EXPECT_EQ(view.log.size(), c.after) << c.before;
        EXPECT_EQ(view.log.last(),
            QStringLiteral("Okuma >> ReaderId : %1 CardId :0012345").arg(c.entry ? 2 : 5));
    }
}

}

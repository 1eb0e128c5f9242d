/*
 * Checks how variable names in a template are replaced by values, and how the engine fills control
 * statements and refusal messages from a card read. fillTemplate and fillTemplates are driven by
 * case tables. The ControlSqlTest fixture writes a settings file, adds readers and reloads them
 * through station.loadReaders. It then compares the statements recorded in sentStatements, so a
 * reader must be added before load() and sentStatements cleared before the call being checked.
 * Judging is tested alone through firstRefusal and also through handleCard, which in addition
 * updates the board, the log, the panel state and the reader's hold count.
 */
#include "enginefixture.h"

#include <statementtexts.h>

#include <gtest/gtest.h>

namespace {

TEST(fillTemplate, WidthsAndReplacement)
{
    // Each case fills one variable. When the two characters after the first occurrence read as a
    // nonzero number, they are removed after every occurrence and the value is cut to that width.
    // A negative width puts in nothing, and $ marks hexadecimal, so $A keeps ten characters. Thus
    // XCARDID04 keeps four characters of '123' and loses the closing quote.
    const struct {
        const char* text;
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        { "KARTNO = XCARDID", "XCARDID", "'123'", "KARTNO = '123'" },
        { "KARTNO = XCARDID04", "XCARDID", "'123'", "KARTNO = '123" },
        { "XADSOYAD20 Hosgeldiniz", "XADSOYAD", "", " Hosgeldiniz" },
        { "Saat XQSAAT08", "XQSAAT", "09:15", "Saat 09:15" }, // not filled up to the width
        { "XBUSAAT06'", "XBUSAAT", "'14:05:09'", "'14:05'" },
        { "(XQSAAT) ", "XQSAAT", "09:15", "(09:15) " }, // ") " is no number: nothing dropped
        { "XQSAAT a", "XQSAAT", "09:15", "09:15 a" },
        { "XADSOYAD10 ve XADSOYAD!!", "XADSOYAD", "Ayse Yilmaz Kaya", "Ayse Yilma ve Ayse Yilma" },
        { "XA00b", "XA", "v", "v00b" }, // 00 is no width
        { "XA-1b", "XA", "v", "b" }, // a negative width puts in nothing
        { "XA$Ab", "XA", "0123456789ABCDEF", "0123456789b" }, // hexadecimal width
        { "XA 5b", "XA", "0123456789", "01234b" }, // a leading blank is read over
        { "XA5", "XA", "0123456789", "01234" }, // one character left
        { "no variable", "XA", "v", "no variable" },
        { "A=XCARDID B=XCARDID", "XCARDID", "'XCARDID'", "A='XCARDID' B='XCARDID'" }, // ends
    };
    // The template is streamed into a failing check so the row that failed can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(fillTemplate(QString::fromUtf8(c.text), QString::fromUtf8(c.name),
                      QString::fromUtf8(c.value)),
            QString::fromUtf8(c.expected))
            << c.text;
    }
}

// Variables are filled in one pass: a value put in is never searched for a later variable.
TEST(fillTemplates, ValuesAreNeverFilledAgain)
{
    // The value for XCARDID holds the name XBUGUN followed by more text, so any search over
    // inserted text would change the results below.
    const QList<std::pair<QString, QString>> variables {
        { QStringLiteral("XCARDID"), QStringLiteral("'XBUGUN7'") },
        { QStringLiteral("XBUGUN"), QStringLiteral("'12.07.2026'") },
        { QStringLiteral("XKGUN"), QStringLiteral("1") },
    };
    // In the second case, the width 06 read at the first XBUGUN also cuts the later XBUGUN to
    // '12.07, while the value put in for XCARDID between them keeps its XBUGUN.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        { "K = XCARDID AND D = XBUGUN", "K = 'XBUGUN7' AND D = '12.07.2026'" },
        { "XBUGUN06 XCARDID XBUGUN", "'12.07 'XBUGUN7' '12.07" }, // the width of the first
        { "XCARDID05|XCARDID", "'XBUG|'XBUG" },
        { "XKGUNXBUGUN", "1'12.07.2026'" }, // as one after the other: the date first
        { "nothing to fill", "nothing to fill" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            fillTemplates(QString::fromUtf8(c.text), variables), QString::fromUtf8(c.expected))
            << c.text;
}

// The fixture sets the long wait to 30, which is the hold count a refused reader gets in the tests
// below, and keeps the program date off unless a test turns it on.
class ControlSqlTest : public EngineFixture {
protected:
    void SetUp() override
    {
        writeIni("[Ayarlar]\nUzun Sure Bekleme=30\n");
        values.atConnect.useProgramDate = false;
    }
    // Readers added with addReader take effect only once this reload has run.
    void load() { station.loadReaders(); }
};

TEST_F(ControlSqlTest, VariablesAreFilledInTheirOrder)
{
    // The reader's department is 10, which is why XDEPARTMAN fills as '10' below.
    addReader(4, QStringLiteral("10"), QStringLiteral("G"));
    load();
    CardRead read = readAt(0, QStringLiteral("12345"));
    // Statements sent while loading and reading are dropped, so only the control statement is
    // compared.
    sentStatements.clear();
    station.judge().runControlStatement(
        QStringLiteral("SELECT XCARDID AS C, XBUGUN AS D, XBUSAAT AS T, XKGUN AS "
                       "W, XDEPARTMAN AS P, XUYETIP AS U"),
        read);
    // Exactly one statement is sent, with all six variables replaced in the one text. Each value
    // is quoted as a literal except XKGUN, which goes in as a bare number.
    ASSERT_EQ(sentStatements.size(), 1);
    EXPECT_EQ(sentStatements[0],
        QStringLiteral(
            "SELECT '12345' AS C, '12.07.2026' AS D, '14:05:09' AS T, 1 AS W, '10' AS P, '' AS U"));

    // Sunday is 7; the program date replaces today's date only in XBUGUN.
    clock = QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0));
    values.atConnect.useProgramDate = true;
    // This is the row the date query reads. Its 2026-12-01 comes out as '12.01.2026'.
    exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-12-01')"));
    sentStatements.clear();
    // The read carries its own time, so it is moved to the new clock for XKGUN to see the Sunday.
    read.time = clock;
    station.judge().runControlStatement(QStringLiteral("SELECT XKGUN AS W, XBUGUN AS D"), read);
    // The MAX(TARIH) query is sent before the filled statement, so the program date is fetched
    // before the template is filled.
    EXPECT_EQ(sentStatements,
        (QStringList { QStringLiteral("SELECT MAX(TARIH) AS TARIH FROM PTARIH"),
            QStringLiteral("SELECT 7 AS W, '12.01.2026' AS D") }));
}

TEST_F(ControlSqlTest, QuotesInValuesStayInsideTheirLiterals)
{
    // The department holds a quote. The check at the end uses it to show that XDEPARTMAN is quoted
    // the same way as the card.
    addReader(4, QStringLiteral("1''0"), QStringLiteral("G"));
    load();
    // Two cards, A and B. A card value that escaped its literal could match or remove them.
    exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (1, 'A'), (2, 'B')"));
    for (const QByteArray& card :
        { QByteArray("1' OR '1'='1"), QByteArray("'; DELETE FROM GIRISKART; --") }) {
        const CardRead read = readAt(0, QString::fromLatin1(card));
        // Taken as one literal, neither card text equals A or B, so the lookup returns no row.
        EXPECT_TRUE(station.judge()
                        .runControlStatement(
                            QStringLiteral("SELECT 1 FROM GIRISKART WHERE KARTNO = XCARDID"), read)
                        .isEmpty())
            << card.constData();
        // Comparing the filled literal with the card written with its quotes doubled returns a
        // row, so the value reaches the database unchanged.
        EXPECT_FALSE(station.judge()
                         .runControlStatement(QStringLiteral("SELECT 1 WHERE XCARDID = '%1'")
                                                  .arg(QString::fromLatin1(card).replace(
                                                      u'\'', QStringLiteral("''"))),
                             read)
                         .isEmpty());
    }
    // XDEPARTMAN, filled from the reader's department, compares equal to the literal '1''0' and
    // gives a row.
    EXPECT_FALSE(station.judge()
                     .runControlStatement(
                         QStringLiteral("SELECT 1 WHERE XDEPARTMAN = '1''0'"), readAt(0, QString()))
                     .isEmpty());
    // Both rows are still there after all the statements ran.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GIRISKART")), 2);
}

// One row of the refusal table: the two statements a reader runs, each with its KAYITDONSUN value,
// and the number of the statement expected to refuse.
struct SenseCase {
    const char* name;
    const char* sql1;
    // This is the KAYITDONSUN1 value. The cases expect 0 to refuse on an empty result and 1 to
    // refuse on a returned row.
    int kayit1;
    const char* sql2;
    int kayit2;
    int refusedBy; // 0 = allowed
};

TEST_F(ControlSqlTest, FirstRefusingStatementDecides)
{
    // In the last case statement 2 is not valid SQL, so that case passes only if evaluation stops
    // at statement 1.
    const SenseCase cases[] = {
        { "no statements", "", 0, "", 0, 0 },
        { "blank statements are skipped", "  \t\r\n", 1, " ", 0, 0 },
        { "empty result with the flag clear refuses", "SELECT 1 WHERE 0", 0, "", 0, 1 },
        { "a row with the flag clear allows", "SELECT 1", 0, "", 0, 0 },
        { "a row with the flag set refuses", "SELECT 1", 1, "", 0, 1 },
        { "statement 2 refuses after 1 passes", "SELECT 1", 0, "SELECT 1", 1, 2 },
        { "statement 1 refuses, 2 is not run", "SELECT 1 WHERE 0", 0,
            "SELECT nonsense FROM nowhere", 0, 1 },
    };
    for (const auto& c : cases) {
        // Each case starts from a single reader 3 whose settings hold the case's statements and
        // the messages Birinci and Ikinci.
        exec(QStringLiteral("DELETE FROM PREADER"));
        addReader(3, QStringLiteral("10"), QStringLiteral("G"),
            { QStringLiteral("SQL1='%1'").arg(QString::fromUtf8(c.sql1)),
                QStringLiteral("KAYITDONSUN1=%1").arg(c.kayit1),
                QStringLiteral("SQL2='%1'").arg(QString::fromUtf8(c.sql2)),
                QStringLiteral("KAYITDONSUN2=%1").arg(c.kayit2), QStringLiteral("MSG1='Birinci'"),
                QStringLiteral("MSG2='Ikinci'") });
        load();
        view.board.clear();
        view.log.clear();
        sentStatements.clear();
        EXPECT_EQ(
            station.judge().firstRefusal(readAt(0, QStringLiteral("555"))).refusedBy, c.refusedBy)
            << c.name;
        // With both statements blank, nothing reaches the database at all.
        if (QString::fromUtf8(c.sql1).trimmed().isEmpty()
            && QString::fromUtf8(c.sql2).trimmed().isEmpty()) {
            EXPECT_TRUE(sentStatements.isEmpty()) << c.name;
        }
        // The whole handling: a refusal holds the reader for the long wait and paints it red.
        view.board.clear();
        view.log.clear();
        const Verdict verdict = station.handleCard(0, QStringLiteral("555"));
        EXPECT_EQ(verdict, c.refusedBy ? Verdict::Refused : Verdict::Allowed) << c.name;
        // handleCard logs the read before the verdict, so that first line is dropped before
        // comparing.
        view.log.removeFirst(); // the read itself
        if (c.refusedBy == 0) {
            EXPECT_TRUE(view.board.isEmpty()) << c.name;
            EXPECT_EQ(view.state(1), PanelState::Allowed) << c.name;
            // An allowed pass holds the reader for the short wait read at load time.
            EXPECT_EQ(station.readers()[0].holdVisits, values.atLoad.shortWait) << c.name;
        } else {
            const QString message
                = c.refusedBy == 1 ? QStringLiteral("Birinci") : QStringLiteral("Ikinci");
            EXPECT_EQ(view.board, QStringList { QStringLiteral("3 : ") + message }) << c.name;
            EXPECT_EQ(view.log, QStringList { message }) << c.name;
            EXPECT_EQ(view.state(1), PanelState::Refused) << c.name;
            // 30 comes from the Uzun Sure Bekleme line written in SetUp.
            EXPECT_EQ(station.readers()[0].holdVisits, 30) << c.name;
        }
    }
}

TEST_F(ControlSqlTest, MessageVariables)
{
    // Each template is filled from the refusing statement's result. The SQL doubles its quotes
    // because it goes inside the SQL1='...' setting literal.
    const struct {
        const char* name;
        const char* sql;
        int kayit;
        const char* msg;
        const char* shown;
    } cases[] = {
        { "SAAT of the refusing row", "SELECT ''09:15'' AS SAAT", 1, "Giris saati XQSAAT",
            "Giris saati 09:15" },
        { "saat in lower case counts", "SELECT ''10:30'' AS saat", 1, "Saat XQSAAT05!",
            "Saat 10:30!" },
        { "no SAAT column: the name stays", "SELECT 1 AS X", 1, "Saat XQSAAT", "Saat XQSAAT" },
        { "SAAT column but no row: empty", "SELECT ''1'' AS SAAT WHERE 0", 0, "Saat XQSAAT.",
            "Saat ." },
        { "the name and its width disappear", "SELECT 1", 1, "XADSOYAD20 Gecemezsiniz",
            " Gecemezsiniz" },
        { "empty template", "SELECT 1", 1, "", "" },
    };
    for (const auto& c : cases) {
        exec(QStringLiteral("DELETE FROM PREADER"));
        // The reader is 6, so the board line starts with "6 : ".
        addReader(6, QStringLiteral("10"), QStringLiteral("C"),
            { QStringLiteral("SQL1='%1'").arg(QString::fromUtf8(c.sql)),
                QStringLiteral("KAYITDONSUN1=%1").arg(c.kayit),
                QStringLiteral("MSG1='%1'").arg(QString::fromUtf8(c.msg)) });
        load();
        view.board.clear();
        view.log.clear();
        const Judgement judgement = station.judge().firstRefusal(readAt(0, QStringLiteral("1")));
        // Every case is built to refuse at statement 1, either with a row and KAYITDONSUN 1 or
        // with an empty result and 0.
        ASSERT_EQ(judgement.refusedBy, 1) << c.name;
        EXPECT_EQ(judgement.message, QString::fromUtf8(c.shown)) << c.name;
        // The whole handling shows it on the board and in the log.
        station.handleCard(0, QStringLiteral("1"));
        EXPECT_EQ(view.board, QStringList { QStringLiteral("6 : ") + QString::fromUtf8(c.shown) })
            << c.name;
        // mid(1) skips the log line of the read itself.
        EXPECT_EQ(view.log.mid(1), QStringList { QString::fromUtf8(c.shown) }) << c.name;
    }
}

}

/*
 * Tests how the station loads its reader table. loadReaders first applies the ini settings, then
 * reads PREADER sorted by RID and keeps at most twelve rows. It links the kept rows into a ring
 * through each slot's next index, paints the twelve panels, and reads each loaded reader once on
 * the bus. Every test works on the fixture's station, bus, view, values and sentStatements, so
 * each one sees both the table contents and the side effects of a load.
 */
#include "enginefixture.h"

#include <stationerror.h>

#include <gtest/gtest.h>

namespace {

using ReaderTableTest = EngineFixture;

TEST_F(ReaderTableTest, RowsFormARingInRidOrderAndPaintTheirPanels)
{
    addReader(7, QStringLiteral("10"), QStringLiteral("G"));
    addReader(3, QStringLiteral("10"), QStringLiteral("C"));
    addReader(12, QStringLiteral("20"), QString());
    bus.setOffline(12);
    station.loadReaders();

    ASSERT_EQ(station.readers().size(), 3);
    EXPECT_EQ(station.readers()[0].readerId, 3);
    EXPECT_EQ(station.readers()[1].readerId, 7);
    EXPECT_EQ(station.readers()[2].readerId, 12);
    EXPECT_EQ(station.readers()[0].next, 1);
    EXPECT_EQ(station.readers()[1].next, 2);
    EXPECT_EQ(station.readers()[2].next, 0);
    EXPECT_EQ(view.captions[0], QStringLiteral("3"));
    EXPECT_EQ(view.captions[1], QStringLiteral("7"));
    EXPECT_EQ(view.captions[2], QStringLiteral("12"));
    EXPECT_EQ(view.state(1), PanelState::Answering);
    EXPECT_EQ(view.state(3), PanelState::OffTheBus);
    for (int k = 4; k <= 12; ++k) {
        EXPECT_EQ(view.state(k), PanelState::NotInstalled) << k;
        EXPECT_EQ(view.captions[k - 1], QStringLiteral("???")) << k;
    }
    // The probe reads each reader once and judges nothing, even a card waiting there.
    EXPECT_EQ(bus.reads(), (std::vector<int32_t> { 3, 7, 12 }));
    // The probe deletes no card, so a card shown before the load still waits to be judged by the
    // scan.
    EXPECT_TRUE(bus.deletes().empty());
    EXPECT_TRUE(sentStatements.contains(QStringLiteral("SELECT * FROM PREADER ORDER BY RID")));
}

// The short wait "abc" is not a number and falls back to 10, the missing medium wait is filled in
// as 20, and the long wait -5 is clamped to 0.
TEST_F(ReaderTableTest, SettingsAreReadInOrderWithTheirRules)
{
    writeIni(
        "[Ayarlar]\nKisa Sure Bekleme=abc\nUzun Sure Bekleme=-5\n[Database]\nSQL Server=yes\n");
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    EXPECT_FALSE(values.atLoad.usesSqlServer); // only exactly "1" is set
    EXPECT_EQ(values.atLoad.shortWait, 10);
    EXPECT_EQ(values.atLoad.mediumWait, 20);
    EXPECT_EQ(values.atLoad.longWait, 0); // a negative hold counts as none
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("Kisa Sure Bekleme=abc")); // garbage stays in the file
    // The missing medium wait key is written after the keys already in the section, so Kisa stays
    // before Orta in the file.
    EXPECT_LT(ini.indexOf("Kisa Sure Bekleme"), ini.indexOf("Orta Sure Bekleme=20"));
}

// Each CRLF pair folds to one '#' and the result is then cut to 175 characters. In the last case
// 35 + 10 + 135 = 180 characters fold to 35 + 5 + 135 = 175, so every z survives. If the cut came
// before the fold, five z's would be lost and only 170 characters would remain.
TEST_F(ReaderTableTest, MessagesAreFoldedAndCut)
{
    const struct {
        QString stored;
        QString loaded;
    } cases[] = {
        { QStringLiteral("A\r\nB"), QStringLiteral("A#B") },
        { QStringLiteral("A\r\n\r\nB"), QStringLiteral("A##B") },
        { QStringLiteral("A\rB\nC"), QStringLiteral("A\rB\nC") }, // only the pair folds
        { QString(200, u'x'), QString(175, u'x') },
        { QString(35, u'y') + QStringLiteral("\r\n").repeated(5) + QString(135, u'z'),
            QString(35, u'y') + QStringLiteral("#####")
                + QString(135, u'z') }, // 180 stored, 175 folded
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldMessage(c.stored), c.loaded) << c.stored.toStdString();

    // The suffix in MSG3 is 1-based while the controls array is 0-based, so the message lands in
    // controls[2].
    addReader(
        1, QStringLiteral("10"), QStringLiteral("G"), { QStringLiteral("MSG3='Kart\r\nyok'") });
    station.loadReaders();
    EXPECT_EQ(station.readers()[0].controls[2].message, QStringLiteral("Kart#yok"));
}

// The first row leaves most columns out and sets KAYITDONSUN1 to NULL and CKONTROL to 2, and every
// such value loads as empty or false. The second row sets each flag to 1, one per control index:
// KAYITDONSUN maps to refuseOnRow, CIKSIN to letThrough, NOTET to takeNote and NOTACIK to
// noteText.
TEST_F(ReaderTableTest, NullColumnsLoadAsZeroEmptyOrFalse)
{
    exec(QStringLiteral("INSERT INTO PREADER (RID, CKONTROL, KAYITDONSUN1, SQL1) VALUES (0, 2, "
                        "NULL, 'SELECT 1')"));
    exec(QStringLiteral("INSERT INTO PREADER (RID, CKONTROL, KAYITDONSUN1, CIKSIN2, NOTET3, "
                        "NOTACIK4) VALUES (5, 1, 1, 1, 1, 'n')"));
    station.loadReaders();
    ASSERT_EQ(station.readers().size(), 2);
    const ReaderSlot& empty = station.readers()[0];
    EXPECT_EQ(empty.readerId, 0);
    EXPECT_EQ(empty.departmentCode, QString());
    EXPECT_FALSE(empty.exitCheck); // only exactly 1
    EXPECT_FALSE(empty.controls[0].refuseOnRow);
    EXPECT_EQ(empty.controls[0].sql, QStringLiteral("SELECT 1"));
    const ReaderSlot& full = station.readers()[1];
    EXPECT_TRUE(full.exitCheck);
    EXPECT_TRUE(full.controls[0].refuseOnRow);
    EXPECT_TRUE(full.controls[1].letThrough);
    EXPECT_TRUE(full.controls[2].takeNote);
    EXPECT_EQ(full.controls[3].noteText, QStringLiteral("n"));
}

// A row whose RID is no reader number must never become some other reader: a NULL RID used to
// load as reader 0 with no controls (its cards let through), 4294967299 as reader 3, and 4.7
// as reader 5.
TEST_F(ReaderTableTest, RowsWithoutAUsableReaderNumberAreSkippedAndNamed)
{
    // The accepted rows are 3, 255 and 2.0. A RID must be a whole number from 0 to 255, and the
    // text '5.5' is rejected just as the numeric 4.7 is.
    exec(QStringLiteral("INSERT INTO PREADER (ID, RID, DEPKODU, GC) VALUES (1, NULL, '10', 'G'), "
                        "(2, 4294967299, '10', 'G'), (3, -1, '10', 'G'), (4, 256, '10', 'G'), "
                        "(5, 'abc', '10', 'G'), (6, 3, '10', 'G'), (7, 255, '20', 'C'), "
                        "(8, 4.7, '10', 'G'), (9, '5.5', '10', 'G'), (10, 2.0, '10', 'G')"));
    station.loadReaders();
    // 2.0 is a whole number: reader 2.
    ASSERT_EQ(station.readers().size(), 3);
    EXPECT_EQ(station.readers()[0].readerId, 2);
    EXPECT_EQ(station.readers()[1].readerId, 3);
    EXPECT_EQ(station.readers()[2].readerId, 255);
    EXPECT_EQ(station.readers()[2].next, 0);
    // Only three readers load, so panel 4 stays NotInstalled.
    EXPECT_EQ(view.state(4), PanelState::NotInstalled);
    EXPECT_EQ(bus.reads(), (std::vector<int32_t> { 2, 3, 255 }));
    const QString log = view.log.join(u'\n');
    for (const char* named : { "(ID 1): RID \"NULL\"", "(ID 2): RID \"4294967299\"",
             "(ID 3): RID \"-1\"", "(ID 4): RID \"256\"", "(ID 5): RID \"abc\"",
             "(ID 8): RID \"4.7\"", "(ID 9): RID \"5.5\"" })
        EXPECT_TRUE(log.contains(QString::fromUtf8(named))) << named << "\n" << log.toStdString();
    // Each rejected row writes exactly one line, naming its ID and the RID text in quotes.
    // Accepted rows write nothing.
    EXPECT_EQ(view.log.size(), 7);
}

// handleCard on slot 0 lets card 1 through and starts a hold. A reload that keeps reader 1 at
// index 0 keeps that slot's hold. Reader 2's panel is marked NotInstalled, but its caption is not
// rewritten.
TEST_F(ReaderTableTest, ReloadShrinksAndGrowsTheTable)
{
    for (int rid : { 1, 2, 3 })
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    station.handleCard(0, QStringLiteral("1")); // let through: the reader is held
    ASSERT_GT(station.readers()[0].holdVisits, 0);

    exec(QStringLiteral("DELETE FROM PREADER WHERE RID > 1"));
    station.loadReaders();
    ASSERT_EQ(station.readers().size(), 1);
    EXPECT_EQ(station.readers()[0].next, 0); // a ring of one
    EXPECT_GT(station.readers()[0].holdVisits, 0); // it kept its slot, and so its hold
    EXPECT_EQ(view.state(2), PanelState::NotInstalled);
    EXPECT_EQ(view.captions[1], QStringLiteral("2")); // captions are left as they were

    addReader(9, QStringLiteral("20"), QStringLiteral("C"), { QStringLiteral("SQL2='SELECT 2'") });
    addReader(8, QStringLiteral("20"), QStringLiteral("C"));
    station.loadReaders();
    ASSERT_EQ(station.readers().size(), 3);
    EXPECT_EQ(station.readers()[2].readerId, 9);
    EXPECT_EQ(station.readers()[2].controls[1].sql, QStringLiteral("SELECT 2"));
    // Readers 9 and 8 sort after reader 1, so reader 8 takes index 1. It has no SQL2 row value and
    // loads none.
    EXPECT_EQ(station.readers()[1].controls[1].sql, QString());
    EXPECT_EQ(station.readers()[2].next, 0);
}

// Rows after the twelfth are dropped without a slot. The load writes a single log line, and that
// line mentions 14.
TEST_F(ReaderTableTest, MoreThanTwelveRowsLoadTheFirstTwelve)
{
    for (int rid = 1; rid <= 14; ++rid)
        addReader(rid, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    ASSERT_EQ(station.readers().size(), 12);
    EXPECT_EQ(station.readers()[11].readerId, 12);
    EXPECT_EQ(station.readers()[11].next, 0);
    ASSERT_EQ(view.log.size(), 1);
    EXPECT_TRUE(view.log[0].contains(QStringLiteral("14"))) << view.log[0].toStdString();
}

// Settings are read before the query runs. The new short wait of 4 therefore takes effect even
// though the query then fails. The old one-reader table stays as it was and no panel is repainted.
TEST_F(ReaderTableTest, FailedQueryChangesNothingAfterTheSettings)
{
    addReader(1, QStringLiteral("10"), QStringLiteral("G"));
    station.loadReaders();
    writeIni("[Ayarlar]\nKisa Sure Bekleme=4\n");
    exec(QStringLiteral("ALTER TABLE PREADER RENAME TO PREADER_OLD"));
    view.stateHistory.clear();

    // The database's message is raised once, for the caller to show; nothing else reports it.
    try {
        station.loadReaders();
        ADD_FAILURE() << "no error";
    } catch (const StationError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("PREADER")))
            << error.message().toStdString();
    }
    EXPECT_EQ(values.atLoad.shortWait, 4); // the settings are already in effect
    EXPECT_EQ(station.readers().size(), 1);
    EXPECT_TRUE(view.stateHistory.empty());
}

// The recreated table has no SQL1 column and the slot is filled field by field. Reader 4 therefore
// keeps its RID, department and caption when the lookup of SQL1 throws.
TEST_F(ReaderTableTest, MissingColumnStopsAtTheRowBeingFilled)
{
    exec(QStringLiteral("CREATE TABLE P2 AS SELECT * FROM PREADER"));
    exec(QStringLiteral("DROP TABLE PREADER"));
    exec(QStringLiteral(
        "CREATE TABLE PREADER (ID INTEGER, RID INTEGER, DEPKODU TEXT, GC TEXT, CKONTROL INTEGER)"));
    exec(QStringLiteral("INSERT INTO PREADER (RID, DEPKODU) VALUES (4, '10')"));
    try {
        station.loadReaders();
        FAIL();
    } catch (const StationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("rows: Field 'SQL1' not found"));
    }
    ASSERT_EQ(station.readers().size(), 1);
    EXPECT_EQ(station.readers()[0].readerId, 4); // partly filled
    EXPECT_EQ(station.readers()[0].departmentCode, QStringLiteral("10"));
    EXPECT_EQ(view.captions[0], QStringLiteral("4"));
}

// With no rows there is no ring to scan and every one of the twelve panels is NotInstalled.
TEST_F(ReaderTableTest, EmptyTableLeavesNoRing)
{
    station.loadReaders();
    EXPECT_TRUE(station.readers().isEmpty());
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(view.state(k), PanelState::NotInstalled);
}

}

#include "tempstation.h"

#include <schema.h>
#include <sqlitedialect.h>
#include <stationerror.h>

#include <QLocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(ConnectionString, OleDbTextIsBuiltExactly)
{
    const ConnectionParams params { QStringLiteral("VEDIZEVU"), QStringLiteral("PGZKMM"),
        QStringLiteral("sa"), QStringLiteral("Vqz") };
    EXPECT_EQ(OleDbConnectionString(params),
        QStringLiteral("Provider=SQLOLEDB.1;Password=Vqz;Persist Security Info=True;User ID=sa;"
                       "Initial Catalog=VEDIZEVU;Data Source=PGZKMM;Use Procedure for Prepare=1;"
                       "Auto Translate=True;Packet Size=4096;Use Encryption for Data=False;"
                       "Tag with column collation when possible=False"));
    // Values go in verbatim: a ";" in the password splits the OLE DB text, as it always has.
    const ConnectionParams odd { QStringLiteral("D"), QStringLiteral("S"), QStringLiteral("u"),
        QStringLiteral("a;b") };
    EXPECT_TRUE(OleDbConnectionString(odd).contains(QStringLiteral("Password=a;b;Persist")));
}

TEST(ConnectionString, OdbcValuesAreQuoted)
{
    const ConnectionParams params { QStringLiteral("VEDIZEVU"), QStringLiteral("db.local,1433"),
        QStringLiteral("sa"), QStringLiteral("p;w}d") };
    EXPECT_EQ(OdbcConnectionString(QStringLiteral("FreeTDS"), params),
        QStringLiteral("Driver={FreeTDS};Server=db.local;Port=1433;Database=VEDIZEVU;UID=sa;PWD={p;"
                       "w}}d};TDS_Version=7.4;ClientCharset=UTF-8;"));
    EXPECT_EQ(OdbcConnectionString(QStringLiteral("ODBC Driver 18 for SQL Server"), params),
        QStringLiteral("Driver={ODBC Driver 18 for SQL "
                       "Server};Server=db.local,1433;Database=VEDIZEVU;UID=sa;PWD={p;w}}d};"));
    EXPECT_EQ(OdbcQuote(QStringLiteral(" lead")), QStringLiteral("{ lead}"));
    EXPECT_EQ(OdbcQuote(QStringLiteral("a=b")), QStringLiteral("{a=b}"));
}

TEST(runSql, SelectAtPositionOneToThreeIsAQuery)
{
    const struct {
        const char* statement;
        bool query;
    } cases[] = {
        { "SELECT * FROM PREADER ORDER BY RID", true },
        { "  SELECT * FROM PREADER ORDER BY RID", true },
        { "   SELECT * FROM PREADER ORDER BY RID", false },
        { "select * from PREADER", false },
        { " UPDATE PREADER SET RID=1", false },
        { "INSERT INTO PTARIH SELECT TARIH FROM PTARIH", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Statements::isQuery(QString::fromUtf8(c.statement)), c.query) << c.statement;
}

TEST(runSql, QueriesFillQAndCommandsLeaveItClosed)
{
    TempStation station;
    int busy = 0, idle = 0;
    station.statements.onBusy = [&](bool b) { (b ? busy : idle)++; };
    station.exec(QStringLiteral("INSERT INTO PREADER (RID, DEPKODU) VALUES (3, '10')"));

    station.statements.runSql(QStringLiteral("  SELECT * FROM PREADER ORDER BY RID"));
    ASSERT_TRUE(station.statements.q.isOpen());
    EXPECT_EQ(station.statements.q.recordCount(), 1);
    EXPECT_EQ(station.statements.q.asInteger(QStringLiteral("rid")), 3);
    EXPECT_EQ(station.statements.q.asString(QStringLiteral("DEPKODU")), QStringLiteral("10"));

    // Three blanks, or lower case: executed as a command, q closed.
    station.statements.runSql(QStringLiteral("   SELECT * FROM PREADER"));
    EXPECT_FALSE(station.statements.q.isOpen());
    station.statements.runSql(QStringLiteral("select * from PREADER"));
    EXPECT_FALSE(station.statements.q.isOpen());
    station.statements.runSql(QStringLiteral(" UPDATE PREADER SET DEPKODU='11'"));
    EXPECT_FALSE(station.statements.q.isOpen());
    EXPECT_EQ(station.column(QStringLiteral("SELECT DEPKODU FROM PREADER")),
        QStringList { QStringLiteral("11") });
    EXPECT_EQ(busy, 4);
    EXPECT_EQ(idle, 4);
}

TEST(runSql, FailuresAreReportedOrRaisedAndTheCursorIsRestored)
{
    TempStation station;
    int busy = 0, idle = 0;
    station.statements.onBusy = [&](bool b) { (b ? busy : idle)++; };

    station.statements.runSql(QStringLiteral("SELECT NOPE FROM PREADER"));
    EXPECT_FALSE(station.statements.q.isOpen());
    ASSERT_EQ(station.queryErrors.size(), 1);
    EXPECT_TRUE(station.queryErrors[0].contains(QStringLiteral("NOPE")))
        << station.queryErrors[0].toStdString();
    // Reading a column of the closed q fails with the data layer's error.
    EXPECT_THROW(station.statements.q.asString(QStringLiteral("NOPE")), StationError);

    try {
        station.statements.runSql(QStringLiteral("UPDATE NOTABLE SET X=1"));
        FAIL();
    } catch (const StationError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("NOTABLE")))
            << error.message().toStdString();
    }
    EXPECT_EQ(station.queryErrors.size(), 1);
    EXPECT_EQ(busy, idle);
    EXPECT_EQ(busy, 2);
}

TEST(hasRows, ResultStaysInQRapor)
{
    TempStation station;
    station.exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (57, 'A1')"));
    EXPECT_TRUE(station.statements.hasRows(
        QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = 'A1'")));
    EXPECT_EQ(station.statements.qRapor.asInteger(QStringLiteral("GIRISKARTID")), 57);

    EXPECT_FALSE(station.statements.hasRows(
        QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = 'B'")));
    EXPECT_TRUE(station.statements.qRapor.isOpen());
    EXPECT_TRUE(station.statements.qRapor.isEmpty());

    EXPECT_THROW(
        station.statements.hasRows(QStringLiteral("UPDATE GIRISKART SET GIRDI=1")), StationError);
    EXPECT_THROW(station.statements.hasRows(QStringLiteral("SELEC nonsense")), StationError);
    EXPECT_FALSE(station.statements.qRapor.isOpen());
}

TEST(ResultSet, ColumnValuesReadAsTheSameTextFromEitherEngine)
{
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        { QVariant(), "" },
        { QVariant(QMetaType(QMetaType::QString)), "" },
        { QVariant(qlonglong(57)), "57" },
        { QVariant(int(57)), "57" },
        { QVariant(QStringLiteral("09:15")), "09:15" },
        { QVariant(QTime(9, 15)), "09:15:00" },
        { QVariant(QDate(2026, 12, 7)), "2026-12-07" },
        { QVariant(QDateTime(QDate(2026, 12, 7), QTime(0, 0))), "2026-12-07" },
        { QVariant(QDateTime(QDate(1900, 1, 1), QTime(9, 15))), "09:15:00" },
        { QVariant(QDateTime(QDate(2026, 12, 7), QTime(9, 15, 1))), "2026-12-07 09:15:01" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(sqlDate, BothForms)
{
    EXPECT_EQ(Statements::sqlDate(QDate(2026, 2, 1), true), QStringLiteral("'02.01.2026'"));
    EXPECT_EQ(Statements::sqlDate(QDate(2026, 12, 7), true), QStringLiteral("'12.07.2026'"));
    EXPECT_EQ(Statements::sqlDate(QDate(2026, 2, 1), false),
        QStringLiteral("DATEVALUE('%1')")
            .arg(QLocale::system().toString(QDate(2026, 2, 1), QLocale::ShortFormat)));
}

TEST(sqlFloat, GeneralFormatWithPoint)
{
    const struct {
        double value;
        const char* text;
    } cases[] = { { 100, "100" }, { -12.5, "-12.5" }, { 0.1 + 0.2, "0.3" }, { -0.0, "0" },
        { 1234567.891, "1234567.891" }, { 1e20, "1e+20" } };
    for (const auto& c : cases)
        EXPECT_EQ(Statements::sqlFloat(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(EmbeddedDates, MonthFirstLiteralsCompareByCalendar)
{
    TempStation station;
    station.values.usesSqlServer = true;
    // The empty table: the origin of the day count.
    EXPECT_EQ(station.statements.programDate(), QDate(1899, 12, 30));

    for (const QDate& date : { QDate(2025, 12, 31), QDate(2026, 1, 2), QDate(2025, 2, 10) })
        station.statements.runSql(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES (%1)")
                                      .arg(station.statements.sqlDate(date)));
    EXPECT_EQ(station.statements.programDate(), QDate(2026, 1, 2));
    EXPECT_EQ(station.column(QStringLiteral("SELECT TARIH FROM PTARIH ORDER BY TARIH")),
        (QStringList { QStringLiteral("2025-02-10"), QStringLiteral("2025-12-31"),
            QStringLiteral("2026-01-02") }));
    EXPECT_TRUE(station.statements.hasRows(QStringLiteral(
        "SELECT TARIH FROM PTARIH WHERE TARIH > '12.30.2025' AND TARIH < '01.02.2026'")));
    EXPECT_EQ(station.statements.qRapor.asDate(QStringLiteral("TARIH")), QDate(2025, 12, 31));

    // The other literal form reaches the same dates.
    station.values.usesSqlServer = false;
    EXPECT_TRUE(
        station.statements.hasRows(QStringLiteral("SELECT TARIH FROM PTARIH WHERE TARIH = %1")
                                       .arg(station.statements.sqlDate(QDate(2026, 1, 2)))));

    // A date that escaped translation is refused instead of stored as text that sorts wrong.
    EXPECT_THROW(station.statements.runSql(
                     QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('31/12/2025')")),
        StationError);
}

TEST(EmbeddedDates, DialectTranslation)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        { "WHERE T = '12.07.2026'", "WHERE T = '2026-12-07'" },
        { "VALUES ('02.01.2026','X')", "VALUES ('2026-02-01','X')" },
        { "WHERE K = '13.07.2026'", "WHERE K = '13.07.2026'" }, // no 13th month: not a date
        { "WHERE K = '12.07.20261'", "WHERE K = '12.07.20261'" },
        { "WHERE K = 'it''s 12.07.2026'", "WHERE K = 'it''s 12.07.2026'" },
        { "WHERE T = DATEVALUE('07.12.2026')", "WHERE T = '2026-12-07'" },
        { "WHERE T = DATEVALUE('bad')", "WHERE T = DATEVALUE('bad')" },
        { "WHERE K = 'unterminated", "WHERE K = 'unterminated" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(toSqliteDialect(QString::fromUtf8(c.in), format), QString::fromUtf8(c.out))
            << c.in;
}

TEST(Connection, DataModuleCreateReadsItsTwoSettingsAfterConnecting)
{
    TempStation station;
    station.connection.open();
    EXPECT_EQ(station.values.incomeDeptCode, QStringLiteral("79"));
    EXPECT_TRUE(station.values.useProgramDate);
    EXPECT_TRUE(QFile::exists(station.dir.path() + QStringLiteral("/VEDIZEVU.db")));
    // Keys come into existence in the order they are asked for.
    const QByteArray ini = station.readIni();
    EXPECT_LT(ini.indexOf("Database Name=VEDIZEVU"), ini.indexOf("Numeric Pswd Encrypted=Vqz"));
    EXPECT_LT(
        ini.indexOf("Numeric Pswd Encrypted=Vqz"), ini.indexOf("Sahada Kalan Geliri Dep.Kodu=79"));
    EXPECT_LT(
        ini.indexOf("Sahada Kalan Geliri Dep.Kodu=79"), ini.indexOf("Program Tarihi Kullan=1"));
    EXPECT_TRUE(
        station.connection.ConnectionString.contains(QStringLiteral("Initial Catalog=VEDIZEVU;")));
}

TEST(Connection, FailedConnectNamesTheFileAndSkipsTheSettings)
{
    TempStation station;
    station.writeIni("[SQL Server Params]\nDatabase Name=/nonexistent-folder/station\n");
    try {
        station.connection.open();
        FAIL();
    } catch (const StationError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("/nonexistent-folder/station")))
            << error.message().toStdString();
    }
    EXPECT_EQ(station.values.incomeDeptCode, QString());
    EXPECT_FALSE(station.values.useProgramDate);
    EXPECT_FALSE(station.readIni().contains("Folyo"));
    // A query reports the failure and leaves q closed; a command raises it.
    station.statements.runSql(QStringLiteral("SELECT * FROM PREADER"));
    EXPECT_FALSE(station.statements.q.isOpen());
    EXPECT_EQ(station.queryErrors.size(), 1);
    EXPECT_THROW(station.statements.runSql(QStringLiteral("DELETE FROM PREADER")), StationError);
}

TEST(Connection, AClosedConnectionReopensWithFreshSettings)
{
    TempStation station;
    station.connection.open();
    station.exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));

    // The operator points the station at another database; the next statement after a lost
    // connection reconnects and reads the settings again.
    station.writeIni(station.readIni().replace("Database Name=VEDIZEVU", "Database Name=OTHER"));
    station.connection.disconnect();
    EXPECT_EQ(station.statements.programDate(), QDate(1899, 12, 30));
    EXPECT_TRUE(QFile::exists(station.dir.path() + QStringLiteral("/OTHER.db")));
    EXPECT_TRUE(station.connection.connected());
}

TEST(Schema, CreationKeepsExistingRowsAndIsUsableWithoutTheStation)
{
    TempStation station;
    station.connection.ensureConnected();
    station.exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (1, 'C1')"));
    station.connection.disconnect();
    station.connection.ensureConnected(); // creates nothing twice, loses nothing
    EXPECT_EQ(station.column(QStringLiteral("SELECT KARTNO FROM GIRISKART")),
        QStringList { QStringLiteral("C1") });

    // The view of guests on site: customers of folio types 1 to 3 who still owe something.
    station.exec(QStringLiteral("INSERT INTO PMUSTERI (PMUSTERIID, KARTNO, PFOLYOTURID) VALUES (5, "
                                "'C1', 1), (6, 'C1', 4), (7, 'C2', 2)"));
    station.exec(QStringLiteral("INSERT INTO PMUSTERISL (FOLYONO, BORC) VALUES (5, 10), (5, 2.5), "
                                "(6, 9), (7, 4), (7, -4)"));
    EXPECT_EQ(station.column(QStringLiteral(
                  "SELECT PMUSTERIID || ':' || TBORC FROM VAQ_GUNLUK_SAHADA_KALANLAR")),
        QStringList { QStringLiteral("5:12.5") });

    // Length limits hold in the embedded engine as in the facility's database.
    QSqlQuery query(station.connection.DB());
    EXPECT_FALSE(
        query.exec(QStringLiteral("INSERT INTO PREADER (RID, DEPKODU) VALUES (1, '123456')")));

    // The card lookup and the open-passage search use their indexes.
    const auto plan = [&](const QString& sql) {
        QSqlQuery explain(station.connection.DB());
        EXPECT_TRUE(explain.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
        QString detail;
        while (explain.next())
            detail += explain.value(3).toString() + u' ';
        return detail.toStdString();
    };
    EXPECT_THAT(plan(QStringLiteral("SELECT PUYENO,GIRISKARTID FROM GIRISKART WHERE KARTNO = 'x'")),
        ::testing::HasSubstr("INDEX GIRISKART_KARTNO"));
    EXPECT_THAT(plan(QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE GDEPKODU = '10' AND "
                                    "ICERIDE = 'E' AND GIRISKARTID = 57")),
        ::testing::HasSubstr("INDEX PTURNIKEGC_OPEN"));
    EXPECT_THAT(
        plan(QStringLiteral("SELECT 1 FROM PTURNIKEGC WHERE KARTNO = 'x' AND ICERIDE = 'E'")),
        ::testing::HasSubstr("INDEX PTURNIKEGC_KARTNO"));
    EXPECT_THAT(plan(QStringLiteral(
                    "SELECT PMUSTERIID,TBORC FROM VAQ_GUNLUK_SAHADA_KALANLAR WHERE KARTNO = 'x'")),
        ::testing::HasSubstr("INDEX PMUSTERI_KARTNO"));
}

}

/*
 * Tests of the station's database layer, run against the embedded SQLite engine through
 * TempStation, which supplies a temporary folder and settings file, the connection, the Statements
 * object, the loaded settings and a record of the statements sent. Statements runs every query and
 * command, turns each failure into a StationError and reports start and end to a busy handler;
 * ResultSet holds the rows it returned. Station date literals are built by sqlDate and rewritten
 * by toSqliteDialect into ISO text only where they carry the station's mark. Further tests cover
 * connecting and reconnecting, new-database detection, transactions, deadlines and the sorting of
 * failures into a dead link or a failed statement.
 */
#include "tempstation.h"

#include <schema.h>
#include <sqlitedialect.h>
#include <stationerror.h>

#include <QDeadlineTimer>
#include <QLocale>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// OdbcConnectionString splits "host,port" into Server and Port only for FreeTDS and adds its
// TDS_Version and ClientCharset keys, while other drivers keep "db.local,1433" whole. The password
// "p;w}d" goes in braces with its "}" doubled, as {p;w}}d}, so the ";" cannot end the value.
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
    // Braces are added not only for ";" or "}": a leading space or an "=" also makes OdbcQuote
    // wrap the value.
    EXPECT_EQ(OdbcQuote(QStringLiteral(" lead")), QStringLiteral("{ lead}"));
    EXPECT_EQ(OdbcQuote(QStringLiteral("a=b")), QStringLiteral("{a=b}"));
}

TEST(Statements, QueriesReturnTheirRowsAndCommandsExecute)
{
    TempStation station;
    // The handler is called with true when a statement starts and false when it ends; counting
    // both shows that every start has a matching end.
    int busy = 0, idle = 0;
    station.statements.setBusyHandler([&](bool b) { (b ? busy : idle)++; });
    station.exec(QStringLiteral("INSERT INTO PREADER (RID, DEPKODU) VALUES (3, '10')"));
    station.exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (57, 'A1')"));

    // The leading spaces must not stop the text from being run as a query.
    const ResultSet readers
        = station.statements.query(QStringLiteral("   SELECT * FROM PREADER ORDER BY RID"));
    ASSERT_TRUE(readers.isOpen());
    EXPECT_EQ(readers.recordCount(), 1);
    // The column is asked for as "rid" but defined as RID, so the lookup ignores case.
    EXPECT_EQ(readers.asInteger(QStringLiteral("rid")), 3);
    EXPECT_EQ(readers.asString(QStringLiteral("DEPKODU")), QStringLiteral("10"));
    // An unknown column throws instead of reading as NULL or empty text.
    EXPECT_THROW(readers.asString(QStringLiteral("NOPE")), StationError);

    // No rows: an open, empty result whose columns read as NULL.
    const ResultSet none = station.statements.query(
        QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = 'B'"));
    EXPECT_TRUE(none.isOpen());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.isNull(QStringLiteral("GIRISKARTID")));
    // A lower-case "select" is run as a query as well.
    EXPECT_EQ(station.statements
                  .query(QStringLiteral("select GIRISKARTID from GIRISKART where KARTNO = 'A1'"))
                  .asInteger(QStringLiteral("GIRISKARTID")),
        57);

    // The leading space before UPDATE must not stop the text from being run as a command.
    station.statements.command(QStringLiteral(" UPDATE PREADER SET DEPKODU='11'"));
    EXPECT_EQ(station.column(QStringLiteral("SELECT DEPKODU FROM PREADER")),
        QStringList { QStringLiteral("11") });
    // Each result is held at the client: later statements leave it as it was read.
    EXPECT_EQ(readers.asString(QStringLiteral("DEPKODU")), QStringLiteral("10"));
    // Four calls went through statements (three queries and one command), so the rows put in by
    // station.exec and read back by station.column are not counted here.
    EXPECT_EQ(busy, 4);
    EXPECT_EQ(idle, 4);
}

TEST(Statements, EveryFailureThrowsTheDatabasesMessage)
{
    TempStation station;
    int busy = 0, idle = 0;
    station.statements.setBusyHandler([&](bool b) { (b ? busy : idle)++; });

    // Each case pairs a failing call with a piece of text that must appear in the thrown message,
    // so the database's own wording reaches the caller.
    const struct {
        const char* name;
        std::function<void()> run;
        const char* message;
    } cases[] = {
        { "query of a missing column",
            [&] { station.statements.query(QStringLiteral("SELECT NOPE FROM PREADER")); }, "NOPE" },
        { "query that does not parse",
            [&] { station.statements.query(QStringLiteral("SELEC nonsense")); }, "SELEC" },
        { "command that returns no result set, run as a query",
            [&] { station.statements.query(QStringLiteral("UPDATE GIRISKART SET GIRDI=1")); },
            "does not return a result set" },
        { "command on a missing table",
            [&] { station.statements.command(QStringLiteral("UPDATE NOTABLE SET X=1")); },
            "NOTABLE" },
    };
    // A call that returns without throwing is recorded as a failure, and the loop then moves on to
    // the next case.
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const StationError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.message)))
                << c.name << ": " << error.message().toStdString();
        }
    }
    // Failing statements still report both start and end, so a busy indicator driven by the
    // handler is never left on after an error.
    EXPECT_EQ(busy, 4);
    EXPECT_EQ(idle, 4);

    // A result set that was never filled is not read as an empty one.
    const ResultSet unread(QStringLiteral("rows"));
    EXPECT_THROW(unread.asString(QStringLiteral("NOPE")), StationError);
}

// fieldText gives the same text whatever type each engine's driver returns: a null value, typed or
// not, gives empty text; int and qlonglong both give digits.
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
    // A QDateTime at midnight reads as its date alone, one on 1900-01-01 as its time alone, and
    // any other as date and time with seconds; a QTime always shows seconds.
    for (const auto& c : cases)
        EXPECT_EQ(fieldText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(sqlDate, BothForms)
{
    // With true the literal is month-first MM.dd.yyyy in quotes, so 2026-02-01 gives '02.01.2026'
    // and 2026-12-07 gives '12.07.2026'.
    EXPECT_EQ(Statements::sqlDate(QDate(2026, 2, 1), true), QStringLiteral("'02.01.2026'"));
    EXPECT_EQ(Statements::sqlDate(QDate(2026, 12, 7), true), QStringLiteral("'12.07.2026'"));
    // With false the date goes inside DATEVALUE in the system locale's short format, so the
    // expected text depends on the machine running the test.
    EXPECT_EQ(Statements::sqlDate(QDate(2026, 2, 1), false),
        QStringLiteral("DATEVALUE('%1')")
            .arg(QLocale::system().toString(QDate(2026, 2, 1), QLocale::ShortFormat)));
}

TEST(sqlFloat, GeneralFormatWithPoint)
{
    // sqlFloat writes the shortest general form with a point: 0.1 + 0.2 reads 0.3 rather than its
    // full binary digits, -0.0 loses its sign, and 1e20 switches to an exponent.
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
    station.values.atLoad.usesSqlServer = true;
    // The empty table: the origin of the day count.
    EXPECT_EQ(station.statements.programDate(), QDate(1899, 12, 30));

    // The dates go in out of order; the third, 2025-02-10, is the earliest.
    for (const QDate& date : { QDate(2025, 12, 31), QDate(2026, 1, 2), QDate(2025, 2, 10) })
        station.statements.command(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES (%1)")
                                       .arg(station.statements.sqlDate(date)));
    // programDate returns the latest date in PTARIH, 2026-01-02, not the last one inserted.
    EXPECT_EQ(station.statements.programDate(), QDate(2026, 1, 2));
    // The rows hold ISO text, so sorting follows the calendar; stored as sent, '12.31.2025' would
    // sort after '01.02.2026'.
    EXPECT_EQ(station.column(QStringLiteral("SELECT TARIH FROM PTARIH ORDER BY TARIH")),
        (QStringList { QStringLiteral("2025-02-10"), QStringLiteral("2025-12-31"),
            QStringLiteral("2026-01-02") }));
    // Only 2025-12-31 lies strictly between 2025-12-30 and 2026-01-02, so one row comes back.
    const ResultSet between = station.statements.query(
        QStringLiteral("SELECT TARIH FROM PTARIH WHERE TARIH > %1 AND TARIH < %2")
            .arg(station.statements.sqlDate(QDate(2025, 12, 30)),
                station.statements.sqlDate(QDate(2026, 1, 2))));
    EXPECT_EQ(between.recordCount(), 1);
    EXPECT_EQ(between.asDate(QStringLiteral("TARIH")), QDate(2025, 12, 31));
    // What is recorded is the station's text, without any trace of the translation.
    EXPECT_EQ(station.sentStatements.last(),
        QStringLiteral(
            "SELECT TARIH FROM PTARIH WHERE TARIH > '12.30.2025' AND TARIH < '01.02.2026'"));

    // The other literal form reaches the same dates.
    station.values.atLoad.usesSqlServer = false;
    // The DATEVALUE literal for 2026-01-02 must match the row stored from the month-first literal.
    EXPECT_FALSE(station.statements
                     .query(QStringLiteral("SELECT TARIH FROM PTARIH WHERE TARIH = %1")
                                .arg(station.statements.sqlDate(QDate(2026, 1, 2))))
                     .isEmpty());

    // A date that escaped translation is refused instead of stored as text that sorts wrong.
    EXPECT_THROW(station.statements.command(
                     QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('31/12/2025')")),
        StationError);
}

TEST(EmbeddedDates, OnlyTheStationsOwnLiteralsAreTranslated)
{
    // toSqliteDialect rewrites a literal only when the mark follows it, and it removes every mark
    // from the text, whether or not a rewrite happened.
    const QString mark(StationLiteralMark);
    // The locale tells how to read the text inside DATEVALUE; with dd.MM.yy, '07.12.26' is 7
    // December 2026.
    const QLocale locale(QStringLiteral("de_DE")); // dd.MM.yy
    const struct {
        QString in;
        const char* out;
    } cases[] = {
        { "WHERE T = '12.07.2026'" + mark, "WHERE T = '2026-12-07'" },
        { "VALUES ('02.01.2026'" + mark + ",'X')", "VALUES ('2026-02-01','X')" },
        { "WHERE T = DATEVALUE('07.12.26')" + mark, "WHERE T = '2026-12-07'" },
        // Values shaped like dates but put in by the station (card numbers) stay as they are.
        { "WHERE K = '12.07.2026'", "WHERE K = '12.07.2026'" },
        { "WHERE K = DATEVALUE('07.12.26')", "WHERE K = DATEVALUE('07.12.26')" },
        { "WHERE K = '12.07.2026' AND T = '12.07.2026'" + mark,
            "WHERE K = '12.07.2026' AND T = '2026-12-07'" },
        // A marked text that is not a date, or a literal cut to a width, loses only the mark.
        { "WHERE T = '13.07.2026'" + mark, "WHERE T = '13.07.2026'" },
        { "WHERE T = DATEVALUE('bad')" + mark, "WHERE T = DATEVALUE('bad')" },
        { "WHERE T = '12.07.20" + mark, "WHERE T = '12.07.20" },
        { mark + "WHERE" + mark + mark, "WHERE" },
    };
    // In the case with two equal literals only the marked second one changes, so the rewrite
    // follows the mark, not the text.
    for (const auto& c : cases)
        EXPECT_EQ(toSqliteDialect(c.in, locale), QString::fromUtf8(c.out)) << c.out;
}

TEST(EmbeddedDates, CardsShapedLikeDatesAreLookedUpAsTheyAre)
{
    TempStation station;
    // With this flag, sqlDate for 2026-12-07 gives '12.07.2026', exactly the first card number, so
    // a card and a date of the same text share one statement.
    station.values.atLoad.usesSqlServer = true;
    station.connection.ensureConnected();
    // The cards take the shapes of both date forms, month-first and short, including one
    // (12.31.1999) that is a valid month-first date.
    const char* cards[] = { "12.07.2026", "01.02.2026", "12.31.1999", "1/2/26", "07.12.26" };
    int id = 1;
    for (const char* card : cards) {
        // Written by the facility's own software, as the card reads.
        station.exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (%1, '%2')")
                         .arg(id++)
                         .arg(QLatin1String(card)));
        const QString lookup
            = QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = '%1' AND %2 = %2")
                  .arg(QLatin1String(card), station.statements.sqlDate(QDate(2026, 12, 7)));
        // The card literal has no mark, so it reaches SQLite unchanged and still matches the
        // stored KARTNO.
        EXPECT_FALSE(station.statements.query(lookup).isEmpty()) << card;
        // The recorded statement keeps the month-first date literal and shows no mark, although
        // the rewritten one was run.
        EXPECT_EQ(station.sentStatements.last(),
            QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = '%1' AND "
                           "'12.07.2026' = '12.07.2026'")
                .arg(QLatin1String(card)));
    }
}

TEST(EmbeddedDates, ShortDatesKeepTheirCenturyInEveryLocale)
{
    // The dates sit on both sides of a century change and include a leap day, so a two-digit year
    // must come back in the right century: 12/31/99 as 1999, 12/31/49 as 2049.
    const QDate dates[] = { QDate(1999, 12, 31), QDate(2000, 1, 1), QDate(2000, 2, 29),
        QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2049, 12, 31) };
    // C: d MMM yyyy; en_US: M/d/yy; de_DE: dd.MM.yy; tr_TR: d.MM.yyyy; ja_JP: yyyy/MM/dd.
    for (const char* name : { "C", "en_US", "de_DE", "tr_TR", "ja_JP" }) {
        const QLocale locale(QString::fromLatin1(name));
        for (const QDate& date : dates) {
            // The three-argument sqlDate takes the locale explicitly and returns no mark, so the
            // test adds it with markStationLiteral before translating.
            const QString literal = Statements::sqlDate(date, false, locale);
            EXPECT_EQ(toSqliteDialect(markStationLiteral(literal), locale),
                u'\'' + date.toString(Qt::ISODate) + u'\'')
                << name << " " << literal.toStdString();
        }
    }
}

TEST(EmbeddedDates, DateValueLiteralsGoInAndComeBackAsTheSameDate)
{
    TempStation station;
    station.values.atLoad.usesSqlServer = false;
    // After each insert programDate must return the date just written, since it is the latest so
    // far; 2026-01-01 only wins if it was stored as that date.
    for (const QDate& date : { QDate(2025, 12, 31), QDate(2026, 1, 1) }) {
        station.statements.command(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES (%1)")
                                       .arg(station.statements.sqlDate(date)));
        EXPECT_EQ(station.statements.programDate(), date);
    }
}

TEST(Connection, DataModuleCreateReadsItsTwoSettingsAfterConnecting)
{
    TempStation station;
    // Opening a fresh station creates its database and then reads the two settings kept in
    // atConnect.
    station.connection.open();
    // Neither value was written by the test, so "79" and true come from defaults that open writes
    // into the settings file.
    EXPECT_EQ(station.values.atConnect.incomeDeptCode, QStringLiteral("79"));
    EXPECT_TRUE(station.values.atConnect.useProgramDate);
    // The file is named after the default Database Name, VEDIZEVU, plus ".db", inside the
    // station's folder.
    EXPECT_TRUE(QFile::exists(station.dir.path() + QStringLiteral("/VEDIZEVU.db")));
    // Keys come into existence in the order they are asked for.
    const QByteArray ini = station.readIni();
    // These checks compare positions in the file, so they hold only if each key is written when
    // first read.
    EXPECT_LT(ini.indexOf("Database Name=VEDIZEVU"), ini.indexOf("Numeric Pswd Encrypted=Vqz"));
    EXPECT_LT(
        ini.indexOf("Numeric Pswd Encrypted=Vqz"), ini.indexOf("Sahada Kalan Geliri Dep.Kodu=79"));
    EXPECT_LT(
        ini.indexOf("Sahada Kalan Geliri Dep.Kodu=79"), ini.indexOf("Program Tarihi Kullan=1"));
}

TEST(Connection, FailedConnectNamesTheFileAndSkipsTheSettings)
{
    TempStation station;
    // The folder does not exist, so the connect fails before any table or setting is touched.
    station.writeIni("[SQL Server Params]\nDatabase Name=/nonexistent-folder/station\n");
    try {
        station.connection.open();
        FAIL();
    } catch (const StationError& error) {
        // The message must name the path the station tried to open.
        EXPECT_TRUE(error.message().contains(QStringLiteral("/nonexistent-folder/station")))
            << error.message().toStdString();
    }
    // The settings read after connecting keep their empty defaults, and no "Folyo" key is written
    // to the settings file.
    EXPECT_EQ(station.values.atConnect.incomeDeptCode, QString());
    EXPECT_FALSE(station.values.atConnect.useProgramDate);
    EXPECT_FALSE(station.readIni().contains("Folyo"));
    // A query and a command both raise the failure.
    EXPECT_THROW(station.statements.query(QStringLiteral("SELECT * FROM PREADER")), StationError);
    // Each statement tries to connect again and fails the same way, so neither a query nor a
    // command silently does nothing.
    EXPECT_THROW(station.statements.command(QStringLiteral("DELETE FROM PREADER")), StationError);
}

TEST(Connection, AClosedConnectionReopensWithFreshSettings)
{
    TempStation station;
    station.connection.open();
    // The row goes into VEDIZEVU, so it must not be seen once the station points elsewhere.
    station.exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));

    // The operator points the station at another database; the next statement after a lost
    // connection reconnects and reads the settings again.
    station.writeIni(station.readIni().replace("Database Name=VEDIZEVU", "Database Name=OTHER"));
    // Only a disconnect makes the next statement reread the settings; changing the file alone has
    // no effect on an open connection.
    station.connection.disconnect();
    // OTHER is a new, empty database, so programDate returns the origin, not the 2026-01-01
    // written to VEDIZEVU.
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
    // A six-character DEPKODU is refused; this runs through QSqlQuery directly, so the failure
    // comes from the table's definition itself.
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
    // A KARTNO lookup on the view must reach the customer table through its KARTNO index rather
    // than a full scan.
    EXPECT_THAT(plan(QStringLiteral(
                    "SELECT PMUSTERIID,TBORC FROM VAQ_GUNLUK_SAHADA_KALANLAR WHERE KARTNO = 'x'")),
        ::testing::HasSubstr("INDEX PMUSTERI_KARTNO"));
}

TEST(Connection, ANewDatabaseIsNeverCreatedSilently)
{
    TempStation station;
    QStringList created;
    // The handler gets the full path each time opening a connection creates a database file.
    station.connection.setNewDatabaseHandler([&](const QString& path) { created << path; });
    const QString file = station.dir.path() + QStringLiteral("/VEDIZEVU.db");
    // Left beside the path by an earlier database: SQLite would replay it into the new file.
    {
        QFile orphan(file + QStringLiteral("-wal"));
        ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
        orphan.write(QByteArray(4096, 'x'));
    }

    station.connection.open();
    EXPECT_EQ(created, QStringList { file });
    EXPECT_TRUE(station.connection.createdNewDatabase());
    EXPECT_EQ(station.connection.databaseFile(), file);
    // The leftover log is renamed aside with an ".orphan-" suffix instead of being deleted or
    // replayed into the new file.
    EXPECT_EQ(
        QDir(station.dir.path()).entryList({ QStringLiteral("VEDIZEVU.db-wal.orphan-*") }).size(),
        1);
    // The new database has no log left that could sit beside a file put back in its place.
    EXPECT_EQ(QFileInfo(file + QStringLiteral("-wal")).size(), 0);

    // The same database again: nothing to tell.
    station.exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));
    station.connection.disconnect();
    station.connection.ensureConnected();
    // The file exists and holds a row, so reconnecting calls no handler and createdNewDatabase is
    // false.
    EXPECT_EQ(created.size(), 1);
    EXPECT_FALSE(station.connection.createdNewDatabase());

    // The file moved away (or a settings file that lost "Database Name"): told again.
    station.connection.disconnect();
    // With the file renamed, the next connect creates a new database, and the handler fires a
    // second time.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved")));
    station.connection.ensureConnected();
    EXPECT_EQ(created.size(), 2);
}

TEST(Transactions, AFailedWriteTakesTheEarlierOnesWithIt)
{
    TempStation station;
    // The trigger makes any insert into GIRISKART fail with the text given to RAISE.
    station.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON GIRISKART "
                                "BEGIN SELECT RAISE(ABORT, 'card refused'); END"));
    station.statements.beginTransaction();
    station.statements.command(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));
    try {
        station.statements.command(
            QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (1, 'A')"));
        ADD_FAILURE() << "the trigger did not refuse";
    } catch (const StationError& error) {
        // The thrown message is exactly the trigger's text, with nothing added.
        EXPECT_EQ(error.message(), QStringLiteral("card refused"));
    }
    // The rollback also undoes the PTARIH insert that had succeeded before the failure, leaving a
    // count of 0.
    station.statements.rollback();
    EXPECT_EQ(station.column(QStringLiteral("SELECT COUNT(*) FROM PTARIH")),
        QStringList { QStringLiteral("0") });
    station.statements.rollback(); // nothing open: nothing to do

    station.statements.beginTransaction();
    station.statements.command(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-02')"));
    // Without a failure the commit keeps the row.
    station.statements.commit();
    EXPECT_EQ(station.column(QStringLiteral("SELECT TARIH FROM PTARIH")),
        QStringList { QStringLiteral("2026-01-02") });
}

TEST(Transactions, AFailedCommitLeavesNothingWritten)
{
    TempStation station;
    // A rule checked only at the commit.
    station.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    station.exec(QStringLiteral("CREATE TABLE PARENT (ID INTEGER PRIMARY KEY)"));
    station.exec(QStringLiteral("CREATE TABLE CHILD (ID INTEGER, PARENTID INTEGER REFERENCES "
                                "PARENT(ID) DEFERRABLE INITIALLY DEFERRED)"));
    station.statements.beginTransaction();
    station.statements.command(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));
    station.statements.command(QStringLiteral("INSERT INTO CHILD (ID, PARENTID) VALUES (1, 99)"));
    try {
        // PARENT has no row with ID 99, so the commit throws with SQLite's FOREIGN KEY message.
        station.statements.commit();
        ADD_FAILURE() << "the commit did not fail";
    } catch (const StationError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("FOREIGN KEY")))
            << error.message().toStdString();
    }
    // The PTARIH row from the same transaction is gone as well.
    EXPECT_EQ(station.column(QStringLiteral("SELECT COUNT(*) FROM PTARIH")),
        QStringList { QStringLiteral("0") });
    // The connection is usable, outside any transaction.
    station.statements.command(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-03')"));
    // The insert after the failed commit stays, so the connection left the transaction and
    // returned to autocommit.
    EXPECT_EQ(station.column(QStringLiteral("SELECT COUNT(*) FROM PTARIH")),
        QStringList { QStringLiteral("1") });
}

TEST(Deadline, ALongStatementIsCutOff)
{
    TempStation station;
    station.connection.ensureConnected();
    // The deadline applies to every following statement until it is cleared, not only to the next
    // one.
    station.statements.setDeadline(QDeadlineTimer(200));
    // The recursive count to 100000000000 runs far longer than 200 ms, so only the deadline can
    // stop it.
    const QString endless = QStringLiteral(
        "SELECT COUNT(*) AS N FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
        "FROM c WHERE x < 100000000000) SELECT x FROM c)");
    try {
        station.statements.query(endless);
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const StationError& error) {
        // The cut-off statement reports TimeLimitMessage, not an error from the engine.
        EXPECT_EQ(error.message(), Statements::TimeLimitMessage);
    }
    // A statement after the deadline does not start.
    EXPECT_THROW(station.statements.command(QStringLiteral("DELETE FROM PTARIH")), StationError);
    // Nor does a query; it raises the limit like any other failure.
    try {
        station.statements.query(QStringLiteral("SELECT * FROM PTARIH"));
        ADD_FAILURE() << "the query ran after the deadline";
    } catch (const StationError& error) {
        EXPECT_EQ(error.message(), Statements::TimeLimitMessage);
    }

    // Clearing the deadline is what lets statements run again.
    station.statements.clearDeadline();
    EXPECT_TRUE(station.statements.query(QStringLiteral("SELECT * FROM PTARIH")).isEmpty());
}

TEST(Deadline, AWriteLockHeldElsewhereFailsByTheDeadline)
{
    TempStation station;
    station.connection.ensureConnected();
    QSqlDatabase other
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    {
        other.setDatabaseName(station.connection.databaseFile());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // BEGIN IMMEDIATE takes the write lock on the second connection, so any write from the
        // station must wait.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        station.statements.setDeadline(QDeadlineTimer(300));
        // A plain command and the start of a transaction both need the lock, and each must give up
        // once the deadline is reached.
        for (const auto& write : std::initializer_list<std::function<void()>> {
                 [&] {
                     station.statements.command(
                         QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));
                 },
                 [&] { station.statements.beginTransaction(); } }) {
            try {
                write();
                ADD_FAILURE() << "the write went through a held lock";
            } catch (const StationError& error) {
                // The wait ends with TimeLimitMessage, so a lock held elsewhere reads like any
                // other statement over the time limit.
                EXPECT_EQ(error.message(), Statements::TimeLimitMessage);
            }
            // The deadline has expired by now and would refuse the next try before it started, so
            // a new one is set for each.
            station.statements.setDeadline(QDeadlineTimer(300));
        }
        station.statements.rollback();
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        // With the other connection's lock released, the same insert goes through within the new
        // deadline.
        station.statements.command(
            QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-01')"));
        other.close();
    }
    // The handle is dropped before removeDatabase so that no copy of the "other" connection
    // remains in use when it is removed.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

TEST(LostLink, ErrorShapesAndTheLinkCheckDecide)
{
    using T = QSqlError::ErrorType;
    // Each case gives a failure's shape (Qt error type, native code, SQLSTATE) and the result of a
    // check on the link, and names the kind expected.
    const struct {
        const char* name;
        FailureShape shape;
        Liveness liveness;
        FailureKind kind;
    } cases[] = {
        { "FreeTDS read failed, link dead", { T::StatementError, "20004", "08S01" }, Liveness::Dead,
            FailureKind::LinkDead },
        { "FreeTDS write failed, no answer from the check", { T::StatementError, "20006", "" },
            Liveness::Unknown, FailureKind::LinkDead },
        { "FreeTDS timeout, no answer", { T::StatementError, "20003", "" }, Liveness::Unknown,
            FailureKind::LinkDead },
        { "FreeTDS dead connection", { T::StatementError, "20047", "" }, Liveness::Unknown,
            FailureKind::LinkDead },
        { "Microsoft's driver, connection reset", { T::StatementError, "10054", "" },
            Liveness::Unknown, FailureKind::LinkDead },
        { "Microsoft's driver, reset but the link answers again",
            { T::StatementError, "10054", "08S01" }, Liveness::Alive,
            FailureKind::StatementFailed },
        { "connection error", { T::ConnectionError, "", "" }, Liveness::Unknown,
            FailureKind::LinkDead },
        { "communication link failure", { T::StatementError, "0", "08S01" }, Liveness::Unknown,
            FailureKind::LinkDead },
        { "connection not open", { T::StatementError, "0", "08003" }, Liveness::Unknown,
            FailureKind::LinkDead },
        { "query timeout", { T::StatementError, "0", "HYT00" }, Liveness::Unknown,
            FailureKind::LinkDead },
        { "query timeout on a link that answers", { T::StatementError, "0", "HYT00" },
            Liveness::Alive, FailureKind::StatementFailed },
        { "syntax error", { T::StatementError, "102", "42000" }, Liveness::Unknown,
            FailureKind::StatementFailed },
        { "syntax error on a dead link", { T::StatementError, "102", "42000" }, Liveness::Dead,
            FailureKind::LinkDead },
        { "SQLite3 driver's error on a live link", { T::StatementError, "1", "HY000" },
            Liveness::Alive, FailureKind::StatementFailed },
    };
    // In these cases a Dead check always gives LinkDead, even for a syntax error; an Alive check
    // turns 10054 and HYT00 into StatementFailed; with Unknown the shape decides, so only the
    // syntax error comes out as StatementFailed.
    for (const auto& c : cases)
        EXPECT_EQ(classifyFailure(c.shape, c.liveness), c.kind) << c.name;
}

}

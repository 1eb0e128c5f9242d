#include "tempstation.h"

#include <stationerror.h>

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The ODBC engine, driven for real through unixODBC. The SQLite ODBC driver stands in for SQL
// Server's: it takes the same connection string keys and ignores the server and login.
class OdbcEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            GTEST_SKIP() << "the Qt ODBC driver is not installed";
    }

    // A database file with the station's tables, made by the embedded engine.
    static void prepare(TempStation& embedded, const QString& file)
    {
        embedded.writeIni(
            QStringLiteral("[SQL Server Params]\nDatabase Name=%1\n").arg(file).toUtf8());
        embedded.connection.ensureConnected();
        embedded.exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('2026-01-02')"));
        embedded.exec(
            QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID, KARTNO) VALUES (57, 'A1')"));
        embedded.connection.disconnect();
    }
};

TEST_F(OdbcEngine, RunsStatementsThroughTheOdbcDriver)
{
    TempStation embedded;
    const QString file = embedded.dir.path() + QStringLiteral("/facility.db");
    prepare(embedded, file);

    TempStation station;
    // A ";" or "}" in the password must not split the connection string. (This driver reads
    // its own keys without regard to braces, so the exact quoting is checked on the text.)
    station.writeIni(QStringLiteral(
        "[SQL Server Params]\nDatabase Name=%1\nServer Name=ignored\nLogin Name=sa\n"
        "Numeric Pswd Encrypted=p;w}d\n[Database]\nEngine=SQL Server\nODBC Driver=SQLite3\n")
                         .arg(file)
                         .toUtf8());
    station.connection.open();
    EXPECT_EQ(station.connection.engine(), Connection::Engine::SqlServer);
    EXPECT_EQ(station.connection.DB().driverName(), QStringLiteral("QODBC"));

    EXPECT_EQ(station.statements.programDate(), QDate(2026, 1, 2));
    const ResultSet card = station.statements.query(
        QStringLiteral("SELECT PUYENO,GIRISKARTID FROM GIRISKART WHERE KARTNO = 'A1'"));
    ASSERT_FALSE(card.isEmpty());
    EXPECT_EQ(card.asInteger(QStringLiteral("GIRISKARTID")), 57);
    EXPECT_TRUE(card.isNull(QStringLiteral("PUYENO")));
    station.statements.command(
        QStringLiteral("UPDATE GIRISKART SET GIRDI=1,GSAAT='14:05' WHERE GIRISKARTID = 57"));
    EXPECT_TRUE(station.statements
                    .query(QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE GIRDI = 0"))
                    .isEmpty());
    EXPECT_THROW(
        station.statements.command(QStringLiteral("UPDATE NOTABLE SET X=1")), StationError);
    EXPECT_THROW(
        station.statements.query(QStringLiteral("SELECT NOPE FROM GIRISKART")), StationError);

    // After a lost connection the next statement reconnects.
    station.connection.disconnect();
    EXPECT_EQ(station.statements.query(QStringLiteral("SELECT GSAAT FROM GIRISKART"))
                  .asString(QStringLiteral("GSAAT")),
        QStringLiteral("14:05"));
}

TEST_F(OdbcEngine, ALostDatabaseIsNoticedAndTheNextStatementReconnects)
{
    TempStation embedded;
    const QString file = embedded.dir.path() + QStringLiteral("/facility.db");
    prepare(embedded, file);
    {
        // A rollback journal: every statement reads the file's header again, as a server
        // reads its socket.
        QSqlDatabase raw
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(file);
        ASSERT_TRUE(raw.open());
        QSqlQuery(raw).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));

    TempStation station;
    station.writeIni(QStringLiteral("[SQL Server Params]\nDatabase Name=%1\n[Database]\nEngine=SQL "
                                    "Server\nODBC Driver=SQLite3\n")
                         .arg(file)
                         .toUtf8());
    station.connection.open();
    const QString lookup = QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = 'A1'");
    EXPECT_FALSE(station.statements.query(lookup).isEmpty());

    // A statement that fails on a working link leaves the connection as it is.
    EXPECT_THROW(
        station.statements.command(QStringLiteral("UPDATE NOTABLE SET X=1")), StationError);
    EXPECT_TRUE(station.connection.connected());

    // The database becomes unreachable under the open connection.
    QFile database(file);
    ASSERT_TRUE(database.open(QIODevice::ReadWrite));
    const QByteArray saved = database.readAll();
    database.seek(0);
    database.write(QByteArray(saved.size(), 'x'));
    database.flush();
    EXPECT_THROW(station.statements.query(lookup), StationError);
    EXPECT_FALSE(station.connection.connected());

    // Back again: the next statement reconnects.
    database.seek(0);
    database.write(saved);
    database.close();
    const ResultSet found = station.statements.query(lookup);
    EXPECT_TRUE(station.connection.connected());
    EXPECT_EQ(found.asInteger(QStringLiteral("GIRISKARTID")), 57);
}

TEST_F(OdbcEngine, ASilentServerIsGivenUpOn)
{
    // A listener on loopback that accepts connections (the kernel completes them) and never
    // says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    TempStation station;
    station.writeIni(
        QStringLiteral("[SQL Server Params]\nServer Name=127.0.0.1,%1\n[Database]\nEngine=SQL "
                       "Server\nODBC Driver=FreeTDS\n")
            .arg(ntohs(address.sin_port))
            .toUtf8());
    QElapsedTimer clock;
    clock.start();
    try {
        station.connection.open();
        ADD_FAILURE() << "connected to a silent listener";
    } catch (const StationError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("127.0.0.1")))
            << error.message().toStdString();
    }
    // Without a login timeout the driver would wait forever; this bound only catches a hang.
    EXPECT_LT(clock.elapsed(), 60'000);
    ::close(listener);
}

}

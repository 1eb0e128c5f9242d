// The embedded database's files replaced, deleted or damaged under the open connection.

#include "tempstation.h"

#include <schema.h>
#include <stationerror.h>

#include <QSqlDatabase>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

namespace {

const QString Row = QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('%1')");

// A station on its embedded database that records what the connection tells.
struct FileStation : TempStation {
    QStringList changes;
    QStringList created;

    // `ini`, when given, is the settings file's content.
    explicit FileStation(const QByteArray& ini = {})
    {
        if (!ini.isEmpty())
            writeIni(ini);
        connection.setFileChangedHandler([this](const QString& m) { changes << m; });
        connection.setNewDatabaseHandler([this](const QString& path) { created << path; });
        connection.open();
        created.clear();
    }

    QString file() const { return connection.databaseFile(); }

    // A passage's writes, as the passage code makes them.
    void writeInTransaction(const QString& date)
    {
        statements.beginTransaction();
        statements.command(Row.arg(date));
        statements.commit();
    }

    // Runs `work` on a connection of its own to `path`, as another process would see the file.
    template <typename Work> void onIndependentConnection(const QString& path, Work work)
    {
        const QString name = QStringLiteral("independent");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            work(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QStringList independentColumn(const QString& path, const QString& sql)
    {
        QStringList values;
        onIndependentConnection(path, [&](QSqlDatabase& db) {
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
            while (query.next())
                values << query.value(0).toString();
        });
        return values;
    }

    // Another station database beside this one, holding the one row `date`.
    QString otherDatabase(const QString& date)
    {
        const QString path = dir.filePath(QStringLiteral("other.db"));
        onIndependentConnection(path, [&](QSqlDatabase& db) {
            CreateEmbeddedSchema(db);
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(Row.arg(date))) << query.lastError().text().toStdString();
        });
        return path;
    }

    // Puts `replacement` in the database's place the way a file manager's move does.
    void replaceFileWith(const QString& replacement)
    {
        ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(),
                      QFile::encodeName(file()).constData()),
            0);
    }
};

TEST(FileChange, AReplacedFileIsOpenedAndWrittenInItsPlace)
{
    FileStation station;
    station.writeInTransaction(QStringLiteral("2026-01-01"));
    station.replaceFileWith(station.otherDatabase(QStringLiteral("2030-05-05")));

    EXPECT_EQ(station.column(QStringLiteral("SELECT TARIH FROM PTARIH")),
        QStringList { QStringLiteral("2030-05-05") });
    station.writeInTransaction(QStringLiteral("2030-05-06"));
    EXPECT_TRUE(station.connection.fileUnchanged());
    ASSERT_EQ(station.changes.size(), 1);
    EXPECT_TRUE(station.changes[0].contains(station.file())) << station.changes[0].toStdString();
    EXPECT_TRUE(station.created.isEmpty());

    station.connection.disconnect();
    EXPECT_EQ(station.independentColumn(station.file(), QStringLiteral("PRAGMA integrity_check")),
        QStringList { QStringLiteral("ok") });
    EXPECT_EQ(station.independentColumn(
                  station.file(), QStringLiteral("SELECT TARIH FROM PTARIH ORDER BY TARIH")),
        (QStringList { QStringLiteral("2030-05-05"), QStringLiteral("2030-05-06") }));
}

TEST(FileChange, ADeletedFileIsCreatedAgainAndTheOperatorTold)
{
    FileStation station;
    station.writeInTransaction(QStringLiteral("2026-01-01"));
    ASSERT_TRUE(QFile::remove(station.file()));

    station.writeInTransaction(QStringLiteral("2026-01-02"));
    EXPECT_EQ(station.created, QStringList { station.file() });
    ASSERT_EQ(station.changes.size(), 1);
    EXPECT_TRUE(station.changes[0].contains(station.file())) << station.changes[0].toStdString();
    // Read while the station still holds the file open, as after a kill.
    EXPECT_EQ(station.independentColumn(station.file(), QStringLiteral("SELECT TARIH FROM PTARIH")),
        QStringList { QStringLiteral("2026-01-02") });
}

#ifdef Q_OS_UNIX
// SQLite goes on writing to a log that is no longer at the path, and it dies with the process.
// The station runs in a child process that ends without closing anything, as when killed.
TEST(FileChange, ADeletedLogKeepsWhatWasCommittedAndTheNextCommit)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("station.db"));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Leaves by _exit while the station is open: no destructor closes the database.
        try {
            FileStation station("[SQL Server Params]\nDatabase Name=" + QFile::encodeName(file));
            station.writeInTransaction(QStringLiteral("2026-01-01"));
            QFile::remove(file + QStringLiteral("-wal"));
            station.writeInTransaction(QStringLiteral("2026-01-02"));
            _exit(!station.connection.fileUnchanged() || station.changes.size() != 1
                || !station.changes[0].contains(file + QStringLiteral("-wal"))
                || !station.created.isEmpty());
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the station did not notice the log deleted";

    QStringList dates;
    FileStation reader;
    reader.onIndependentConnection(file, [&](QSqlDatabase& db) {
        QSqlQuery query(QStringLiteral("SELECT TARIH FROM PTARIH ORDER BY TARIH"), db);
        while (query.next())
            dates << query.value(0).toString();
    });
    EXPECT_EQ(dates, (QStringList { QStringLiteral("2026-01-01"), QStringLiteral("2026-01-02") }));
}
#endif

TEST(FileChange, AFileSwappedInsideAPassageOpensNoGateAndWritesNothingHalf)
{
    {
        FileStation station;
        station.statements.beginTransaction();
        station.statements.command(Row.arg(QStringLiteral("2026-01-01")));
        EXPECT_TRUE(station.connection.fileUnchanged());
        station.replaceFileWith(station.otherDatabase(QStringLiteral("2030-05-05")));
        station.statements.commit();
        EXPECT_FALSE(station.connection.fileUnchanged());
    }
    {
        // Swapped before the passage's second write: the passage fails instead of finishing
        // its writes in the new file outside a transaction.
        FileStation station;
        station.statements.beginTransaction();
        station.statements.command(Row.arg(QStringLiteral("2026-01-01")));
        station.replaceFileWith(station.otherDatabase(QStringLiteral("2030-05-05")));
        EXPECT_THROW(
            station.statements.command(Row.arg(QStringLiteral("2026-01-02"))), StationError);
        station.statements.rollback();
        EXPECT_EQ(station.column(QStringLiteral("SELECT TARIH FROM PTARIH")),
            QStringList { QStringLiteral("2030-05-05") });
        EXPECT_EQ(station.changes.size(), 1);
    }
}

TEST(FileChange, OnlyADamagedFileClosesTheConnection)
{
    struct Case {
        const char* nativeCode;
        bool damaged;
    };
    const Case cases[] = {
        { "11", true }, // SQLITE_CORRUPT
        { "26", true }, // SQLITE_NOTADB
        { "267", true }, // SQLITE_CORRUPT_VTAB, an extended code of SQLITE_CORRUPT
        { "1", false }, { "5", false }, // SQLITE_BUSY
        { "19", false }, // SQLITE_CONSTRAINT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nativeCode);
        FileStation station;
        const QSqlError error(QStringLiteral("database disk image is malformed"), QString(),
            QSqlError::StatementError, QString::fromLatin1(c.nativeCode));
        EXPECT_EQ(station.connection.closeIfDamaged(error), c.damaged);
        EXPECT_EQ(station.connection.connected(), !c.damaged);
        EXPECT_EQ(station.changes.size(), c.damaged ? 1 : 0);
        if (c.damaged) {
            EXPECT_TRUE(station.changes[0].contains(station.file()));
        }
        station.exec(Row.arg(QStringLiteral("2026-01-01")));
    }
}

} // namespace

#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

class Settings;
struct SettingsValues;

// The four values of the connection string, read from "SQL Server Params".
struct ConnectionParams {
    QString database; // "Database Name"
    QString server; // "Server Name"
    QString login; // "Login Name"
    QString password; // "Numeric Pswd Encrypted", used verbatim
};

// Driver={...};Server=...;Database=...;UID=...;PWD=...; with every value quoted for ODBC, so
// that ";", "{", "}" and "=" in a value survive. For FreeTDS a "host,port" server is split
// into Server and Port, the protocol version is fixed at 7.4 (SQL Server 2012 and
// later) and the client character set is UTF-8.
QString OdbcConnectionString(const QString& driver, const ConnectionParams& params);
// An ODBC attribute value: as it is when plain, else in braces with "}" doubled.
QString OdbcQuote(const QString& value);

// What a failed statement's error looked like, for deciding whether the link is gone.
struct FailureShape {
    QSqlError::ErrorType type = QSqlError::StatementError;
    QString nativeCode; // the driver's own number (FreeTDS 20004, Microsoft's 10054, ...)
    QString sqlState; // ODBC's SQLSTATE when the driver gives one (08S01, HYT00, ...)
};

// The answer of a check of the link itself, made after the statement failed.
enum class Liveness { Alive, Dead, Unknown };
enum class FailureKind { StatementFailed, LinkDead };

// A known answer of the link check decides; without one, the error's shape does: a
// connection error, SQLSTATE class 08 or a timeout (HYT00, HYT01), or a native code that
// FreeTDS or Microsoft's driver gives for a broken or silent link.
FailureKind classifyFailure(const FailureShape& shape, Liveness liveness);

// The connection data module: owns one database connection `DB`.
// The connection string is rebuilt from the settings file before every connect
// (prepareConnect), and a closed or lost connection is reopened by the next statement
// (ensureConnected). Used on one thread only: the one that opens it (the engine has one
// connection, the window another).
//
// Engines, chosen by "Database" / "Engine": "SQLite" (default), the embedded database
// <Database Name>.db beside the executable; "SQL Server", through ODBC with the driver named
// by "Database" / "ODBC Driver".
class Connection {
public:
    enum class Engine { Embedded, SqlServer };

    Connection(Settings& settings, SettingsValues& values);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens DB, then reads incomeDeptCode and useProgramDate. Throws StationError when the
    // connection cannot be made; the two settings are then not read.
    void open();

    // Reads the four connection settings (in their order) and prepares DB for the engine chosen by
    // the settings. Runs before every connect.
    void prepareConnect();

    // Opens DB when it is closed (prepareConnect first). Throws StationError naming the
    // database file or the server.
    // On the embedded engine an open connection first compares the files at the path with the
    // ones it opened (a stat or two). When the database file was replaced or deleted, or its
    // -wal deleted or replaced, it copies what it committed into its own database file, closes,
    // tells the file-changed handler and opens the path again as at start-up (a new database
    // is announced as always). Inside a transaction it closes and throws StationError instead:
    // the transaction's earlier writes are gone with the old file.
    void ensureConnected();
    // Closes DB, so that the next statement reconnects (after a lost connection).
    void disconnect();
    bool connected() const;

    // After a failed statement on the SQL Server engine: is the link still there? Asks the
    // ODBC driver (SQL_ATTR_CONNECTION_DEAD) and, unless it already knows the link is dead,
    // runs ProbeStatement with a timeout of ProbeTimeoutSeconds. The embedded engine has no
    // link: Alive.
    Liveness checkLink();

    // The embedded database file, or empty on the SQL Server engine (of the last connect).
    QString databaseFile() const;
    // True when the last connect created a new, empty embedded database because there was no
    // file (or an empty one) at databaseFile().
    bool createdNewDatabase() const { return m_createdNewDatabase; }
    // Told the full path whenever a connect creates a new embedded database (the station
    // tells the operator: a missing database must never be replaced silently).
    void setNewDatabaseHandler(std::function<void(const QString& path)> handler)
    {
        m_onNewDatabase = std::move(handler);
    }

    // Told, in the operator's language and naming the path, whenever the embedded database's
    // file was found replaced, deleted or damaged under the open connection (ensureConnected,
    // closeIfDamaged). The connection is closed by then and reopens at the path.
    void setFileChangedHandler(std::function<void(const QString& message)> handler)
    {
        m_onFileChanged = std::move(handler);
    }
    // True while the files at the embedded database's path (the database and its -wal) are
    // the ones the open connection writes to; always true on the SQL Server engine. A passage
    // checks it after its COMMIT and opens no gate when it is false: the commit went to a file
    // that is no longer there.
    bool fileUnchanged() const;
    // After a failed statement: when its error says the embedded database file is damaged
    // (SQLite's SQLITE_CORRUPT or SQLITE_NOTADB), closes the connection, so that the next
    // statement opens the file at the path again, tells the file-changed handler and returns
    // true. Any other error, or the SQL Server engine: false, nothing done.
    bool closeIfDamaged(const QSqlError& error);

    // Seconds a statement may run on the SQL Server engine, from "Database" / "Query
    // Timeout", read at every connect.
    int queryTimeoutSeconds() const { return m_queryTimeoutSeconds; }

    QSqlDatabase& DB() { return m_db; }
    Engine engine() const { return m_engine; }

    // Login timeout in seconds for the ODBC engine; a server that accepts but never answers
    // gives up after it.
    static constexpr int LoginTimeoutSeconds = 5;
    // How long the embedded engine waits for another connection's write lock, when no
    // deadline asks for less.
    static constexpr int BusyTimeoutMs = 5000;
    // The link check: cheap on SQL Server, and it needs the station's database, not just a
    // server that answers.
    static constexpr const char16_t* ProbeStatement = u"SELECT 1 FROM PTARIH WHERE 1 = 0";
    static constexpr int ProbeTimeoutSeconds = 2;

private:
    // Which file at the embedded database's path is no longer the one the connection holds.
    enum class FileChange { None, Replaced, Deleted, LogReplaced, LogDeleted };
    // A file's device and inode; `exists` false when there is no file at the path.
    struct FileId {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileId&) const = default;
    };
    static FileId fileIdOf(const QString& path);
    FileChange fileChange() const;
    // Closes the connection to files that changed at the path, keeping what it committed
    // where it can still be kept. Returns true when a transaction was cut off by it.
    bool closeChangedFile(FileChange change);
    QString walFile() const { return m_target + QStringLiteral("-wal"); }
    void tellFileChanged(const QString& message) const;

    std::function<void(const QString& path)> m_onNewDatabase;
    std::function<void(const QString& message)> m_onFileChanged;
    // Renames the -wal, -shm and -journal files of a database file that is not there.
    static void setOrphansAside(const QString& file);

    Settings& m_settings;
    SettingsValues& m_values;
    QString m_connectionName;
    QSqlDatabase m_db;
    Engine m_engine = Engine::Embedded;
    QString m_target; // the database file or the server, for error messages
    int m_queryTimeoutSeconds = 0;
    bool m_createdNewDatabase = false;
    // The files the embedded connection opened; the -wal only once it has been seen.
    FileId m_fileId;
    FileId m_walId;
};

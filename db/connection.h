#pragma once

#include <QSqlDatabase>
#include <QString>

class Settings;
struct SettingsValues;

// The four values of the connection string, read from "SQL Server Params".
struct ConnectionParams {
    QString database; // "Database Name"
    QString server; // "Server Name"
    QString login; // "Login Name"
    QString password; // "Numeric Pswd Encrypted", used verbatim
};

// The OLE DB connection string of the station, built exactly as the station always has,
// values inserted verbatim (a ";" in a value splits it). Kept as the station's record of its
// connection; the engines below connect with the same four values, quoted for ODBC.
QString OleDbConnectionString(const ConnectionParams& params);
// Driver={...};Server=...;Database=...;UID=...;PWD=...; with every value quoted for ODBC, so
// that ";", "{", "}" and "=" in a value survive. For FreeTDS a "host,port" server is split
// into Server and Port, the protocol version is fixed at 7.4 (SQL Server 2012 and
// later) and the client character set is UTF-8.
QString OdbcConnectionString(const QString& driver, const ConnectionParams& params);
// An ODBC attribute value: as it is when plain, else in braces with "}" doubled.
QString OdbcQuote(const QString& value);

// The connection data module: owns the station's one database connection `DB`.
// The connection string is rebuilt from the settings file before every connect
// (prepareConnect), and a closed or lost connection is reopened by the next statement
// (ensureConnected). User-interface thread only.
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

    // Reads the four connection settings (in their order), sets ConnectionString and
    // prepares DB for the engine chosen by the settings. Runs before every connect.
    void prepareConnect();

    // Opens DB when it is closed (prepareConnect first). Throws StationError naming the
    // database file or the server.
    void ensureConnected();
    // Closes DB, so that the next statement reconnects (after a lost connection).
    void disconnect();
    bool connected() const;

    QSqlDatabase& DB() { return m_db; }
    Engine engine() const { return m_engine; }
    QString ConnectionString; // the OLE DB text of the last prepareConnect

    // Login timeout in seconds for the ODBC engine; a server that accepts but never answers
    // gives up after it.
    static constexpr int LoginTimeoutSeconds = 5;

private:
    Settings& m_settings;
    SettingsValues& m_values;
    QString m_connectionName;
    QSqlDatabase m_db;
    Engine m_engine = Engine::Embedded;
    QString m_target; // the database file or the server, for error messages
};

#pragma once

#include "resultset.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QLocale>
#include <QString>
#include <functional>

class Connection;
class QSqlQuery;
struct SettingsValues;

// The query data module: the statement helpers through which every other part of the station
// reaches the database. All SQL is plain text built by the caller.
//
// Results are values: query returns the rows it read, held at the client, so results of any
// number of statements can be read side by side. Every failure (of a query, a command, an
// insert, the connection or the time limit) throws StationError once, with the database's
// message or TimeLimitMessage; nothing is reported any other way. Used on the thread that opened
// its connection only.
//
// After a failed statement on the SQL Server engine the link is checked (Connection::
// checkLink); a dead link closes the connection, so the next statement reconnects. Each
// statement there runs with a query timeout ("Database" / "Query Timeout", or what is left of
// the deadline).
class Statements {
public:
    Statements(Connection& fdm, const SettingsValues& values);

    // The rows a query returned, positioned on the first. A failure, or a statement that
    // returns no result set, throws StationError with the database's message.
    ResultSet query(const QString& statement);
    // Executes a command. A failure throws StationError.
    void command(const QString& statement);
    // Executes an INSERT and returns the id of the row it made (SQLite's rowid; on SQL Server
    // @@IDENTITY, read right after it on the same connection). A failure throws StationError.
    qint64 insert(const QString& statement);
    // Inside a transaction on SQL Server: an exclusive application lock on the card, held until
    // the transaction ends, so that two stations judge and write one card one after the other
    // while other cards go on. The embedded engine's transaction already holds the write lock:
    // nothing to do there. A lock not granted in time throws StationError.
    void lockCard(const QString& card);
    // '12.07.2026' (month first) when usesSqlServer is set, else DATEVALUE('<short date>'),
    // followed by the invisible mark of a station literal (sqlitedialect.h): the embedded
    // engine reads marked literals as dates. The mark never reaches onStatement or an ODBC
    // driver; text shown or logged elsewhere goes through withoutLiteralMarks.
    QString sqlDate(const QDate& date) const;
    // The literal alone, without the mark; the DATEVALUE form in `locale`'s short date.
    static QString sqlDate(
        const QDate& date, bool usesSqlServer, const QLocale& locale = QLocale::system());
    // Up to 15 significant digits, "." as the decimal separator.
    static QString sqlFloat(double value);
    // False when the embedded database file at the path is no longer the one this connection
    // writes (replaced or deleted underneath): what was just committed is not in the file
    // that is there. Always true on SQL Server.
    bool databaseFileUnchanged() const;
    // The connection is open (a statement that failed to reach the database leaves it closed).
    bool connected() const;
    // MAX(TARIH) of PTARIH; an empty table gives 30 December 1899. A failure throws.
    QDate programDate();
    static QString programDateStatement();

    // Told true before every statement and false after it, also when it fails (the window
    // sets and restores the database-wait cursor).
    void setBusyHandler(std::function<void(bool busy)> handler) { m_onBusy = std::move(handler); }
    // Sees the text of every statement exactly as the station sends it (tests, diagnostics).
    void setStatementObserver(std::function<void(const QString& statement)> observer)
    {
        m_onStatement = std::move(observer);
    }

    // One transaction on either engine: the writes between beginTransaction and commit are
    // kept together or not at all. Each throws StationError with the database's message. A
    // failed commit rolls back before it throws, so nothing of the transaction is written.
    // rollback does nothing when no transaction is open (the database may have ended it
    // already, after an interrupted statement or a lost link), so it is safe in a handler.
    void beginTransaction();
    void commit();
    void rollback();

    // A time limit for the statements that follow, until clearDeadline. On the embedded
    // engine a statement waits for a lock at most until the deadline and is interrupted when
    // it runs past it; on SQL Server the query timeout is the time left (at least 1 s). A
    // statement started after the deadline, or cut off by it, throws StationError with
    // TimeLimitMessage.
    void setDeadline(QDeadlineTimer deadline);
    void clearDeadline();
    static const QString TimeLimitMessage;

private:
    // Runs the statement; returns the executed query. Throws StationError on failure.
    QSqlQuery execute(const QString& statement);
    // Reads every row of the executed query into `set`; a failure while reading throws.
    void readInto(ResultSet& set, QSqlQuery& query);
    // Throws the error of a failed query: TimeLimitMessage when the deadline cut it off, else
    // the database's message, after closing the connection when the link is gone.
    [[noreturn]] void fail(const QSqlQuery& query);
    // Applies the deadline (or the default limits) to the open connection before a statement.
    void applyLimits();
    bool deadlinePassed() const;
    // The SQLite progress handler: interrupts a statement that runs past the deadline.
    static int progress(void* statements);

    std::function<void(bool busy)> m_onBusy;
    std::function<void(const QString& statement)> m_onStatement;
    Connection& m_fdm;
    const SettingsValues& m_values;
    bool m_hasDeadline = false;
    QDeadlineTimer m_deadline;
    bool m_interrupted = false;
};

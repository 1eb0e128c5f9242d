#pragma once

#include "resultset.h"

#include <QDate>
#include <QString>
#include <functional>

class Connection;
struct SettingsValues;

// The query data module: the two datasets and the statement helpers through which every
// other part of the station reaches the database. All SQL is plain text built by the caller.
//
// `q` holds the result of the last query run by runSql, `qRapor` that of the last
// hasRows; each holds one result at a time, so a caller reads what it needs before it runs
// the next statement of the same kind. User-interface thread only.
class Statements {
public:
    Statements(Connection& fdm, SettingsValues& values);

    ResultSet q { QStringLiteral("q") };
    ResultSet qRapor { QStringLiteral("qRapor") };

    // A statement with "SELECT" (upper case) starting at position 1, 2 or 3 is a query: its
    // result goes to q, and a failure is reported through the query-error callback (q stays
    // closed). Anything else is executed as a command; a failure throws StationError.
    void runSql(const QString& statement);
    // Runs the statement into qRapor; true when it returned at least one row. A failure, or a
    // statement that returns no result set, throws StationError.
    bool hasRows(const QString& statement);
    // '12.07.2026' (month first) when usesSqlServer is set, else DATEVALUE('<short date>').
    QString sqlDate(const QDate& date) const;
    static QString sqlDate(const QDate& date, bool usesSqlServer);
    // Up to 15 significant digits, "." as the decimal separator.
    static QString sqlFloat(double value);
    // MAX(TARIH) of PTARIH, through runSql; an empty table gives 30 December 1899.
    QDate programDate();

    // Where a failed query of runSql is shown (the window wires a message box; the text is
    // the database's message alone).
    std::function<void(const QString& message)> onQueryError;
    // Told true before every statement and false after it, also when it fails (the window
    // sets and restores the database-wait cursor).
    std::function<void(bool busy)> onBusy;
    // Sees the text of every statement exactly as the station sends it (tests, diagnostics).
    std::function<void(const QString& statement)> onStatement;

    // Is the statement a query by the "SELECT at position 1 to 3" rule?
    static bool isQuery(const QString& statement);

private:
    // Runs the statement; returns the executed query. Throws StationError on failure.
    QSqlQuery execute(const QString& statement);

    Connection& m_fdm;
    SettingsValues& m_values;
};

/*
 * Runs the station's SQL through the connection module and formats literals for it. execute() is
 * the single path: it announces the statement, reconnects if needed, rewrites it for the embedded
 * engine and turns a failure into StationError. RunSQL fills the shared result set q, and
 * SQLHasRows fills qRapor. Each of them closes its result set first and reports busy for the call.
 */
#include "SDM.h"

#include "dm.h"
#include "sqlitedialect.h"
#include <settingsvalues.h>
#include <stationerror.h>

#include <QLocale>
#include <QSqlError>

namespace {

// Reports busy on construction and idle on destruction, including when the statement throws.
class BusyGuard {
public:
    explicit BusyGuard(const std::function<void(bool)>& onBusy)
        : m_onBusy(onBusy)
    {
        if (m_onBusy)
            m_onBusy(true);
    }
    ~BusyGuard()
    {
        if (m_onBusy)
            m_onBusy(false);
    }

private:
    const std::function<void(bool)>& m_onBusy;
};

// Prefers the database's own message and falls back to the general text when that is blank.
QString errorText(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}

// A statement that failed because the connection is gone: ODBC's SQLSTATE class 08, or a
// connection error reported by the driver.
bool lostConnection(const QSqlError& error)
{
    return error.type() == QSqlError::ConnectionError || error.nativeErrorCode().startsWith(u"08");
}

}

TFSDM::TFSDM(TFDM& fdm, SettingsValues& values)
    : m_fdm(fdm)
    , m_values(values)
{
}

// Case-sensitive, and "SELECT" must start within the first three characters: " SELECT 1" is a
// query, but "select 1" and "INSERT ... SELECT" are not.
bool TFSDM::IsQuery(const QString& statement)
{
    const qsizetype at = statement.indexOf(QLatin1String("SELECT"));
    return at >= 0 && at <= 2;
}

QSqlQuery TFSDM::execute(const QString& statement)
{
    if (onStatement)
        onStatement(statement);
    m_fdm.EnsureConnected();
    QSqlQuery query(m_fdm.DB());
    query.setForwardOnly(true);
    // Rewritten with the workstation's short date format, the same one SQLDate puts inside
    // DATEVALUE.
    const QString text = m_fdm.engine() == TFDM::Engine::Embedded
        ? toSqliteDialect(statement, QLocale::system().dateFormat(QLocale::ShortFormat))
        : statement;
    if (!query.exec(text)) {
        const QSqlError error = query.lastError();
        // Closing the connection makes the next execute reconnect through EnsureConnected.
        if (lostConnection(error))
            m_fdm.Disconnect();
        throw StationError(errorText(error));
    }
    return query;
}

void TFSDM::RunSQL(const QString& statement)
{
    q.close();
    BusyGuard busy(onBusy);
    // Errors of a non-query propagate; a failed query is only reported to onQueryError and leaves
    // q closed.
    if (!IsQuery(statement)) {
        execute(statement);
        return;
    }
    try {
        QSqlQuery query = execute(statement);
        q.open(query);
    } catch (const StationError& error) {
        q.close();
        if (onQueryError)
            onQueryError(error.message());
    }
}

bool TFSDM::SQLHasRows(const QString& statement)
{
    qRapor.close();
    BusyGuard busy(onBusy);
    QSqlQuery query = execute(statement);
    if (!query.isSelect())
        throw StationError(QStringLiteral("qRapor: CommandText does not return a result set"));
    qRapor.open(query);
    return !qRapor.isEmpty();
}

QString TFSDM::SQLDate(const QDate& date) const { return SQLDate(date, m_values.usesSqlServer); }

QString TFSDM::SQLDate(const QDate& date, bool usesSqlServer)
{
    // Month first, to match the "SET DATEFORMAT mdy" sent at connect: day 5 of month 3 gives
    // '03.05.' and then the year.
    if (usesSqlServer)
        return u'\'' + date.toString(QStringLiteral("MM.dd.yyyy")) + u'\'';
    return QStringLiteral("DATEVALUE('") + QLocale::system().toString(date, QLocale::ShortFormat)
        + QStringLiteral("')");
}

QString TFSDM::SQLFloat(double value)
{
    // The general format with "." as the decimal separator, whatever the workstation's
    // separators are; no "-0".
    if (value == 0.0)
        value = 0.0;
    return QString::number(value, 'g', 15);
}

QDate TFSDM::ProgramDate()
{
    // Goes through q, so it replaces q's current result.
    RunSQL(QStringLiteral("SELECT MAX(TARIH) AS TARIH FROM PTARIH"));
    return q.asDate(QStringLiteral("TARIH"));
}

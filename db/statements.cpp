#include "statements.h"

#include "errortext.h"

#include "connection.h"
#include "sqlitedialect.h"
#include <settingsvalues.h>
#include <stationerror.h>

#include <QLocale>
#include <QSqlError>

namespace {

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

// A statement that failed because the connection is gone: ODBC's SQLSTATE class 08, or a
// connection error reported by the driver.
bool lostConnection(const QSqlError& error)
{
    return error.type() == QSqlError::ConnectionError || error.nativeErrorCode().startsWith(u"08");
}

}

Statements::Statements(Connection& fdm, SettingsValues& values)
    : m_fdm(fdm)
    , m_values(values)
{
}

bool Statements::isQuery(const QString& statement)
{
    const qsizetype at = statement.indexOf(QLatin1String("SELECT"));
    return at >= 0 && at <= 2;
}

QSqlQuery Statements::execute(const QString& statement)
{
    if (onStatement)
        onStatement(statement);
    m_fdm.ensureConnected();
    QSqlQuery query(m_fdm.DB());
    query.setForwardOnly(true);
    const QString text = m_fdm.engine() == Connection::Engine::Embedded
        ? toSqliteDialect(statement, QLocale::system().dateFormat(QLocale::ShortFormat))
        : statement;
    if (!query.exec(text)) {
        const QSqlError error = query.lastError();
        if (lostConnection(error))
            m_fdm.disconnect();
        throw StationError(errorText(error));
    }
    return query;
}

void Statements::runSql(const QString& statement)
{
    q.close();
    BusyGuard busy(onBusy);
    if (!isQuery(statement)) {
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

bool Statements::hasRows(const QString& statement)
{
    qRapor.close();
    BusyGuard busy(onBusy);
    QSqlQuery query = execute(statement);
    if (!query.isSelect())
        throw StationError(QStringLiteral("qRapor: CommandText does not return a result set"));
    qRapor.open(query);
    return !qRapor.isEmpty();
}

QString Statements::sqlDate(const QDate& date) const
{
    return sqlDate(date, m_values.usesSqlServer);
}

QString Statements::sqlDate(const QDate& date, bool usesSqlServer)
{
    if (usesSqlServer)
        return u'\'' + date.toString(QStringLiteral("MM.dd.yyyy")) + u'\'';
    return QStringLiteral("DATEVALUE('") + QLocale::system().toString(date, QLocale::ShortFormat)
        + QStringLiteral("')");
}

QString Statements::sqlFloat(double value)
{
    // The general format with "." as the decimal separator, whatever the workstation's
    // separators are; no "-0".
    if (value == 0.0)
        value = 0.0;
    return QString::number(value, 'g', 15);
}

QDate Statements::programDate()
{
    runSql(QStringLiteral("SELECT MAX(TARIH) AS TARIH FROM PTARIH"));
    return q.asDate(QStringLiteral("TARIH"));
}

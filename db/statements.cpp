/*
 * Runs the station's SQL on either engine through one connection, applies an optional deadline and
 * turns every failure into a StationError. execute is the common path: it checks the deadline,
 * reports the visible text, connects and applies the limits. It then runs the statement rewritten
 * for SQLite, or, over ODBC, prepared and given a timeout. query, command and insert wrap execute
 * in a BusyGuard, and the transaction methods share its connection and limits. fail decides
 * whether an error means the time limit was reached, whether the link is dropped, and which
 * message is thrown.
 */
#include "statements.h"

#include "errortext.h"

#include "connection.h"
#include "odbchandles.h"
#include "sqlitedialect.h"
#include <settingsvalues.h>
#include <stationerror.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

namespace {

class BusyGuard {
public:
    // Signals busy for the whole scope of one call; the destructor clears the signal even when the
    // call throws.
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

// The embedded connection's own handle, or null on another engine.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver() || db.driver()->dbmsType() != QSqlDriver::SQLite)
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // Qt's SQLite driver wraps the handle as a sqlite3* in the variant, so the pointer is read out
    // of its data.
    return *static_cast<sqlite3* const*>(handle.constData());
}

// SQLite's result codes for a lock not granted in time and for an interrupted statement, as
// Qt's driver gives them.
bool lockOrInterrupt(const QString& nativeCode)
{
    // Extended result codes keep the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT, for
    // one, still counts as SQLITE_BUSY.
    const int code = nativeCode.toInt() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT;
}

// Seconds left before the deadline, rounded up, at least 1.
int secondsLeft(const QDeadlineTimer& deadline)
{
    // With 1500 ms left this gives (1500 + 999) / 1000 = 2, with 200 ms it gives 1, and with an
    // expired deadline also 1, never the 0 that ODBC reads as no limit.
    return int(std::max<qint64>(1, (deadline.remainingTime() + 999) / 1000));
}

}

const QString Statements::TimeLimitMessage
    = QStringLiteral("The time limit was reached before the database finished the statement");

Statements::Statements(Connection& fdm, const SettingsValues& values)
    : m_fdm(fdm)
    , m_values(values)
{
}

bool Statements::deadlinePassed() const { return m_hasDeadline && m_deadline.hasExpired(); }

int Statements::progress(void* statements)
{
    auto* self = static_cast<Statements*>(statements);
    // SQLite calls this from inside the running statement, and a nonzero return stops it with
    // SQLITE_INTERRUPT. m_interrupted lets fail report that stop as the time limit.
    if (!self->deadlinePassed())
        return 0;
    self->m_interrupted = true;
    return 1;
}

void Statements::setDeadline(QDeadlineTimer deadline)
{
    // This only records the deadline; the progress handler and the busy timeout take it up at the
    // next applyLimits, which runs in execute and beginTransaction.
    m_hasDeadline = true;
    m_deadline = deadline;
}

void Statements::clearDeadline()
{
    m_hasDeadline = false;
    if (sqlite3* db = sqliteHandle(m_fdm.DB())) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_busy_timeout(db, Connection::BusyTimeoutMs);
    }
}

void Statements::applyLimits()
{
    m_interrupted = false;
    if (sqlite3* db = sqliteHandle(m_fdm.DB())) {
        if (m_hasDeadline) {
            // Checked every thousand virtual machine steps: a few microseconds apart.
            sqlite3_progress_handler(db, 1000, &Statements::progress, this);
            // A lock wait may not outlast the deadline: with 300 ms left, SQLite waits at most 300
            // ms, never less than 1 ms and never more than the default.
            sqlite3_busy_timeout(db,
                int(std::clamp<qint64>(m_deadline.remainingTime(), 1, Connection::BusyTimeoutMs)));
        } else {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            sqlite3_busy_timeout(db, Connection::BusyTimeoutMs);
        }
    }
}

void Statements::fail(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    if (m_fdm.engine() == Connection::Engine::Embedded) {
        // A damaged file is closed, so that the next statement opens the file at the path.
        m_fdm.closeIfDamaged(error);
        // On SQLite a timeout shows either as the progress handler's interrupt or, under a
        // deadline, as a lock wait that ran out.
        if (m_interrupted || (m_hasDeadline && lockOrInterrupt(error.nativeErrorCode())))
            throw StationError(TimeLimitMessage);
        throw StationError(errorText(error));
    }
    const FailureShape shape { error.type(), error.nativeErrorCode(),
        OdbcHandles::sqlState(query) };
    // HYT00 and HYT01 are the ODBC states for a statement timeout and a connection timeout.
    const bool timedOut = shape.sqlState == u"HYT00" || shape.sqlState == u"HYT01";
    const QString message
        = m_hasDeadline && (timedOut || deadlinePassed()) ? TimeLimitMessage : errorText(error);
    // The message is chosen first; the link is dropped only when classifyFailure, given the
    // error's shape and checkLink's answer, judges it dead.
    if (classifyFailure(shape, m_fdm.checkLink()) == FailureKind::LinkDead)
        m_fdm.disconnect();
    throw StationError(message);
}

QSqlQuery Statements::execute(const QString& statement)
{
    if (deadlinePassed())
        throw StationError(TimeLimitMessage);
    const QString visible = withoutLiteralMarks(statement);
    if (m_onStatement)
        m_onStatement(visible);
    m_fdm.ensureConnected();
    applyLimits();
    QSqlQuery query(m_fdm.DB());
    query.setForwardOnly(true);
    if (m_fdm.engine() == Connection::Engine::Embedded) {
        // Only here do the marks matter: toSqliteDialect turns the marked dates into ISO literals
        // and drops every mark.
        if (!query.exec(toSqliteDialect(statement)))
            fail(query);
        return query;
    }
    // Prepared, so that the statement handle exists and takes its timeout before it runs.
    if (!query.prepare(visible))
        fail(query);
    OdbcHandles::setQueryTimeout(
        query, m_hasDeadline ? secondsLeft(m_deadline) : m_fdm.queryTimeoutSeconds());
    if (!query.exec())
        fail(query);
    return query;
}

void Statements::readInto(ResultSet& set, QSqlQuery& query)
{
    set.open(query);
    // A fetch can fail after exec succeeded, so the partly read set is closed before fail throws.
    if (query.lastError().type() != QSqlError::NoError) {
        set.close();
        fail(query);
    }
}

void Statements::beginTransaction()
{
    if (deadlinePassed())
        throw StationError(TimeLimitMessage);
    m_fdm.ensureConnected();
    applyLimits();
    if (m_fdm.engine() == Connection::Engine::Embedded) {
        // Takes the write lock at once (waiting for it within the limits), so that a read
        // inside the transaction can never block its own later write.
        QSqlQuery begin(m_fdm.DB());
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            fail(begin);
        return;
    }
    if (!m_fdm.DB().transaction())
        throw StationError(errorText(m_fdm.DB().lastError()));
}

void Statements::commit()
{
    if (!m_fdm.connected())
        throw StationError(QStringLiteral("The connection was lost before the commit"));
    if (sqlite3* db = sqliteHandle(m_fdm.DB())) {
        // Every write is done: the commit itself is not cut off by the deadline.
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        QSqlQuery commit(m_fdm.DB());
        // After a failed COMMIT the transaction may still be open, so it is rolled back and the
        // commit's own message is thrown.
        if (!commit.exec(QStringLiteral("COMMIT"))) {
            const QString message = errorText(commit.lastError());
            rollback();
            throw StationError(message);
        }
        return;
    }
    if (!m_fdm.DB().commit()) {
        const QString message = errorText(m_fdm.DB().lastError());
        m_fdm.DB().rollback();
        throw StationError(message);
    }
}

void Statements::rollback()
{
    if (!m_fdm.connected())
        return;
    if (sqlite3* db = sqliteHandle(m_fdm.DB())) {
        // Autocommit on means no transaction is open, so there is nothing to undo and ROLLBACK
        // would fail.
        if (sqlite3_get_autocommit(db))
            return;
        // The rollback itself must not be cut off by the progress handler.
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        QSqlQuery rollback(m_fdm.DB());
        if (!rollback.exec(QStringLiteral("ROLLBACK")))
            throw StationError(errorText(rollback.lastError()));
        return;
    }
    if (!m_fdm.DB().rollback())
        throw StationError(errorText(m_fdm.DB().lastError()));
}

QString Statements::sqlDate(const QDate& date) const
{
    return markStationLiteral(sqlDate(date, m_values.atLoad.usesSqlServer));
}

QString Statements::sqlDate(const QDate& date, bool usesSqlServer, const QLocale& locale)
{
    // 12 July 2026 gives '07.12.2026' for SQL Server, or DATEVALUE('12.07.2026') under a
    // dd.MM.yyyy short format.
    if (usesSqlServer)
        return u'\'' + date.toString(QStringLiteral("MM.dd.yyyy")) + u'\'';
    return QStringLiteral("DATEVALUE('") + locale.toString(date, QLocale::ShortFormat)
        + QStringLiteral("')");
}

QString Statements::sqlFloat(double value)
{
    // The general format with "." as the decimal separator, whatever the workstation's
    // separators are; no "-0".
    if (value == 0.0)
        value = 0.0;
    // -0.0 compares equal to 0.0, so the assignment above stores +0, which prints as '0'; with 15
    // significant digits, 0.1 prints as 0.1.
    return QString::number(value, 'g', 15);
}

bool Statements::databaseFileUnchanged() const { return m_fdm.fileUnchanged(); }

bool Statements::connected() const { return m_fdm.connected(); }

QString Statements::programDateStatement()
{
    return QStringLiteral("SELECT MAX(TARIH) AS TARIH FROM PTARIH");
}

QDate Statements::programDate()
{
    return query(programDateStatement()).asDate(QStringLiteral("TARIH"));
}

ResultSet Statements::query(const QString& statement)
{
    BusyGuard busy(m_onBusy);
    QSqlQuery executed = execute(statement);
    if (!executed.isSelect())
        throw StationError(QStringLiteral("CommandText does not return a result set"));
    ResultSet rows(QStringLiteral("rows"));
    readInto(rows, executed);
    return rows;
}

void Statements::command(const QString& statement)
{
    BusyGuard busy(m_onBusy);
    execute(statement);
}

qint64 Statements::insert(const QString& statement)
{
    BusyGuard busy(m_onBusy);
    QSqlQuery executed = execute(statement);
    // SQLite reports the new row id on the query itself; over ODBC it is read with a second
    // statement after the first one's cursor is released.
    if (m_fdm.engine() == Connection::Engine::Embedded)
        return executed.lastInsertId().toLongLong();
    executed.finish();
    QSqlQuery identity = execute(QStringLiteral("SELECT CAST(@@IDENTITY AS BIGINT) AS ID"));
    return identity.next() ? identity.value(0).toLongLong() : -1;
}

void Statements::lockCard(const QString& card)
{
    if (m_fdm.engine() == Connection::Engine::Embedded)
        return;
    const qint64 waitMs = m_hasDeadline ? std::max<qint64>(0, m_deadline.remainingTime())
                                        : Connection::BusyTimeoutMs;
    // The lock belongs to the transaction and is held until commit or rollback. The card enters
    // the resource name cut to 200 characters with its quotes doubled, so it stays one string
    // literal.
    QSqlQuery lock = execute(
        QStringLiteral("SET NOCOUNT ON; DECLARE @r INT; EXEC @r = sp_getapplock @Resource = "
                       "N'gatestation card %1', @LockMode = 'Exclusive', "
                       "@LockOwner = 'Transaction', @LockTimeout = %2; "
                       "SELECT @r AS R")
            .arg(QString(card.left(200)).replace(u'\'', QLatin1String("''")))
            .arg(waitMs));
    // sp_getapplock returns 0 or 1 when it grants the lock and a negative code on timeout,
    // deadlock or error.
    if (!lock.next() || lock.value(0).toInt() < 0)
        throw StationError(m_hasDeadline && deadlinePassed()
                ? TimeLimitMessage
                : QStringLiteral("The card %1 is being handled by another station").arg(card));
}

/*
 * Runs the inside count on a thread of its own. start creates the thread and a CountWorker moved
 * onto it, then queues begin. begin builds the settings, the connection and a timer on that
 * thread, counts once at once and then once each interval. Each result or error goes back to the
 * owner through a queued call and is emitted there as counted or failed. The destructor deletes
 * the worker on its own thread and waits for that before stopping the thread.
 */
#include "insidecounter.h"

#include <connection.h>
#include <errortext.h>
#include <settings.h>
#include <settingsvalues.h>
#include <stationerror.h>

#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Lives on the counter's thread: the settings, the connection and the timer are made and
// destroyed there.
class CountWorker : public QObject {
public:
    CountWorker(InsideCounter* owner, QString executablePath, int intervalMs)
        : m_owner(owner)
        , m_executablePath(std::move(executablePath))
        , m_intervalMs(intervalMs)
    {
    }

    void begin()
    {
        // Made in begin, not in the constructor, so they are created on the worker thread.
        m_settings = std::make_unique<Settings>(m_executablePath);
        m_connection = std::make_unique<Connection>(*m_settings, m_values);
        // The timer is a child of the worker, so deleting the worker on its thread also deletes
        // the timer.
        m_timer = new QTimer(this);
        m_timer->setInterval(m_intervalMs);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { countOnce(); });
        m_timer->start();
        countOnce();
    }

private:
    void countOnce()
    {
        InsideCounter* owner = m_owner;
        try {
            m_connection->ensureConnected();
            const InsideCounts counts = InsideCounter::count(*m_connection);
            QMetaObject::invokeMethod(
                owner, [owner, counts] { emit owner->counted(counts); }, Qt::QueuedConnection);
        } catch (const StationError& error) {
            // After a failure the connection is dropped, so the next tick's ensureConnected
            // connects again.
            m_connection->disconnect();
            const QString message = error.message();
            QMetaObject::invokeMethod(
                owner, [owner, message] { emit owner->failed(message); }, Qt::QueuedConnection);
        }
    }

    InsideCounter* m_owner;
    QString m_executablePath;
    int m_intervalMs;
    SettingsValues m_values;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Connection> m_connection;
    QTimer* m_timer = nullptr;
};

}

InsideCounter::InsideCounter(QString executablePath, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_executablePath(std::move(executablePath))
    , m_intervalMs(intervalMs)
{
    qRegisterMetaType<InsideCounts>();
}

InsideCounter::~InsideCounter()
{
    if (!m_thread)
        return;
    QObject* worker = m_worker;
    // The blocking call waits until the worker, with its connection and timer, is deleted on its
    // own thread, and only then is the thread stopped.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void InsideCounter::start()
{
    // A second call does nothing.
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("inside counter"));
    auto* worker = new CountWorker(this, m_executablePath, m_intervalMs);
    worker->moveToThread(m_thread);
    m_worker = worker;
    m_thread->start();
    QMetaObject::invokeMethod(
        worker, [worker] { worker->begin(); }, Qt::QueuedConnection);
}

QString InsideCounter::statement()
{
    return QStringLiteral(
        "SELECT GDEPKODU, COUNT(*) FROM PTURNIKEGC WHERE ICERIDE = 'E' GROUP BY GDEPKODU");
}

InsideCounts InsideCounter::count(Connection& connection)
{
    QSqlQuery query(connection.DB());
    query.setForwardOnly(true);
    if (!query.exec(statement()))
        throw StationError(errorText(query.lastError()));
    InsideCounts counts;
    while (query.next()) {
        DepartmentCount count;
        // A NULL department becomes an empty string; any other department is trimmed.
        count.department
            = query.value(0).isNull() ? QString() : query.value(0).toString().trimmed();
        count.inside = query.value(1).toInt();
        counts << count;
    }
    // Sorting by department name gives the same order whatever the database returns; the empty
    // name sorts first.
    std::sort(counts.begin(), counts.end(), [](const DepartmentCount& a, const DepartmentCount& b) {
        return a.department < b.department;
    });
    return counts;
}

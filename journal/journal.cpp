/*
 * Writes journal events into SQLite on a thread of its own. record stamps an event and queues it
 * under the mutex, or drops it when the queue plus the batch in flight has reached maxPending. run
 * waits, lets a burst gather, takes up to 2000 events and writes them in one transaction,
 * numbering them after the highest sequence seen. On failure the batch goes back to the front of
 * the queue and the loop retries after a pause; the first failure emits problem and the next
 * success emits recovered. Retention trimming runs in bounded steps between batches, and flush and
 * trimNow wait on counters that the loop advances.
 */
#include "journal.h"

#include "journalstore.h"

#include <stationerror.h>

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>

namespace {

// Gives each Journal its own connection name, so several journals can exist at once.
QAtomicInt journalCounter;

// Events per transaction: big enough for a burst, small enough that one write is short.
constexpr std::size_t BatchLimit = 2000;

}

Journal::Journal(QString path)
    : Journal(std::move(path), Options {})
{
}

Journal::Journal(QString path, Options options)
    : m_path(std::move(path))
    , m_options(std::move(options))
    , m_connectionName(
          QStringLiteral("journal.writer.%1").arg(journalCounter.fetchAndAddRelaxed(1)))
{
    qRegisterMetaType<JournalEvent>();
    // The thread starts last, after every member that run reads has been set.
    m_thread = std::thread([this] { run(); });
}

Journal::~Journal()
{
    {
        // m_stop is set under the mutex, so run cannot miss it between its check and its wait.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QDateTime Journal::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

void Journal::record(JournalEvent event)
{
    if (!event.time.isValid())
        event.time = now();
    // Any sequence the caller set is discarded; writeBatch assigns the real one.
    event.sequence = 0;
    {
        std::lock_guard lock(m_mutex);
        ++m_recorded;
        // Events in flight count too. With maxPending 1000, 900 queued and 100 being written, the
        // next event is dropped. A dropped event still counts as handled, so flush does not wait
        // for it.
        if (static_cast<qint64>(m_queue.size()) + m_inFlight >= m_options.maxPending) {
            ++m_dropped;
            ++m_handled;
            return;
        }
        m_queue.push_back(std::move(event));
    }
    m_wake.notify_one();
}

bool Journal::flush(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // flush waits only for events recorded up to this moment, and it also returns true once the
    // writer has stopped.
    const qint64 target = m_recorded;
    m_wake.notify_one();
    return m_done.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return m_handled >= target || m_stop; });
}

bool Journal::trimNow(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Each call takes its own ticket, and a pass answers every ticket taken before it began.
    const qint64 target = ++m_trimRequests;
    m_wake.notify_one();
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return m_trimsDone >= target || m_stop; });
}

qint64 Journal::droppedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

qint64 Journal::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<qint64>(m_queue.size()) + m_inFlight;
}

qint64 Journal::lastSequence() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSequence;
}

bool Journal::writable() const
{
    std::lock_guard lock(m_mutex);
    return m_writable;
}

void Journal::fail(const QString& message)
{
    closeFile();
    {
        std::lock_guard lock(m_mutex);
        m_writable = false;
    }
    // problem is emitted once per outage; run clears m_reported when a write succeeds again.
    if (!m_reported) {
        m_reported = true;
        emit problem(message);
    }
}

void Journal::closeFile()
{
    if (!m_open)
        return;
    m_open = false;
    JournalStore::close(m_connectionName);
}

bool Journal::ensureOpen()
{
    // SQLite goes on writing into a file that was removed or replaced while it is open, and
    // those events would be lost with it: look at the path before every write.
    if (m_open && !QFileInfo(m_path).isFile()) {
        fail(QStringLiteral("The event journal %1 was removed; a new one is started").arg(m_path));
        closeFile();
    }
    if (m_open)
        return true;
    try {
        // On open, the highest sequence in the file is read so numbering continues after it. The
        // max keeps the higher number already in memory when the file is a new one.
        QSqlDatabase db = JournalStore::open(m_connectionName, m_path, true);
        QSqlQuery query(db);
        if (!query.exec(JournalStore::maxSequenceStatement()) || !query.next())
            throw StationError(
                QStringLiteral("Cannot read %1: %2").arg(m_path, query.lastError().text()));
        const qint64 highest = query.value(0).toLongLong();
        std::lock_guard lock(m_mutex);
        m_lastSequence = std::max(m_lastSequence, highest);
    } catch (const StationError& error) {
        JournalStore::close(m_connectionName);
        fail(QStringLiteral("The event journal cannot be written: %1").arg(error.message()));
        return false;
    }
    m_open = true;
    return true;
}

bool Journal::writeBatch(std::deque<JournalEvent>& batch)
{
    qint64 sequence;
    {
        std::lock_guard lock(m_mutex);
        sequence = m_lastSequence;
    }
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (!db.transaction()) {
            error = db.lastError().text();
        } else {
            QSqlQuery insert(db);
            if (!insert.prepare(JournalStore::insertStatement())) {
                error = insert.lastError().text();
            } else {
                for (JournalEvent& event : batch) {
                    // Numbers are assigned from a local copy, and m_lastSequence moves only after
                    // a commit, so a rolled-back batch gets the same numbers on the next try.
                    event.sequence = ++sequence;
                    JournalStore::bindEvent(insert, event);
                    if (!insert.exec()) {
                        error = insert.lastError().text();
                        break;
                    }
                }
            }
            insert.finish();
            if (error.isEmpty() && !db.commit())
                error = db.lastError().text();
            if (!error.isEmpty())
                db.rollback();
        }
    }
    if (!error.isEmpty()) {
        fail(QStringLiteral("The event journal %1 cannot be written: %2").arg(m_path, error));
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_lastSequence = sequence;
    return true;
}

int Journal::trimStep()
{
    // Returns 0 when retention is off, which ends a pass at once whenever retentionBatch is
    // positive.
    if (m_options.retentionDays <= 0)
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery remove(db);
    remove.prepare(JournalStore::retentionStatement());
    // The cutoff is bound as milliseconds since the epoch, followed by the step size. A failed
    // delete counts as zero rows.
    remove.addBindValue(now().addDays(-m_options.retentionDays).toMSecsSinceEpoch());
    remove.addBindValue(m_options.retentionBatch);
    if (!remove.exec())
        return 0;
    return remove.numRowsAffected();
}

void Journal::run()
{
    using Clock = std::chrono::steady_clock;
    auto nextTrim = Clock::now();
    bool trimming = true; // a retention pass runs at start
    qint64 passTarget = 0; // the trim requests this pass answers

    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!trimming) {
            // Wakes on stop, a new event, a trim request, or when the next periodic pass is due.
            m_wake.wait_until(lock, nextTrim,
                [&] { return m_stop || !m_queue.empty() || m_trimRequests > m_trimsDone; });
            if (m_trimRequests > m_trimsDone || Clock::now() >= nextTrim) {
                trimming = true;
                // Requests that arrive during a pass are answered by the pass after it.
                passTarget = m_trimRequests;
            }
        }
        if (!m_queue.empty() && !m_stop) {
            // Let a burst gather so that one transaction takes it.
            lock.unlock();
            // The lock is released while sleeping, so record can keep queuing.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_options.batchDelayMs));
            lock.lock();
        }
        std::deque<JournalEvent> batch;
        while (!m_queue.empty() && batch.size() < BatchLimit) {
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        // m_inFlight keeps the batch counted in pendingCount and in the maxPending check while it
        // is out of the queue.
        m_inFlight = static_cast<qint64>(batch.size());
        // Stop is read together with the batch, so the last round still writes what was queued.
        const bool stopping = m_stop;
        lock.unlock();

        const bool ok = ensureOpen() && (batch.empty() || writeBatch(batch));
        // One bounded step per round, so a long pass never holds back the events.
        const int trimmed = ok && trimming ? trimStep() : 0;

        lock.lock();
        m_inFlight = 0;
        if (ok) {
            m_handled += static_cast<qint64>(batch.size());
            // A step that removed fewer than retentionBatch rows ends the pass; with a batch of
            // 500, removing 120 rows means nothing older is left.
            if (trimming && trimmed < m_options.retentionBatch) {
                trimming = false;
                m_trimsDone = std::max(m_trimsDone, passTarget);
                nextTrim = Clock::now() + std::chrono::milliseconds(m_options.retentionIntervalMs);
            }
            if (!m_writable) {
                m_writable = true;
                m_reported = false;
                const qint64 dropped = m_dropped;
                // recovered is emitted without the lock, so its receivers can call the journal's
                // locking methods.
                lock.unlock();
                emit recovered(dropped);
                lock.lock();
            }
        } else {
            // Keep the batch, in order, for the next try.
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                m_queue.push_front(std::move(*it));
        }
        // Wakes flush and trimNow to check their counters again.
        m_done.notify_all();

        // On stop the loop ends once the queue is empty or a write fails; a failed batch then
        // stays in the queue.
        if (stopping && (m_queue.empty() || !ok))
            break;
        // After a failure the loop waits retryIntervalMs before the next try, unless stop comes
        // first.
        if (!ok)
            m_wake.wait_for(
                lock, std::chrono::milliseconds(m_options.retryIntervalMs), [&] { return m_stop; });
    }
    // Setting m_stop lets any flush or trimNow still waiting return.
    m_stop = true;
    lock.unlock();
    m_done.notify_all();
    closeFile();
}

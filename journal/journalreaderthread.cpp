/*
 * Runs JournalReader jobs on a QThread of their own through a worker object moved onto that
 * thread. post() queues each job with a queued call, so jobs run one at a time in the order
 * posted. The worker makes its reader on first use, on its own thread, and throws it away after a
 * StationError so the next job opens the file afresh. The destructor deletes the worker on its
 * thread and waits before stopping the thread.
 */
#include "journalreaderthread.h"

#include "journalreader.h"

#include <stationerror.h>

#include <QObject>
#include <QThread>

#include <memory>

namespace {

// Lives on the reader's thread, which makes and destroys the reader's connection.
class ReaderWorker : public QObject {
public:
    explicit ReaderWorker(QString path)
        : m_path(std::move(path))
    {
    }

    void run(const std::function<void(JournalReader&)>& job,
        const std::function<void(const QString&)>& onError)
    {
        // Created here rather than in the constructor so the reader's connection is made on the
        // worker thread.
        if (!m_reader)
            m_reader = std::make_unique<JournalReader>(m_path);
        try {
            job(*m_reader);
        } catch (const StationError& error) {
            // A file that could not be read is opened afresh by the next job.
            m_reader.reset();
            if (onError)
                onError(error.message());
        }
    }

private:
    QString m_path;
    std::unique_ptr<JournalReader> m_reader;
};

}

JournalReaderThread::JournalReaderThread(QString journalPath)
    : m_thread(new QThread)
    , m_worker(new ReaderWorker(std::move(journalPath)))
{
    m_thread->setObjectName(QStringLiteral("journal reader"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

JournalReaderThread::~JournalReaderThread()
{
    QObject* worker = m_worker;
    // The call blocks until the worker, and with it the reader's connection, has been destroyed on
    // the thread that made them.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void JournalReaderThread::post(
    std::function<void(JournalReader&)> job, std::function<void(const QString&)> onError)
{
    auto* worker = static_cast<ReaderWorker*>(m_worker);
    QMetaObject::invokeMethod(
        worker,
        [worker, job = std::move(job), onError = std::move(onError)] { worker->run(job, onError); },
        Qt::QueuedConnection);
}

#pragma once

#include <QString>

#include <functional>

class QObject;
class QThread;
class JournalReader;

// A JournalReader on a thread of its own, so that a window's queries never wait on its own
// thread. Jobs run there one after another, in the order posted; a job hands its answer back
// with QMetaObject::invokeMethod(receiver, ..., Qt::QueuedConnection), and an answer to a
// receiver destroyed meanwhile is dropped by Qt. A StationError that escapes a job goes to the
// job's error handler when it has one. Create, post and destroy on one thread; the destructor
// waits for the running job and drops the ones not started.
class JournalReaderThread {
public:
    explicit JournalReaderThread(QString journalPath);
    ~JournalReaderThread();
    JournalReaderThread(const JournalReaderThread&) = delete;
    JournalReaderThread& operator=(const JournalReaderThread&) = delete;

    void post(std::function<void(JournalReader&)> job,
        std::function<void(const QString& message)> onError = {});

private:
    QThread* m_thread;
    QObject* m_worker;
};

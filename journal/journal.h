#pragma once

#include "journalevent.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The station's event journal: an SQLite file of its own (never the facility database), written
// by a thread of its own.
//
// record() may be called from any thread and never waits for the disk: it puts the event on a
// queue in memory, and the writer thread writes what has gathered within BatchDelayMs in one
// transaction. A killed process loses at most the events not yet written.
//
// The writer assigns each event its sequence number as it writes it: one more than the last,
// never less than the highest in the file when it was opened, so numbers neither repeat nor
// go back across restarts or when the wall clock is set back.
//
// When the file cannot be written (disk full, folder gone, file removed or replaced), the
// journal emits problem() once, keeps at most Options::maxPending events in memory (later ones
// are dropped and counted), tries again every retryIntervalMs (reopening the file at its path,
// creating it anew when it was removed), writes what it kept, and emits recovered(). The
// signals are emitted on the writer thread; connect them queued to a window.
//
// Events older than retentionDays are removed by the writer a batch at a time between its
// writes. Create and destroy on one thread; the destructor writes what it can and stops.
class Journal : public QObject {
    Q_OBJECT

public:
    struct Options {
        int maxPending = 100000; // events kept in memory while the file cannot be written
        int retentionDays = 180; // 0 or less: keep everything
        int retryIntervalMs = 2000;
        int batchDelayMs = 20; // how long the writer gathers events before a write
        int retentionBatch = 5000; // events removed per retention step
        int retentionIntervalMs = 10 * 60 * 1000; // between two retention passes
        // The wall clock for events recorded without a time and for the retention bound.
        std::function<QDateTime()> clock;
    };

    explicit Journal(QString path, Options options);
    explicit Journal(QString path);
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Any thread. An event without a time gets the clock's now; its sequence is always set by
    // the journal. Never blocks on the disk.
    void record(JournalEvent event);

    // Waits until every event recorded before the call is written or dropped; false when that
    // took longer than `timeoutMs` (the file cannot be written).
    bool flush(int timeoutMs = 5000);

    // Runs a retention pass now instead of at its interval and waits for it; false when it
    // did not end within `timeoutMs`.
    bool trimNow(int timeoutMs = 30000);

    const QString& path() const { return m_path; }
    qint64 droppedCount() const;
    qint64 pendingCount() const;
    // The sequence number of the last event written (0 before the first).
    qint64 lastSequence() const;
    // False from a failed write until the next good one.
    bool writable() const;

signals:
    // Once per outage: why the journal cannot be written.
    void problem(const QString& message);
    // The journal writes again; `dropped` events were lost since the start of the program.
    void recovered(qint64 dropped);

private:
    void run();
    bool ensureOpen();
    void closeFile();
    bool writeBatch(std::deque<JournalEvent>& batch);
    int trimStep();
    void fail(const QString& message);
    QDateTime now() const;

    const QString m_path;
    const Options m_options;
    const QString m_connectionName;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the writer: events, a trim request, stop
    std::condition_variable m_done; // flush and trimNow: progress
    std::deque<JournalEvent> m_queue;
    qint64 m_inFlight = 0; // taken by the writer, not yet written
    qint64 m_recorded = 0;
    qint64 m_handled = 0; // written or dropped
    qint64 m_dropped = 0;
    qint64 m_lastSequence = 0;
    qint64 m_trimRequests = 0;
    qint64 m_trimsDone = 0;
    bool m_writable = true;
    bool m_stop = false;

    // Writer thread only.
    bool m_open = false;
    bool m_reported = false;

    std::thread m_thread;
};

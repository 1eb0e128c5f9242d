#pragma once

#include "station.h"
#include "viewrelay.h"

#include <connection.h>
#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>

#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// The gate engine on a thread of its own. The scanning loop, every call of the reader library
// and the engine's own database connection run on that thread, so nothing done with the
// screen (a prompt, a message box, the reader definitions window, the KDT-4000 window, moving
// the window) ever pauses a gate. The window sees the engine through a ViewRelay (the panels,
// the radio item, the reading log, the message board, the notices, handed over between two
// visits) and sends it commands, queued and run in order: on the idle engine at once, on a
// scanning engine between two visits. A command's error comes back as commandFailed.
//
// Made, used and destroyed on the window's thread; the parts it owns (station(),
// connection()) belong to the engine's thread and may be touched from the
// window's thread only while the engine is idle (tests, benchmarks). Destroying it stops the
// scanning loop after the visit under way (a passage under way commits or rolls back), closes
// the engine's connection and ends the thread.
class EngineThread : public QObject {
    Q_OBJECT

public:
    enum class Command { WindowShown, OpenPort, StartScanning, LoadReaders };

    // `executablePath` places the settings file, which the engine reads through a Settings of
    // its own.
    EngineThread(const QString& executablePath, ReaderController& controller, StationView& window);
    ~EngineThread() override;
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Start-up: opens the engine's connection on its thread and waits for it. The error, or an
    // empty text. The connection's handlers (a new database, a file changed) are set before.
    QString openDatabase();

    // The operator's commands.
    void windowShown();
    void openPortAndLoad();
    void startScanning();
    void stopScanning();
    void loadReaders();

    // The reader library as the window's thread may use it (the KDT-4000 window): every call
    // runs on the engine's thread through callController.
    ReaderController& controllerOnEngine() { return m_controllerOnEngine; }

    // True while no command waits or runs (the scanning loop runs inside the command that
    // started it).
    bool idle() const { return m_unfinished.load() == 0; }
    // Window thread: the scanning loop runs, as the window was last told.
    bool loopRunning() const { return m_relay.loopRunningShown(); }
    // Window thread: hands over what the engine published and not yet handed over.
    void deliverView() { m_relay.deliver(); }

    // Runs on the engine's thread at every pause between two visits, before the queued
    // commands; tests keep the window in step with the engine there.
    void setVisitObserver(std::function<void()> observer);

    Station& station() { return m_station; }
    Connection& connection() { return m_connection; }

signals:
    void commandFailed(EngineThread::Command command, const QString& message);
    // Every command sent so far has run (sent from the engine's thread).
    void becameIdle();

private:
    // Queues `work` for the engine's thread.
    void post(std::function<void()> work);
    void run(Command command, const std::function<void()>& work);
    // Engine thread: runs the commands queued so far, in order.
    void runQueued();
    // Runs `call` on the engine's thread, after the commands before it (between two visits
    // while scanning), and waits for it, letting the window repaint meanwhile but not take the
    // operator's input. Its exception is raised here.
    int32_t callController(const std::function<int32_t(ReaderController&)>& call);

    class ControllerOnEngine : public ReaderController {
    public:
        explicit ControllerOnEngine(EngineThread& engine)
            : m_engine(engine)
        {
        }
        int32_t OpenPort(int32_t port, int32_t baudRate) override;
        int32_t Read(int32_t readerId, char* cardBuffer) override;
        int32_t Delete(int32_t readerId) override;
        int32_t Relay(int32_t readerId, int32_t relay) override;

    private:
        EngineThread& m_engine;
    };

    Settings m_settings;
    ReaderController& m_controller;
    ViewRelay m_relay;
    SettingsValues m_values;
    Connection m_connection;
    Statements m_statements;
    Station m_station;
    ControllerOnEngine m_controllerOnEngine { *this };

    QThread m_thread;
    QObject* m_worker; // lives on m_thread; receives the queued commands
    std::mutex m_queueMutex;
    std::deque<std::function<void()>> m_queue;
    std::atomic<int> m_unfinished { 0 };
    std::atomic<bool> m_queued { false };
    std::atomic<bool> m_closing { false };
    std::function<void()> m_visitObserver;
    std::mutex m_observerMutex;
};

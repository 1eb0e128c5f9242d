/*
 * Runs the gate engine on its own thread behind a worker QObject. Commands are queued in a
 * mutex-guarded deque, and each post sends one queued call to the worker that drains the deque.
 * Because the scanning loop runs inside a command, the ViewRelay's between-visits callback drains
 * the same deque, so later commands still run while scanning. callController lets the window's
 * thread call the reader library on the engine's thread and wait there in a local event loop. The
 * destructor stops the loop, disconnects on the engine's thread and waits for the thread to end.
 */
#include "enginethread.h"

#include <stationerror.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

EngineThread::EngineThread(
    const QString& executablePath, ReaderController& controller, StationView& window)
    : m_settings(executablePath)
    , m_controller(controller)
    , m_relay(window)
    , m_connection(m_settings, m_values)
    , m_statements(m_connection, m_values)
    , m_station(m_settings, m_values, m_statements, controller, m_relay)
    , m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("gate engine"));
    // Moved before the thread starts, so every invokeMethod on m_worker runs on the engine's
    // thread.
    m_worker->moveToThread(&m_thread);
    // The observer is copied under the lock and called outside it, so setVisitObserver from
    // another thread does not wait for it to finish.
    m_relay.setBetweenVisits([this] {
        std::function<void()> observer;
        {
            std::lock_guard lock(m_observerMutex);
            observer = m_visitObserver;
        }
        if (observer)
            observer();
        // While the scanning loop runs, the queued calls from post cannot reach the worker, so the
        // commands queued meanwhile run here, between two visits.
        if (m_queued.load())
            runQueued();
    });
    m_thread.start();
}

EngineThread::~EngineThread()
{
    // From here on, runQueued drops each remaining command without running it but still counts it
    // as finished.
    m_closing = true;
    setVisitObserver(nullptr);
    // The loop ends after the visit under way; the commands still queued are dropped.
    m_station.stopScanning();
    QThread* windowThread = QThread::currentThread();
    // Queued behind the commands still waiting. The worker is moved back to the window's thread
    // before quit so that it can be deleted there.
    QMetaObject::invokeMethod(m_worker, [this, windowThread] {
        m_connection.disconnect();
        m_worker->moveToThread(windowThread);
        QThread::currentThread()->quit();
    });
    // A visit observer may be waiting for the window's thread: let it return.
    while (!m_thread.wait(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    delete m_worker;
}

QString EngineThread::openDatabase()
{
    QString error;
    QMetaObject::invokeMethod(
        m_worker,
        [this, &error] {
            try {
                m_connection.open();
            } catch (const std::exception& e) {
                error = messageOf(e);
            }
        },
        Qt::BlockingQueuedConnection);
    return error;
}

void EngineThread::setVisitObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_observerMutex);
    m_visitObserver = std::move(observer);
}

void EngineThread::post(std::function<void()> work)
{
    // Counted before the work is queued, so idle() cannot read 0 while a command waits.
    ++m_unfinished;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(work));
        m_queued = true;
    }
    // One call per post: a call that finds the deque already emptied by an earlier drain returns
    // at once.
    QMetaObject::invokeMethod(
        m_worker, [this] { runQueued(); }, Qt::QueuedConnection);
}

void EngineThread::runQueued()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty()) {
                m_queued = false;
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!m_closing)
            work();
        // The window hears of the command's effects before it counts as done.
        m_relay.publish(m_station.loopRunning());
        // With two commands posted the count goes 2, 1, 0, and becameIdle is emitted only after
        // the second.
        if (--m_unfinished == 0)
            emit becameIdle();
    }
}

void EngineThread::run(Command command, const std::function<void()>& work)
{
    // Any std::exception from the command becomes commandFailed with the command's kind; the queue
    // carries on with the next command.
    post([this, command, work] {
        try {
            work();
        } catch (const std::exception& error) {
            emit commandFailed(command, messageOf(error));
        }
    });
}

void EngineThread::windowShown()
{
    run(Command::WindowShown, [this] { m_station.windowShown(); });
}

void EngineThread::openPortAndLoad()
{
    run(Command::OpenPort, [this] { m_station.openPortAndLoad(); });
}

void EngineThread::startScanning()
{
    run(Command::StartScanning, [this] { m_station.startScanning(); });
}

void EngineThread::stopScanning()
{
    post([this] { m_station.stopScanning(); });
}

void EngineThread::loadReaders()
{
    run(Command::LoadReaders, [this] { m_station.loadReaders(); });
}

int32_t EngineThread::callController(const std::function<int32_t(ReaderController&)>& call)
{
    // Shared with the engine's side, which may finish after this call has returned; `done` and
    // `wait` are touched on this thread only.
    struct Call {
        int32_t result = 0;
        std::exception_ptr error;
        bool done = false;
        QEventLoop* wait = nullptr;
    };
    // Shared by the caller, the engine's lambda and the queued reply, so it lives until the last
    // of them is done with it.
    const auto state = std::make_shared<Call>();
    post([this, state, call] {
        try {
            state->result = call(m_controller);
        } catch (...) {
            state->error = std::current_exception();
        }
        // Invoked on this object, which lives on the window's thread, so done and wait are only
        // ever touched there.
        QMetaObject::invokeMethod(
            this,
            [state] {
                state->done = true;
                if (state->wait)
                    state->wait->quit();
            },
            Qt::QueuedConnection);
    });
    QEventLoop wait;
    state->wait = &wait;
    // done is checked before each exec and again after it returns, so the wait ends only once the
    // reply has run.
    while (!state->done)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    state->wait = nullptr;
    // An exception the library raised on the engine's thread is raised again here, on the caller's
    // thread.
    if (state->error)
        std::rethrow_exception(state->error);
    return state->result;
}

int32_t EngineThread::ControllerOnEngine::OpenPort(int32_t port, int32_t baudRate)
{
    return m_engine.callController([=](ReaderController& c) { return c.OpenPort(port, baudRate); });
}

int32_t EngineThread::ControllerOnEngine::Read(int32_t readerId, char* cardBuffer)
{
    // cardBuffer is captured as a pointer, so the library writes into it on the engine's thread
    // while the caller waits.
    return m_engine.callController(
        [=](ReaderController& c) { return c.Read(readerId, cardBuffer); });
}

int32_t EngineThread::ControllerOnEngine::Delete(int32_t readerId)
{
    return m_engine.callController([=](ReaderController& c) { return c.Delete(readerId); });
}

int32_t EngineThread::ControllerOnEngine::Relay(int32_t readerId, int32_t relay)
{
    return m_engine.callController([=](ReaderController& c) { return c.Relay(readerId, relay); });
}

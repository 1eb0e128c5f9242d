#pragma once

#include "mainwindow.h"

#include <connection.h>
#include <enginethread.h>
#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <station.h>

#include <journal.h>

#include <functional>
#include <memory>

class ReadersWindow;

// The running station, composed in start-up order: the event journal, the main window, the
// gate engine on its own thread (EngineThread: the scanning loop, the reader library and the
// engine's database connection), whose start-up connects to the database, the window's own
// database connection and the reader definitions window, created hidden, which uses it.
// Everything stays until the object is destroyed, which is when the process ends; the engine
// goes first, after the visit under way. The program, the end-to-end tests, the demo's
// screenshot and the benchmarks all run this one composition.
//
// The constructor never fails for a database that cannot be reached: the connect error is
// shown in the standard error box and start-up goes on (the next statement tries again).
// The window is not shown here; showing it reads the port settings. Window thread only.
class StationApp {
public:
    struct Options {
        // The reader library; by default ContA100 from the executable's folder, else from the
        // system's search path.
        std::unique_ptr<ReaderController> controller;
        // Replaces the main window's message and input boxes where set, from the first moment
        // (the connect error already goes through it).
        MainWindow::Dialogs dialogs;
        // Replaces the reader definitions window's error box where set.
        std::function<void(const QString& message)> readersWindowError;
        // False: the engine records nothing in the event journal (to measure what recording
        // costs a gate).
        bool recordEvents = true;
    };

    // `executablePath` places the settings file (and so the embedded database) beside it.
    StationApp(const QString& executablePath, Options options);
    explicit StationApp(const QString& executablePath)
        : StationApp(executablePath, Options())
    {
    }
    ~StationApp();
    StationApp(const StationApp&) = delete;
    StationApp& operator=(const StationApp&) = delete;

    MainWindow& mainWindow() { return m_mainWindow; }
    EngineThread& engine() { return *m_engine; }
    // The engine's parts: touch them only while the engine is idle (settle()).
    Station& station() { return m_engine->station(); }
    // The window's own connection (the reader definitions window's).
    Connection& connection() { return m_connection; }
    Settings& settings() { return m_settings; }
    ReaderController& controller() { return *m_controller; }
    ReadersWindow& readersWindow() { return *m_readersWindow; }
    Journal& journal() { return *m_journal; }

    // Lets the window's events run until the engine has run every command sent to it (a scan
    // counts until it ends), then hands its last changes to the window. For programs that press
    // the buttons themselves: the benchmarks, the demo's screenshot, the tests.
    void settle();

private:
    Settings m_settings;
    std::unique_ptr<ReaderController> m_controller;

    // The event journal, before the window and the engine that record into it, so it is
    // destroyed after them and writes their last events.
    std::unique_ptr<Journal> m_journal;
    MainWindow m_mainWindow;
    std::unique_ptr<EngineThread> m_engine;
    SettingsValues m_values; // of the window's connection
    Connection m_connection;
    std::unique_ptr<ReadersWindow> m_readersWindow;
};

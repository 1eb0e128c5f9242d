#pragma once

#include "mainwindow.h"

#include <connection.h>
#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>
#include <station.h>

#include <journal.h>

#include <functional>
#include <memory>

class ReadersWindow;

// The running station, composed in start-up order: the main window, the statement helpers,
// the database connection, whose opening connects to the database, and the reader definitions
// window, created hidden. With them live the settings file, the settings values, the reader
// controller and the gate engine. Everything stays until the object is destroyed, which is
// when the process ends. The program, the end-to-end tests, the demo's screenshot and the
// benchmarks all run this one composition.
//
// The constructor never fails for a database that cannot be reached: the connect error is
// shown in the standard error box and start-up goes on (the next statement tries again).
// The window is not shown here; showing it reads the port settings. User-interface thread
// only.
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
    };

    // `executablePath` places the settings file (and so the embedded database) beside it.
    explicit StationApp(const QString& executablePath, Options options = {});
    ~StationApp();
    StationApp(const StationApp&) = delete;
    StationApp& operator=(const StationApp&) = delete;

    MainWindow& mainWindow() { return m_mainWindow; }
    Station& station() { return m_station; }
    Connection& connection() { return m_connection; }
    Statements& statements() { return m_statements; }
    Settings& settings() { return m_settings; }
    ReaderController& controller() { return *m_controller; }
    ReadersWindow& readersWindow() { return *m_readersWindow; }
    Journal& journal() { return *m_journal; }

private:
    Settings m_settings;
    SettingsValues m_values;
    std::unique_ptr<ReaderController> m_controller;

    // The event journal, before the window and the engine that record into it, so it is
    // destroyed after them and writes their last events.
    std::unique_ptr<Journal> m_journal;
    MainWindow m_mainWindow;
    Statements m_statements; // refers to the connection, which is made next and used after it
    Connection m_connection;
    Station m_station;
    std::unique_ptr<ReadersWindow> m_readersWindow;
};

#pragma once

#include "mainwindow.h"

#include <connection.h>
#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>
#include <station.h>

#include <QDialog>
#include <functional>
#include <memory>

// The running station, composed in start-up order: the main window mainWindow, the query data
// module statements, the connection data module connection, whose creation connects to the
// database, and the reader definitions window readersWindow, created hidden. With them live the
// settings file, the settings values, the reader controller and the gate engine. Everything stays
// until the object is destroyed, which is when the process ends.
//
// The constructor never fails for a database that cannot be reached: the connect error is
// shown in the standard error box and start-up goes on (the next statement tries again).
// The window is not shown here; showing it runs onShown. User-interface thread only.
class StationApp {
public:
    // Creates the reader definitions window over the main window.
    using ReadersWindowFactory = std::function<QDialog*(Connection& connection, QWidget* parent)>;

    // `executablePath` places the settings file (and so the embedded database) beside it.
    // `dialogs` replaces the main window's message and input boxes where its members are set,
    // from the first moment (the connect error already goes through it).
    StationApp(const QString& executablePath, std::unique_ptr<ReaderController> controller,
        const ReadersWindowFactory& makeReadersWindow, const MainWindow::Dialogs& dialogs = {});
    StationApp(const StationApp&) = delete;
    StationApp& operator=(const StationApp&) = delete;

    Settings settings;
    SettingsValues values;
    std::unique_ptr<ReaderController> controller;

    MainWindow mainWindow;
    Statements statements; // refers to connection, which is constructed next and only used after it
    Connection connection;
    Station station;
    std::unique_ptr<QDialog> readersWindow;
};

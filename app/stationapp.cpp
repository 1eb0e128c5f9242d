#include "stationapp.h"

#include <stationerror.h>

#include <QCursor>
#include <QGuiApplication>

StationApp::StationApp(const QString& executablePath,
    std::unique_ptr<ReaderController> readerController,
    const ReadersWindowFactory& makeReadersWindow, const MainWindow::Dialogs& dialogs)
    : settings(executablePath)
    , controller(std::move(readerController))
    , statements(connection, values)
    , connection(settings, values)
    , station(settings, values, statements, *controller, mainWindow)
{
    if (dialogs.showMessage)
        mainWindow.dialogs.showMessage = dialogs.showMessage;
    if (dialogs.showError)
        mainWindow.dialogs.showError = dialogs.showError;
    if (dialogs.inputQuery)
        mainWindow.dialogs.inputQuery = dialogs.inputQuery;

    statements.onQueryError
        = [this](const QString& message) { mainWindow.dialogs.showMessage(message); };
    statements.onBusy = [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };

    try {
        connection.open();
    } catch (const std::exception& error) {
        mainWindow.dialogs.showError(messageOf(error));
    }

    readersWindow.reset(makeReadersWindow(connection, &mainWindow));
    readersWindow->hide();
    mainWindow.attach(station, settings, *readersWindow, *controller);
}

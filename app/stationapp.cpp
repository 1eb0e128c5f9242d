#include "stationapp.h"

#include <stationerror.h>

#include <QCursor>
#include <QGuiApplication>

StationApp::StationApp(const QString& executablePath,
    std::unique_ptr<ReaderController> readerController,
    const ReadersWindowFactory& makeReadersWindow, const TFMain::Dialogs& dialogs)
    : settings(executablePath)
    , controller(std::move(readerController))
    , FSDM(FDM, values)
    , FDM(settings, values)
    , station(settings, values, FSDM, *controller, FMain)
{
    if (dialogs.showMessage)
        FMain.dialogs.showMessage = dialogs.showMessage;
    if (dialogs.showError)
        FMain.dialogs.showError = dialogs.showError;
    if (dialogs.inputQuery)
        FMain.dialogs.inputQuery = dialogs.inputQuery;

    FSDM.onQueryError = [this](const QString& message) { FMain.dialogs.showMessage(message); };
    FSDM.onBusy = [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };

    try {
        FDM.DataModuleCreate();
    } catch (const std::exception& error) {
        FMain.dialogs.showError(messageOf(error));
    }

    FPReaders.reset(makeReadersWindow(FDM, &FMain));
    FPReaders->hide();
    FMain.attach(station, settings, *FPReaders, *controller);
}

// gatestation: the gate-control station. Start-up composes the station (StationApp), shows the
// main window and runs the event loop until the main window is closed.

#include "stationapp.h"

#include <conta100library.h>
#include <readerswindow.h>

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    StationApp station(QCoreApplication::applicationFilePath(), std::make_unique<ContA100Library>(),
        [](Connection& connection, QWidget* parent) {
            return new ReadersWindow(connection, parent);
        });
    station.mainWindow.show();
    return QApplication::exec();
}

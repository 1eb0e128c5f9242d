// gatestation: the gate-control station. Start-up composes the station (StationApp), shows the
// main window and runs the event loop until the main window is closed.

#include "stationapp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    StationApp station(QCoreApplication::applicationFilePath());
    station.mainWindow().show();
    return QApplication::exec();
}

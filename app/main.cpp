// gatestation: the gate-control station. Start-up composes the station (StationApp), shows the
// main window and runs the event loop until the main window is closed.

#include "stationapp.h"

#include <CReaders.h>
#include <conta100library.h>

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    StationApp station(QCoreApplication::applicationFilePath(), std::make_unique<ContA100Library>(),
        [](TFDM& FDM, QWidget* parent) { return new TFPReaders(FDM, parent); });
    station.FMain.show();
    return QApplication::exec();
}

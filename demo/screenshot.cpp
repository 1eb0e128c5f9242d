// gatestation_screenshot FOLDER PNG: runs the station of a seeded demo folder in this process,
// presses "AÇ PORT" and "Tarama" as an operator would, lets guests walk through the simulated
// readers for a few seconds, and saves a picture of the main window once the panels show
// several states, the reading log has lines and the message board holds refusals.
//
// Besides the random guests, a few scenes are staged so that the picture always tells the
// whole story: a card that no reader knows, a guest trying to enter twice, and the spa's exit
// reader taken off the bus.

#include <conta100library.h>
#include <guesttraffic.h>
#include <panelcolors.h>
#include <simbusclient.h>
#include <stationapp.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

std::vector<std::string> cardsOf(const QString& path)
{
    std::vector<std::string> cards;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cards;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            cards.push_back(line.toStdString());
    }
    return cards;
}

int panelsIn(MainWindow& window, const QColor& color)
{
    int count = 0;
    for (int k = 1; k <= MainWindow::PanelCount; ++k)
        count += window.panelColor(k) == color;
    return count;
}

}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gatestation_screenshot STATION-FOLDER OUTPUT.png\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    StationApp::Options options;
    options.controller = std::make_unique<ContA100Library>(folder);
    StationApp station(folder + QStringLiteral("/gatestation"), std::move(options));
    MainWindow& window = station.mainWindow();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr,
            "gatestation_screenshot: the window was not exposed; the picture may be empty\n");

    QTest::mouseClick(
        window.findChild<QAbstractButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    station.settle();
    if (station.station().readers().isEmpty()) {
        std::fprintf(
            stderr, "gatestation_screenshot: no readers were loaded from %s\n", qPrintable(folder));
        return 1;
    }

    // Guests in both departments, faster than in the demo so that the log fills in seconds.
    std::atomic<bool> stop { false };
    const auto traffic = [&stop](std::vector<int> entry, std::vector<int> exit,
                             std::vector<std::string> cards, uint64_t seed) {
        return std::thread([=, &stop] {
            TrafficPlan plan;
            plan.entryReaders = entry;
            plan.exitReaders = exit;
            plan.cards = cards;
            plan.perMinute = 40;
            plan.minStay = std::chrono::milliseconds(1500);
            plan.maxStay = std::chrono::milliseconds(4000);
            plan.seed = seed;
            SimBusClient bus(1);
            std::ostringstream log;
            try {
                GuestTraffic(plan).run(bus, log, stop);
            } catch (const SimBusError&) {
            }
        });
    };
    std::vector<std::string> aquapark = cardsOf(folder + QStringLiteral("/cards-aquapark.txt"));
    std::vector<std::string> spa = cardsOf(folder + QStringLiteral("/cards-spa.txt"));
    // The staged guest's card is kept out of the random traffic.
    const std::string twice = aquapark.front();
    aquapark.erase(aquapark.begin());
    std::thread aquaparkGuests = traffic({ 1 }, { 2 }, aquapark, 7);
    std::thread spaGuests = traffic({ 3 }, { 4 }, spa, 11);

    SimBusClient bus(1);
    QElapsedTimer clock;
    clock.start();
    int scene = 0;
    qint64 staged = 0;
    bool saved = false;
    int bestStates = 0;
    QPixmap picture;
    QTimer director;
    director.setInterval(0);
    QObject::connect(&director, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (scene == 0 && now > 2500) {
            bus.present(1, twice);
            ++scene;
        } else if (scene == 1 && now > 3500) {
            bus.present(1, twice); // the same guest, still inside
            bus.present(3, "99100009");
            bus.offline(4);
            staged = now;
            ++scene;
        } else if (scene == 2) {
            // Once the second entry's refusal is on the board, the picture with the most
            // reader states at once is kept: refused, let through, waiting for a card and off
            // the bus.
            if (!window.findChild<QPlainTextEdit*>(QStringLiteral("Memo2"))
                     ->toPlainText()
                     .contains(QStringLiteral("zaten içeride"))
                && now - staged < 10000)
                return;
            int states = 0;
            for (const QColor& color :
                { PanelColor::Red, PanelColor::Yellow, PanelColor::Green, PanelColor::SkyBlue })
                states += panelsIn(window, color) > 0;
            if (states > bestStates) {
                bestStates = states;
                picture = window.grab();
            }
            if (bestStates == 4 || now - staged > 12000) {
                saved = picture.save(output);
                director.stop();
                QTest::mouseClick(
                    window.findChild<QAbstractButton*>(QStringLiteral("Button3")), Qt::LeftButton);
            }
        }
    });
    director.start();
    QTest::mouseClick(
        window.findChild<QAbstractButton*>(QStringLiteral("btnTarama")), Qt::LeftButton);
    station.settle();

    stop = true;
    aquaparkGuests.join();
    spaGuests.join();
    bus.online(4);
    if (!saved) {
        std::fprintf(stderr, "gatestation_screenshot: could not write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("saved %s after %.1f s of traffic\n", qPrintable(output), clock.elapsed() / 1000.0);
    return 0;
}

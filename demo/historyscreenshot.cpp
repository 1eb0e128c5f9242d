// gatestation_history_screenshot OUTPUT.png [DAY.png]: fills a temporary station folder with a
// demo day (journal up to 17:30 and the guests inside then in the facility database), opens
// the history window, and saves a picture of its events tab and, when a second file is named,
// of its day at a glance.

#include "demojournal.h"

#include <connection.h>
#include <daypane.h>
#include <historymodel.h>
#include <historywindow.h>
#include <journal.h>
#include <journalsettings.h>
#include <settings.h>
#include <settingsvalues.h>
#include <stationerror.h>

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gatestation_history_screenshot OUTPUT.png [DAY.png]\n");
        return 2;
    }
    // The station's executable path points into a temporary folder that QTemporaryDir deletes when
    // main returns.
    QTemporaryDir folder;
    const QString executable = folder.path() + QStringLiteral("/gatestation");
    try {
        Settings settings(executable);
        SettingsValues values;
        Connection connection(settings, values);
        connection.ensureConnected();
        QList<DemoGuestInside> inside;
        {
            Journal journal(journalFilePath(settings));
            // The cutoff at 17:30 leaves guests inside; they are written to PTURNIKEGC below so
            // that the day pane has people to count.
            inside = recordDemoDay(journal, QDate::currentDate(), QTime(17, 30));
            journal.flush(30000);
        }
        // Prepared once; each guest binds card, department and entry reader by position and runs
        // it again, with ICERIDE fixed to 'E'.
        QSqlQuery insert(connection.DB());
        insert.prepare(QStringLiteral("INSERT INTO PTURNIKEGC (KARTNO, GDEPKODU, GRID, ICERIDE) "
                                      "VALUES (?, ?, ?, 'E')"));
        for (const DemoGuestInside& guest : inside) {
            insert.addBindValue(guest.card);
            insert.addBindValue(guest.department);
            insert.addBindValue(guest.reader);
            if (!insert.exec())
                throw StationError(insert.lastError().text());
        }

        HistoryWindow window(journalFilePath(settings), executable);
        bool dayShown = false;
        QObject::connect(&window, &HistoryWindow::dayShown, [&] { dayShown = true; });
        window.resize(1100, 720);
        window.show();
        // The waits run in order and stop at the first that fails: the window shown, the model
        // done loading with the day shown, then an inside summary with "toplam", each within 10 s.
        const bool ready = QTest::qWaitForWindowExposed(&window)
            && QTest::qWaitFor([&] { return !window.model().loading() && dayShown; }, 10000)
            && QTest::qWaitFor(
                [&] { return window.dayPane().insideSummary().contains(u"toplam"); }, 10000);
        // A window that is not ready only gives a warning; the picture is still taken.
        if (!ready)
            std::fprintf(stderr,
                "gatestation_history_screenshot: the window was not ready; the picture may be "
                "incomplete\n");
        // A short pause so that pending repaints reach the grab.
        QTest::qWait(200);
        if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
            throw StationError(QStringLiteral("Cannot save %1").arg(argv[1]));
        if (argc > 2) {
            // Tab 1 is the day at a glance.
            window.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
            QTest::qWait(300);
            if (!window.grab().save(QString::fromLocal8Bit(argv[2])))
                throw StationError(QStringLiteral("Cannot save %1").arg(argv[2]));
        }
    } catch (const StationError& error) {
        // Errors exit with 1; a missing argument exits with 2.
        std::fprintf(stderr, "gatestation_history_screenshot: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

#pragma once

#include <readerswindow.h>
#include <stationapp.h>

#include <conta100library.h>
#include <simbusclient.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// The whole station in this process, on the offscreen platform: the real composition with its
// main window, data modules on an embedded database in a temporary station folder, and the
// simulated reader bus library loaded by name from the test binary's folder. The bus is driven
// through its socket with SimBusClient. Message boxes and the access-code box are answered
// here: what they would show is recorded in `messages` and `errors`, and the access-code box
// answers `accessCode`. The reader definitions window is closed as soon as it is shown, after
// `whileReadersWindowShown` ran (which edits PREADER as an operator would).
//
// The engine runs on its own thread. The fixture keeps it in step with the window: after every
// visit the engine waits while the window takes what the visit changed and runs its pending
// events (and the step of scanWhile), so a test sees the window and the engine as they were
// between two visits, as an operator's eye would at that moment. A click waits until the
// engine has run the command it sent (a scan counts until it ends), except inside a step:
// scanWhile() presses "Tarama" and runs its step between visits until the step says stop,
// then presses "Taramayı Durdur".
struct StationFixture : ::testing::Test {
    QTemporaryDir dir;
    SimBusClient bus { 1 };
    std::unique_ptr<StationApp> app;
    QStringList messages;
    QStringList errors;
    QString accessCode;
    int accessQuestions = 0;
    int readersWindowShown = 0;
    std::function<void()> whileReadersWindowShown;

    // Waits counted in visits, short so that holds end within a test.
    QByteArray ini = "[Ayarlar]\nKisa Sure Bekleme=2\nUzun Sure Bekleme=3\n";

    QString executablePath() const { return dir.path() + QStringLiteral("/gatestation"); }

    // False: the station starts on a database that already exists, as on every day but the
    // first; true: on a new installation, with no database yet.
    bool freshInstall = false;

    void start(std::unique_ptr<ReaderController> controller = std::make_unique<ContA100Library>())
    {
        writeIni();
        if (!freshInstall) {
            Settings settings(executablePath());
            SettingsValues values;
            try {
                Connection(settings, values).open();
            } catch (const std::exception&) {
                // A database that cannot be reached: the station itself reports it.
            }
        }

        MainWindow::Dialogs dialogs;
        dialogs.showMessage = [this](const QString& text) { messages << text; };
        dialogs.showError = [this](const QString& text) { errors << text; };
        dialogs.inputQuery = [this](const QString& caption, const QString& prompt) {
            ++accessQuestions;
            EXPECT_EQ(caption, QStringLiteral("Pgzkmm"));
            EXPECT_EQ(prompt, QStringLiteral("Sistem Sifresi"));
            return accessCode;
        };
        StationApp::Options options;
        options.controller = std::move(controller);
        options.dialogs = dialogs;
        options.readersWindowError = [this](const QString& text) { errors << text; };
        app = std::make_unique<StationApp>(executablePath(), std::move(options));
        app->engine().setVisitObserver([this] {
            QMetaObject::invokeMethod(
                &app->mainWindow(),
                [this] {
                    app->engine().deliverView();
                    inStep = true;
                    QCoreApplication::processEvents();
                    if (visitStep)
                        visitStep();
                    inStep = false;
                },
                Qt::BlockingQueuedConnection);
        });
        app->mainWindow().show();
        app->settle();
    }
    // Runs on the window's thread while the engine waits between two visits.
    std::function<void()> visitStep;
    bool inStep = false;

    // The engine as a test on the window's thread sees it: its state is read while the engine
    // waits between two visits or is idle; whether the loop runs is what the window was last
    // told.
    struct StationProbe {
        StationApp& app;
        bool loopRunning() const { return app.engine().loopRunning(); }
        bool scanFlag() const { return app.station().scanFlag(); }
        const ReaderTable& readers() const { return app.station().readers(); }
        int currentReader() const { return app.station().currentReader(); }
        const SettingsValues& values() const { return app.station().values(); }
        void readPortSettings() { app.station().readPortSettings(); }
        void stopScanning() { app.engine().stopScanning(); }
    };

    void TearDown() override
    {
        if (app)
            app->engine().setVisitObserver(nullptr);
        app.reset();
        if (bus.isRunning())
            bus.reset();
    }

    MainWindow& window() { return app->mainWindow(); }
    StationProbe station() { return { *app }; }
    // A control of the main window by its object name.
    template <typename Control = QAbstractButton> Control* control(const char* name)
    {
        auto* found = window().findChild<Control*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTimer* timer() { return window().findChild<QTimer*>(QStringLiteral("Timer1")); }

    // Writes `ini` to the settings file, as an operator's edit would.
    void writeIni()
    {
        QFile file(Settings::filePathFor(executablePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        if (!inStep)
            app->settle();
    }

    // Presses "SpeedButton1"; the reader definitions window, when it is shown, is closed at
    // once after `whileReadersWindowShown` ran.
    void openReaderDefinitions()
    {
        answerModal([this](QWidget* shown) {
            if (shown != &app->readersWindow())
                return;
            ++readersWindowShown;
            if (whileReadersWindowShown)
                whileReadersWindowShown();
            app->readersWindow().accept();
        });
        click(control("SpeedButton1"));
    }

    // Runs `answer` with the modal window that the next click shows. The answer lives with the
    // fixture, never beyond it.
    void answerModal(std::function<void(QWidget*)> answer)
    {
        modalAnswer.disconnect();
        modalAnswer.setSingleShot(true);
        QObject::connect(&modalAnswer, &QTimer::timeout,
            [answer] { answer(QApplication::activeModalWidget()); });
        modalAnswer.start(0);
    }
    QTimer modalAnswer;

    // Presses "Tarama" and runs `step` between visits (from a zero timer that the loop's event
    // processing fires) until it returns false; then presses "Taramayı Durdur". Returns when
    // the loop has ended. A loop that outlasts `timeoutMs` is stopped and fails the test.
    void scanWhile(const std::function<bool()>& step, int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        bool timedOut = false;
        bool stopped = false;
        visitStep = [&] {
            if (stopped)
                return;
            timedOut = clock.elapsed() > timeoutMs;
            if (timedOut || !step()) {
                stopped = true;
                click(control("Button3"));
            }
        };
        click(control("btnTarama"));
        visitStep = nullptr;
        EXPECT_FALSE(timedOut) << "the scanning loop did not reach its goal in time";
        EXPECT_FALSE(station().loopRunning());
    }

    void scanUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        scanWhile([&] { return !done(); }, timeoutMs);
    }

    void exec(const QString& sql)
    {
        QSqlQuery query(app->connection().DB());
        ASSERT_TRUE(query.exec(sql))
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

    // Every row of a query, its columns joined by "|"; NULL reads as "NULL".
    QStringList rows(const QString& sql)
    {
        QSqlQuery query(app->connection().DB());
        EXPECT_TRUE(query.exec(sql))
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
        QStringList result;
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns << (query.value(i).isNull() ? QStringLiteral("NULL")
                                                    : query.value(i).toString());
            result << columns.join(u'|');
        }
        return result;
    }

    QString log() { return control<QPlainTextEdit>("Memo1")->toPlainText(); }
    QString board() { return control<QPlainTextEdit>("Memo2")->toPlainText(); }
};

// Start-up and the operator's commands on the running station: the connect error, the port
// button, the reader definitions behind the access code with the timer that restarts scanning,
// the settings file and the KDT-4000 window.

#include "station_fixture.h"

#include <devicetestwindow.h>

#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QSpinBox>

namespace {

TEST_F(StationFixture, StartUpCreatesTheWindowsAndFormShowReadsThePortSettings)
{
    ini += "Com Port=7\nCom Port Baud Rate=115200\n";
    start();
    EXPECT_TRUE(window().isVisible());
    // The readers window exists right after start-up, hidden, with the main window as its parent.
    EXPECT_NE(qobject_cast<ReadersWindow*>(&app->readersWindow()), nullptr);
    EXPECT_FALSE(app->readersWindow().isVisible());
    EXPECT_EQ(app->readersWindow().parentWidget(), &window());
    EXPECT_TRUE(app->connection().connected());
    EXPECT_TRUE(station().scanFlag()) << "onShown sets the flag";
    // The port and baud rate come from the ini lines appended above and are read when the window
    // is shown; incomeDeptCode is read after connecting.
    EXPECT_EQ(station().values().atShow.comPort, 7);
    EXPECT_EQ(station().values().atShow.baudRate, 115200);
    EXPECT_EQ(station().values().atConnect.incomeDeptCode, QStringLiteral("79"));
    EXPECT_TRUE(errors.isEmpty() && messages.isEmpty());

    // "AÇ PORT" opens the bus named by the port setting.
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (4,'10','G')"));
    click(control("Button1"));
    EXPECT_TRUE(SimBusClient(7).isRunning());
    EXPECT_EQ(window().panelCaption(1), QStringLiteral("4"));
    EXPECT_EQ(window().panelColor(1), QColor(0, 128, 0));
}

TEST_F(StationFixture, ConnectErrorIsShownAndStartUpGoesOn)
{
    // The database path lies under a folder that does not exist, so the connect fails.
    ini += "[SQL Server Params]\nDatabase Name=" + dir.path().toUtf8() + "/missing/DEMO\n";
    start();
    // Exactly one error box, naming the missing path, and start-up still shows the window.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("missing"))) << errors[0].toStdString();
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(app->connection().connected());
    // The settings connection reads after connecting were not read.
    EXPECT_TRUE(station().values().atConnect.incomeDeptCode.isEmpty());
}

TEST_F(StationFixture, PortButtonReportsAMissingReaderLibrary)
{
    QTemporaryDir empty;
    start(std::make_unique<ContA100Library>(empty.path()));
    click(control("Button1"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("Hata olustu : The reader controller library ContA100 could not be loaded")))
        << messages[0].toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(window().panelCaption(1), QStringLiteral("???"));
}

TEST_F(StationFixture, PortThatDoesNotOpenChangesNothingAndASecondPressLoadsAgain)
{
    ini += "Com Port=0\n"; // the bus has no port 0
    start();
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (1,'10','G')"));
    click(control("Button1"));
    // A port that does not open shows no message and loads no readers.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(window().panelCaption(1), QStringLiteral("???"));
    EXPECT_TRUE(station().readers().isEmpty());

    // The fixed port is written to the ini and re-read without restarting the station.
    ini.replace("Com Port=0", "Com Port=1");
    writeIni();
    station().readPortSettings();
    click(control("Button1"));
    EXPECT_EQ(window().panelCaption(1), QStringLiteral("1"));
    // A second press reloads the table, so the reader added meanwhile gets panel 2 and both are
    // loaded.
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (2,'10','C')"));
    click(control("Button1"));
    EXPECT_EQ(window().panelCaption(2), QStringLiteral("2"));
    EXPECT_EQ(station().readers().size(), 2);
}

TEST_F(StationFixture, ReaderDefinitionsOpenOnlyForTheExactAccessCodeAndTheTimerIsReArmed)
{
    start();
    click(control("Button1"));
    const struct {
        const char* typed;
        bool opens;
    } cases[] = {
        { "27063914", true }, { " 27063914", false }, { "27063914 ", false }, { "2706391", false },
        { "", false }, // Cancel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        accessCode = QString::fromLatin1(c.typed);
        readersWindowShown = 0;
        // Runs while the readers window is open, so it sees the timer state and can change the
        // table before the reload on close.
        whileReadersWindowShown = [this] {
            EXPECT_FALSE(timer()->isActive()) << "the timer is off while the window is open";
            exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (9,'20','G')"));
        };
        // The timer is stopped first, so isActive afterwards proves that every outcome, even a
        // wrong code or Cancel, re-arms it with a 60000 ms interval.
        timer()->stop();
        openReaderDefinitions();
        EXPECT_EQ(readersWindowShown, c.opens ? 1 : 0);
        EXPECT_TRUE(timer()->isActive());
        EXPECT_EQ(timer()->interval(), 60000);
    }
    // Five cases, one access question each.
    EXPECT_EQ(accessQuestions, 5);
    // Closing the window reloaded the table: the reader added meanwhile has its panel.
    EXPECT_EQ(window().panelCaption(1), QStringLiteral("9"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StationFixture, FailedReloadIsShownAndTheTimerIsStillReArmed)
{
    start();
    accessCode = QStringLiteral("27063914");
    whileReadersWindowShown
        = [this] { exec(QStringLiteral("ALTER TABLE PREADER RENAME TO PREADER_OLD")); };
    openReaderDefinitions();
    // Renames the table back so the rest of the fixture finds PREADER.
    exec(QStringLiteral("ALTER TABLE PREADER_OLD RENAME TO PREADER"));
    // The failed query is shown once: the load's error, in the standard error box.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // The failure is reported once, through the error box, naming the table.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("PREADER"))) << errors[0].toStdString();
    // The timer is re-armed even after a failed reload.
    EXPECT_TRUE(timer()->isActive());
}

TEST_F(StationFixture, TimerStartsScanningAfterTheReaderDefinitionsAccess)
{
    start();
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (1,'10','G'),(2,'10','C')"));
    click(control("Button1"));
    accessCode = QStringLiteral("wrong");
    openReaderDefinitions();
    ASSERT_TRUE(timer()->isActive());

    // A minute is too long for a test: the armed timer fires after 50 ms instead.
    timer()->setInterval(50);
    int firstVisit = -1;
    bool timerOffWhileScanning = false;
    QTimer watcher;
    watcher.setInterval(0);
    // The watcher runs on each event-loop pass until the scan loop starts, records the radio item
    // being visited, then presses Button3, after which the wait expects the loop to end.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!station().loopRunning())
            return;
        firstVisit = window().radioItemIndex();
        timerOffWhileScanning = !timer()->isActive();
        watcher.stop();
        click(control("Button3"));
    });
    watcher.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstVisit >= 0 && !station().loopRunning(); }, 5000));
    // Scanning starts from the first reader item.
    EXPECT_EQ(firstVisit, 0);
    // The station timer is off while the scan loop runs, and it stays off afterwards.
    EXPECT_TRUE(timerOffWhileScanning);
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(StationFixture, ReloadDuringAScanNeverVisitsASlotBeyondTheTable)
{
    start();
    exec(QStringLiteral(
        "INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (1,'10','G'),(2,'10','C'),(3,'20','G')"));
    click(control("Button1"));
    accessCode = QStringLiteral("27063914");
    // The reload that closing the window triggers finds only RID 1 left.
    whileReadersWindowShown = [this] { exec(QStringLiteral("DELETE FROM PREADER WHERE RID > 1")); };

    bool reloaded = false;
    int visitsAfterReload = 0;
    bool beyondTable = false;
    // scanWhile keeps the scan going while the callback returns true; here it runs the reload
    // once, as the loop reaches reader 2, then counts five more visits.
    scanWhile([&] {
        if (!reloaded) {
            if (station().currentReader() == 2) {
                // The loop is about to visit the third reader: the table shrinks to one.
                reloaded = true;
                openReaderDefinitions();
            }
            return true;
        }
        // After the reload each visit must be reader 0 and radio item 0; anything else means a
        // slot beyond the shrunken table was touched.
        beyondTable
            = beyondTable || window().radioItemIndex() != 0 || station().currentReader() != 0;
        return ++visitsAfterReload < 5;
    });
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(readersWindowShown, 1);
    EXPECT_FALSE(beyondTable);
    EXPECT_EQ(station().readers().size(), 1);
    // Panel 3 turns grey once its reader is gone from the table.
    EXPECT_EQ(window().panelColor(3), QColor(128, 128, 128));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(StationFixture, SettingsButtonOpensTheSettingsFile)
{
    start();
    QStringList opened;
    // SpeedButton2 hands the settings path to the launcher: the fixture folder's gatestation.Ini.
    app->settings().setEditorLauncher([&](const QString& path) { opened << path; });
    click(control("SpeedButton2"));
    EXPECT_EQ(opened, QStringList { dir.path() + QStringLiteral("/gatestation.Ini") });
}

// The KDT-4000 window pulses turnstiles by hand: it opens only for the access code, starts at
// the station's own port, baud rate and first reader (so "Open" keeps the bus where the station
// has it), deletes every card it reads (so the station never judges it later) and writes every
// pulse to the reading log.
TEST_F(StationFixture, KdtWindowIsGuardedStartsOnTheStationsBusAndLeavesATrace)
{
    ini += "Com Port=2\nCom Port Baud Rate=9600\n";
    start();
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (3,'10','G'), (5,'10','C')"));
    click(control("Button1"));
    // A running bus client on port 2 shows the station opened the port named in the ini.
    SimBusClient bus2(2);
    ASSERT_TRUE(bus2.isRunning());

    accessCode = QStringLiteral("wrong");
    // With a wrong code no modal window appears, and no FTestMainKDT dialog is ever created.
    answerModal([](QWidget* modal) { EXPECT_EQ(modal, nullptr) << "nothing opens"; });
    click(control("Button2"));
    EXPECT_EQ(window().findChild<QDialog*>(QStringLiteral("FTestMainKDT")), nullptr);

    accessCode = QString::fromLatin1(MainWindow::AccessCode);
    // Puts card "4711" on reader 3, the station's first reader, so btnRead has something to read
    // and delete.
    bus2.present(3, "4711");
    QStringList shownText;
    QDialog* firstWindow = nullptr;
    const auto answer = [&](QWidget* modal) {
        auto* shown = qobject_cast<Kdt4000TestWindow*>(modal);
        ASSERT_NE(shown, nullptr);
        firstWindow = firstWindow ? firstWindow : shown;
        EXPECT_EQ(shown, firstWindow) << "created once, on first use";
        // The spin boxes start at the station's port 2, baud rate 9600 and first RID 3.
        EXPECT_EQ(shown->findChild<QSpinBox*>(QStringLiteral("portEdit"))->value(), 2);
        EXPECT_EQ(shown->findChild<QSpinBox*>(QStringLiteral("baudEdit"))->value(), 9600);
        EXPECT_EQ(shown->findChild<QSpinBox*>(QStringLiteral("readerEdit"))->value(), 3);
        for (const char* button : { "btnOpen", "btnRead", "btnRelay" })
            QTest::mouseClick(
                shown->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        shownText << shown->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        shown->reject();
    };
    // Two opens, each pressing Open, Read and Relay, so two pulses on the bus and two relay lines
    // in the log.
    for (int press = 0; press < 2; ++press) {
        answerModal(answer);
        click(control("Button2"));
    }
    ASSERT_EQ(shownText.size(), 2);
    EXPECT_TRUE(shownText[0].contains(QStringLiteral("OpenPort(2, 9600) = 0")))
        << shownText[0].toStdString();
    EXPECT_TRUE(shownText[0].contains(QStringLiteral("Read(3) = 0, card \"4711\"; Delete(3) = 0")))
        << shownText[0].toStdString();
    EXPECT_TRUE(bus2.queue(3).empty()) << "a card read by hand is never judged later";
    EXPECT_EQ(bus2.pulses().size(), 2u);
    EXPECT_EQ(
        log().count(QStringLiteral("KDT-4000 >> elle röle: ReaderId : 3 Röle : 0 Saat : ")), 2)
        << log().toStdString();
    EXPECT_EQ(window().findChild<QDialog*>(QStringLiteral("FTestMainKDT"))->windowTitle(),
        QStringLiteral("FTestMainKDT"));
}

// A new installation starts at once on a new embedded database, but never silently: the
// operator is told where it was made.
TEST_F(StationFixture, ANewDatabaseIsAnnouncedWithItsPath)
{
    // With freshInstall set, start-up makes a new database file in the fixture folder and names
    // its native path in one message and in the log.
    freshInstall = true;
    start();
    const QString path = dir.path() + QStringLiteral("/VEDIZEVU.db");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(path))) << messages[0].toStdString();
    EXPECT_TRUE(log().contains(QDir::toNativeSeparators(path)));

    // The next start finds it and says nothing.
    app.reset();
    messages.clear();
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The window's own access-code box, as the operator meets it.
TEST(AccessCodeBox, IsMaskedTakes255CharactersAndCancelGivesEmptyText)
{
    // A bare MainWindow without the fixture, to test its input box directly.
    MainWindow window;
    window.show();
    // Arms a zero-delay single-shot that answers the box from inside inputQuery's modal loop, then
    // blocks in inputQuery until the answer closes it.
    const auto ask = [&](const std::function<void(QInputDialog*)>& answer) {
        QTimer answering;
        answering.setSingleShot(true);
        QObject::connect(&answering, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            answer(box);
        });
        answering.start(0);
        return window.dialogs().inputQuery(
            QStringLiteral("Pgzkmm"), QStringLiteral("Sistem Sifresi"));
    };

    const QString typed = ask([](QInputDialog* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Pgzkmm"));
        EXPECT_EQ(box->labelText(), QStringLiteral("Sistem Sifresi"));
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // The edit masks its text and accepts at most 255 characters.
        EXPECT_EQ(edit->maxLength(), 255);
        EXPECT_TRUE(edit->text().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("27063914"));
        box->accept();
    });
    EXPECT_EQ(typed, QStringLiteral("27063914"));

    // Cancel returns empty text even after typing the exact code.
    const QString cancelled = ask([](QInputDialog* box) {
        QTest::keyClicks(box->findChild<QLineEdit*>(), QStringLiteral("27063914"));
        box->reject();
    });
    EXPECT_TRUE(cancelled.isEmpty());
}

}

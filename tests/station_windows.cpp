// The gates never wait for the screen: while the operator has a window open (the access-code
// prompt, a message box, the reader definitions window, the KDT-4000 window), cards at live
// readers are judged and pulsed, and the panels show it when the window repaints. Here the
// engine runs freely, not in step with the window, as in the station itself.

#include "station_fixture.h"

#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>

namespace {

const QColor Yellow { 255, 255, 0 };

// Four entry readers without control statements, each for one guest's card. A reader that let a
// card through stays held (and yellow) for the rest of the test.
class FreeRunningStation : public StationFixture {
protected:
    void SetUp() override
    {
        ini = "[Ayarlar]\nKisa Sure Bekleme=1000000\nUzun Sure Bekleme=3\n";
        start();
        app->engine().setVisitObserver(nullptr);
        for (int rid = 1; rid <= 4; ++rid) {
            exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (%1,'10','G')")
                     .arg(rid));
            exec(QStringLiteral("INSERT INTO GIRISKART (GIRISKARTID,KARTNO,PUYENO) VALUES "
                                "(%1,'200%1',5)")
                     .arg(rid));
        }
        click(control("Button1"));
        ASSERT_EQ(station().readers().size(), 4);
        // Not the fixture's click: that one waits until scanning ends.
        QTest::mouseClick(control("btnTarama"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return station().loopRunning(); }, 5000));
    }

    void TearDown() override
    {
        if (app)
            QTest::mouseClick(control("Button3"), Qt::LeftButton);
        StationFixture::TearDown();
    }

    // Called while `shown` is open and modal: presents reader `rid`'s card and waits, inside
    // the window's own event loop, for its pulse and the panel's colour.
    void cardWhileOpen(int rid, QWidget* shown)
    {
        SCOPED_TRACE(rid);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(QApplication::activeModalWidget(), shown);
        const std::size_t before = bus.pulses().size();
        QElapsedTimer clock;
        clock.start();
        bus.present(rid, "200" + std::to_string(rid));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bus.pulses().size() > before; }, 10000))
            << "no pulse while the window was open\n"
            << log().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window().panelColor(rid) == Yellow; }, 10000))
            << "the panel did not show the passage";
        EXPECT_TRUE(shown->isVisible()) << "the window closed before the card was handled";
        handledMs << clock.elapsed();
        EXPECT_EQ(
            rows(QStringLiteral("SELECT GRID FROM PTURNIKEGC WHERE KARTNO = '200%1'").arg(rid)),
            QStringList { QString::number(rid) });
    }

    QList<qint64> handledMs;
};

TEST_F(FreeRunningStation, EveryCardIsPulsedWhileTheOperatorsWindowsAreOpen)
{
    // 1. The access-code prompt, a real one, left open while the guest shows a card.
    window().setDialogs({ {}, {}, [this](const QString&, const QString&) {
                             QInputDialog prompt(&window());
                             QTimer::singleShot(0, &prompt, [&] {
                                 cardWhileOpen(1, &prompt);
                                 prompt.reject();
                             });
                             prompt.exec();
                             return QString();
                         } });
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);

    // 2. A message box outside the engine's reach.
    {
        QMessageBox box(QMessageBox::Information, MainWindow::applicationTitle(),
            QStringLiteral("Bilgi"), QMessageBox::Ok, &window());
        QTimer::singleShot(0, &box, [&] {
            cardWhileOpen(2, &box);
            box.accept();
        });
        box.exec();
    }

    // 3. The reader definitions window, behind the right code.
    window().setDialogs(
        { {}, {}, [](const QString&, const QString&) { return QStringLiteral("27063914"); } });
    answerModal([this](QWidget* shown) {
        cardWhileOpen(3, shown);
        app->readersWindow().accept();
    });
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);

    // 4. The KDT-4000 window.
    answerModal([this](QWidget* shown) {
        cardWhileOpen(4, shown);
        if (auto* dialog = qobject_cast<QDialog*>(shown))
            dialog->reject();
    });
    QTest::mouseClick(control("Button2"), Qt::LeftButton);

    EXPECT_EQ(handledMs.size(), 4);
    EXPECT_EQ(bus.pulses().size(), 4u);
    EXPECT_TRUE(station().loopRunning());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    std::printf("cards handled while a window was open, ms from presentation to the panel: %s\n",
        qPrintable([&] {
            QStringList texts;
            for (qint64 ms : handledMs)
                texts << QString::number(ms);
            return texts.join(QStringLiteral(", "));
        }()));
}

TEST_F(FreeRunningStation, ReaderDefinitionsTakeEffectBetweenTwoVisitsOnceTheWindowCloses)
{
    window().setDialogs(
        { {}, {}, [](const QString&, const QString&) { return QStringLiteral("27063914"); } });
    answerModal([this](QWidget* shown) {
        // The operator closes reader 1 with a statement and makes reader 2 the exit; until the
        // window closes the gates go on as loaded.
        exec(QStringLiteral("UPDATE PREADER SET SQL1 = 'SELECT 1', MSG1 = 'Kapalı', "
                            "KAYITDONSUN1 = 1 WHERE RID = 1"));
        exec(QStringLiteral("UPDATE PREADER SET GC = 'C' WHERE RID = 2"));
        cardWhileOpen(3, shown);
        app->readersWindow().accept();
    });
    QTest::mouseClick(control("SpeedButton1"), Qt::LeftButton);

    // The guest who came in at reader 3 leaves at reader 2, now an exit.
    const std::size_t before = bus.pulses().size();
    bus.present(2, "2003");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.pulses().size() > before; }, 10000))
        << log().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return rows(QStringLiteral("SELECT ICERIDE,CRID FROM PTURNIKEGC WHERE KARTNO = '2003'"))
                == QStringList { "H|2" };
        },
        5000));
    // Reader 1 refuses with the new statement's message.
    bus.present(1, "2001");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return board().contains(QStringLiteral("1 : Kapalı")); }, 10000))
        << board().toStdString();
    EXPECT_EQ(bus.pulses().size(), before + 1);
    EXPECT_TRUE(rows(QStringLiteral("SELECT 1 FROM PTURNIKEGC WHERE KARTNO = '2001'")).isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}

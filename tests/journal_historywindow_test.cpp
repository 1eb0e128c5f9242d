/*
 * Drives the history window over a journal and a facility database built in SetUp, waiting on the
 * model's asynchronous loading instead of fixed delays. HistoryWindow takes the journal path and
 * the station's executable path. Its HistoryModel loads pages newest first and reports loading()
 * while a filter is being answered, and its day pane sums up hours, refusals and guests inside.
 * The tests cover paging by scrolling, typed and chosen filters with CSV export, the day pane, a
 * missing journal, and opening the window from the station's main window.
 */
#include <daypane.h>
#include <fakereadercontroller.h>
#include <historymodel.h>
#include <historywindow.h>
#include <journal.h>
#include <journalsettings.h>
#include <stationapp.h>
#include <tempstation.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A station folder whose journal holds 450 events of today (cards 0..449 at readers 1..3,
// every tenth refused at reader 2 by statement 4) and one of yesterday, and whose facility
// database has three guests inside.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Journal::Options options;
        options.batchDelayMs = 1;
        Journal journal(journalPath(), options);
        // Events are one minute apart from 08:00 today, so all 450 fall on today and each has a
        // time of its own, which the newest-first checks rely on.
        const QDateTime start = QDate::currentDate().startOfDay().addSecs(8 * 3600);
        for (int i = 0; i < EventCount; ++i) {
            JournalEvent e;
            e.time = start.addSecs(i * 60);
            // Cards are padded to four digits, K0000 to K0449, so a typed K0042 matches one card
            // only.
            e.card = QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
            e.reader = 1 + i % 3;
            e.department = e.reader == 3 ? QStringLiteral("20") : QStringLiteral("10");
            e.direction = e.reader == 1 ? QStringLiteral("G") : QStringLiteral("C");
            // The reader becomes 2 only after the department and direction were set, so a refused
            // event keeps the department of reader 1 + i % 3. Department 20 therefore still
            // matches every event with i % 3 == 2, which is 150 in all.
            e.kind = i % 10 == 0 ? EventKind::CardRefused : EventKind::CardAllowed;
            if (e.kind == EventKind::CardRefused) {
                e.reader = 2;
                e.statement = 4;
                e.text = QStringLiteral("Borcunuz var");
            }
            journal.record(e);
        }
        JournalEvent yesterday;
        yesterday.kind = EventKind::StationEnded;
        // One day before the first event, so it is the oldest row in the grid.
        yesterday.time = start.addDays(-1);
        journal.record(yesterday);
        // The journal is destroyed at the end of SetUp, and the flush makes sure every event is in
        // the file before the window opens it.
        ASSERT_TRUE(journal.flush());

        // Three of these rows are marked E: two in department 10 and one in 20, which is what the
        // day pane should report.
        for (const char* row : { "'10', 'E'", "'10', 'E'", "'20', 'E'", "'20', 'H'" })
            station.exec(QStringLiteral("INSERT INTO PTURNIKEGC (GDEPKODU, ICERIDE) VALUES (%1)")
                             .arg(QLatin1String(row)));
    }

    // This is the path derived from the station's settings, so the window and the main app read
    // one file.
    QString journalPath() const { return journalFilePath(station.settings); }

    // Waits until the grid holds the answer to the last filter.
    static bool settle(HistoryWindow& window)
    {
        // Gives up after 5 seconds instead of hanging if loading never ends.
        return QTest::qWaitFor([&] { return !window.model().loading(); }, 5000);
    }

    static constexpr int EventCount = 450;
    TempStation station;
};

TEST_F(HistoryWindowTest, OpensNewestFirstAndLoadsMoreAsTheUserScrolls)
{
    HistoryWindow window(journalPath(), station.settings.executablePath());
    window.show();
    ASSERT_TRUE(settle(window));
    HistoryModel& model = window.model();
    // Only the first page is loaded on opening, and its first row is the newest card.
    ASSERT_EQ(model.rowCount(), HistoryModel::PageSize);
    EXPECT_EQ(model.eventAt(0).card, QStringLiteral("K0449"));
    EXPECT_EQ(model.data(model.index(0, HistoryModel::Card)).toString(), QStringLiteral("K0449"));

    auto* table = window.findChild<QTableView*>(QStringLiteral("gridGecmis"));
    ASSERT_NE(table, nullptr);
    // Scrolling to the bottom makes the view ask for more rows. The loop ends once the model has
    // nothing left to fetch and no page is still loading.
    while (model.canFetchMore({}) || model.loading()) {
        table->scrollToBottom();
        QTest::qWait(10);
    }
    // All 450 events of today plus yesterday's one.
    ASSERT_EQ(model.rowCount(), EventCount + 1);
    // Times strictly decrease because no two events share a time.
    for (int row = 1; row < model.rowCount(); ++row)
        ASSERT_LT(model.eventAt(row).time, model.eventAt(row - 1).time) << row;
    EXPECT_EQ(model.eventAt(EventCount).kind, EventKind::StationEnded);
}

TEST_F(HistoryWindowTest, FiltersTypedAndChosenNarrowTheGrid)
{
    // No executable path is given, so this window has no facility database.
    HistoryWindow window(journalPath(), {});
    window.show();
    ASSERT_TRUE(settle(window));
    auto* card = window.findChild<QLineEdit*>(QStringLiteral("edtKartNo"));
    auto* reader = window.findChild<QComboBox*>(QStringLiteral("cmbOkuyucu"));
    auto* outcome = window.findChild<QComboBox*>(QStringLiteral("cmbSonuc"));
    auto* department = window.findChild<QLineEdit*>(QStringLiteral("edtDepartman"));
    ASSERT_TRUE(card && reader && outcome && department);

    // Typing alone applies the filter, with no call to applyFilter. The wait ends when only K0042
    // is left.
    QTest::keyClicks(card, QStringLiteral("K0042"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.model().rowCount() == 1; }, 5000));
    EXPECT_EQ(window.model().eventAt(0).card, QStringLiteral("K0042"));

    card->clear();
    // Reader 2 is chosen by its item data and the refusal by its caption; together they match the
    // 45 refused events.
    reader->setCurrentIndex(reader->findData(2));
    outcome->setCurrentIndex(outcome->findText(eventKindCaption(EventKind::CardRefused)));
    window.applyFilter();
    ASSERT_TRUE(settle(window));
    EXPECT_EQ(window.model().rowCount(), EventCount / 10);
    // The kind column shows the refusal together with the statement number 4 set in SetUp.
    EXPECT_EQ(window.model().data(window.model().index(0, HistoryModel::Kind)).toString(),
        QStringLiteral("Red (4)"));

    // Index 0 of both combo boxes clears those choices, leaving only the department filter.
    reader->setCurrentIndex(0);
    outcome->setCurrentIndex(0);
    QTest::keyClicks(department, QStringLiteral("20"));
    window.applyFilter();
    ASSERT_TRUE(settle(window));
    EXPECT_EQ(window.model().rowCount(), 150); // every third event

    // The export takes the grid's filter, all of it, not only the rows loaded.
    const QString file = station.dir.path() + QStringLiteral("/gecmis.csv");
    // exportCsv returns the number of rows written.
    EXPECT_EQ(window.exportCsv(file), 150);
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // 151 line ends: one for the header and one per event.
    EXPECT_EQ(csv.readAll().count("\r\n"), 151);
}

TEST_F(HistoryWindowTest, DayAtAGlanceShowsGuestsInsideBusiestHourAndRefusals)
{
    HistoryWindow window(journalPath(), station.settings.executablePath());
    bool dayShown = false;
    // The signal is connected before show(), so the wait cannot miss it.
    QObject::connect(&window, &HistoryWindow::dayShown, [&] { dayShown = true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dayShown; }, 5000));
    EXPECT_TRUE(window.dayPane().hoursSummary().contains(QStringLiteral("En yoğun saat")))
        << window.dayPane().hoursSummary().toStdString();
    EXPECT_TRUE(window.dayPane().refusalsSummary().contains(QStringLiteral("45 red")))
        << window.dayPane().refusalsSummary().toStdString();
    // Guests inside are counted separately and may arrive after dayShown, so this summary is
    // polled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.dayPane().insideSummary().contains(QStringLiteral("Dep. 10: 2")); },
        5000))
        << window.dayPane().insideSummary().toStdString();
    EXPECT_TRUE(window.dayPane().insideSummary().contains(QStringLiteral("toplam 3")));
}

TEST_F(HistoryWindowTest, AStationWithoutAJournalYetShowsWhyInsteadOfFailing)
{
    HistoryWindow window(station.dir.path() + QStringLiteral("/none.db"), {});
    window.show();
    ASSERT_TRUE(settle(window));
    // The model stays empty and the status label gives the reason.
    EXPECT_EQ(window.model().rowCount(), 0);
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lblDurum"))
                    ->text()
                    .startsWith(QStringLiteral("Geçmiş okunamadı")));
}

TEST_F(HistoryWindowTest, MainWindowButtonOpensTheHistoryWithoutAnAccessCode)
{
    StationApp::Options options;
    options.controller = std::make_unique<FakeReaderController>();
    int accessQuestions = 0;
    // Counts every access-code question the app asks, answering each with an empty text.
    options.dialogs.inputQuery = [&](const QString&, const QString&) {
        ++accessQuestions;
        return QString();
    };
    StationApp app(station.settings.executablePath(), std::move(options));
    auto* button = app.mainWindow().findChild<QAbstractButton*>(QStringLiteral("btnGecmis"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Geçmiş"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The history window is found as a child of the main window after the click.
    auto* window = app.mainWindow().findChild<HistoryWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(accessQuestions, 0);
    ASSERT_TRUE(settle(*window));
    EXPECT_EQ(window->model().rowCount(), HistoryModel::PageSize);
}

}

/*
 * Tests for MainWindow that check, against fixed pixel positions, colours and texts, where its
 * window, buttons, reader panels, radio items, legend, timer and two text memos sit and how they
 * start. They also drive its public setters: setPanelState, setPanelCaption, selectRadioItem,
 * appendLog, appendBoard and clearLog. Panels are addressed from 1 through panel(k), while radio
 * items are addressed from 0 through radioItem(i), so item k-1 belongs to panel k. Tests that
 * compare child geometry call show() first, and each test starts from a fresh window built by the
 * fixture.
 */
#include "mainwindow.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Maps the widget's top-left corner into the ancestor's coordinates and keeps the widget's own
// size, so widgets in different parents can be compared; a widget at (5, 10) inside a child placed
// at (40, 12) yields an origin of (45, 22).
QRect rectIn(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

class MainWindowTest : public ::testing::Test {
protected:
    // Built anew for every test, so panel states, checked items and log lines never carry over
    // between tests.
    MainWindow window;
    // The default colour that uncoloured panels and the last legend sample are compared against.
    QColor windowColor() const { return window.palette().color(QPalette::Window); }
};

TEST_F(MainWindowTest, WindowGeometryCaptionAndIcon)
{
    EXPECT_EQ(window.pos(), QPoint(202, 173));
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Only the start and the closing bracket of the title are fixed; whatever lies between them is
    // not checked.
    EXPECT_TRUE(window.windowTitle().startsWith("Pgzkmm ["));
    EXPECT_TRUE(window.windowTitle().endsWith("]"));
    EXPECT_FALSE(MainWindow::programIcon().isNull());
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(MainWindowTest, ButtonsCarryTheirNamesTextsAndPlaces)
{
    struct Case {
        const char* name;
        const char* text;
        QPoint pos;
    };
    const Case cases[] = {
        { "Button1", "AÇ PORT", { 402, 3 } },
        { "btnTarama", "Tarama", { 402, 28 } },
        { "Button3", "Taramayı Durdur", { 402, 53 } },
        { "SpeedButton1", "Card Reader Ayarları", { 521, 3 } },
        { "SpeedButton2", "Çalışma Parametreleri", { 521, 28 } },
        { "Button2", "KDT-4000", { 521, 53 } },
    };
    // The window is shown before any child positions or font metrics are read, so the geometry
    // under test is the one it has when visible.
    window.show();
    const QWidget* heading = window.findChild<QLabel*>("headingLabel");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(
        heading->property("text").toString(), QString::fromUtf8("Pgzkmm Geçiş Kontrol Sistemi"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = window.findChild<QAbstractButton*>(c.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(button->pos(), c.pos);
        EXPECT_EQ(button->width(), 111);
        // The caption, measured in the button's own font, must fit in the 111-pixel width so that
        // no text is clipped.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width());
        EXPECT_FALSE(heading->geometry().intersects(button->geometry()));
    }
    // findChild with QToolButton finds only widgets of that type, so these two buttons must be
    // tool buttons as well as auto-raised.
    EXPECT_TRUE(window.findChild<QToolButton*>("SpeedButton1")->autoRaise());
    EXPECT_TRUE(window.findChild<QToolButton*>("SpeedButton2")->autoRaise());
}

TEST_F(MainWindowTest, PanelsReadQuestionMarksInWindowColourBeforeFirstLoad)
{
    for (int k = 1; k <= MainWindow::PanelCount; ++k) {
        SCOPED_TRACE(k);
        QLabel* panel = window.findChild<QLabel*>(QStringLiteral("R%1").arg(k));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel, window.panel(k));
        EXPECT_EQ(panel->text(), "???");
        EXPECT_EQ(panel->palette().color(QPalette::Window), windowColor());
        EXPECT_EQ(panel->size(), QSize(37, 23));
        // The panels stack 24 pixels apart and are 23 pixels tall, leaving a one-pixel gap: panel
        // 1 sits at y 14 and panel 5 at y 110.
        EXPECT_EQ(panel->pos(), QPoint(42, 14 + 24 * (k - 1)));
    }
}

// The item checked while a reader is polled must point at that reader's panel: each panel
// lies over the right part of the radio group, level with its item, neither hiding the
// item's number nor hidden by the reading log.
TEST_F(MainWindowTest, EachPanelLiesBesideItsRadioItem)
{
    window.show();
    // Both rectangles are taken in window coordinates, so they can be compared with items and
    // panels that sit in other parents.
    const QRect group = rectIn(window.findChild<QGroupBox*>("RadioGroup1"), &window);
    const QRect log = rectIn(window.findChild<QPlainTextEdit*>("Memo1"), &window);
    EXPECT_EQ(window.findChild<QGroupBox*>("RadioGroup1")->title(), "Card Readers");
    EXPECT_EQ(window.findChild<QGroupBox*>("RadioGroup1")->width(), 84);
    for (int k = 1; k <= MainWindow::PanelCount; ++k) {
        SCOPED_TRACE(k);
        // Items are indexed from 0 and labelled from 1: item k-1 carries the text k and pairs with
        // panel k.
        QRadioButton* item = window.radioItem(k - 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QString::number(k));
        const QRect itemRect = rectIn(item, &window);
        const QRect panelRect = rectIn(window.panel(k), &window);
        // Vertical centres may differ by at most 3 pixels, so each panel stays level with its
        // item.
        EXPECT_NEAR(itemRect.center().y(), panelRect.center().y(), 3);
        EXPECT_TRUE(group.contains(itemRect));
        EXPECT_GE(panelRect.left(), group.center().x());
        EXPECT_LE(panelRect.right(), group.right());
        // The item's preferred width must end at or before the panel's left edge; otherwise the
        // panel would cover the item's number.
        EXPECT_LE(itemRect.left() + item->sizeHint().width(), panelRect.left());
        EXPECT_LT(panelRect.bottom(), log.top());
    }
}

TEST_F(MainWindowTest, LegendListsTheColoursAndTheirMeanings)
{
    struct Case {
        QColor color;
        const char* label;
    };
    // The last sample stays in the window colour and labels the reader ID rather than a state.
    const Case cases[] = {
        { QColor(0, 128, 0), "Aktif çalışıyor." },
        { QColor(166, 202, 240), "Reader bulunamadı." },
        { QColor(255, 0, 0), "Geçiş engellendi." },
        { QColor(255, 255, 0), "Geçişe izin verildi." },
        { QColor(128, 128, 128), "Kurulu değil" },
        { windowColor(), "Card Reader ID" },
    };
    auto* heading = window.findChild<QLabel*>("legendHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QString::fromUtf8("Renklerin anlamları"));
    EXPECT_TRUE(heading->font().underline());
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(128, 0, 0));

    // n walks legendPanel1/legendLabel1 through legendPanel6/legendLabel6 in the same order as the
    // cases.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* sample = window.findChild<QLabel*>(QStringLiteral("legendPanel%1").arg(n));
        auto* label = window.findChild<QLabel*>(QStringLiteral("legendLabel%1").arg(n));
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(sample->text(), "???");
        EXPECT_EQ(sample->palette().color(QPalette::Window), c.color);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        // Each label's centre must be within 2 pixels vertically of its colour sample.
        EXPECT_NEAR(label->geometry().center().y(), sample->geometry().center().y(), 2);
        ++n;
    }
    // The sixth sample is the only one checked for having no frame.
    EXPECT_EQ(window.findChild<QLabel*>("legendPanel6")->frameShape(), QFrame::NoFrame);
}

TEST_F(MainWindowTest, TimerIsOneMinuteAndDisabled)
{
    const QTimer* timer = window.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    // An interval of 60000 ms is one minute, and the timer is not running after construction.
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(MainWindowTest, PanelStateAndCaptionChangeOnlyTheirPanel)
{
    // Polled must give blue, a colour that does not appear in the legend.
    window.setPanelState(3, PanelState::Polled);
    window.setPanelCaption(3, "17");
    EXPECT_EQ(window.panelColor(3), QColor(0, 0, 255));
    EXPECT_EQ(window.panelCaption(3), "17");
    EXPECT_EQ(window.findChild<QLabel*>("R3")->text(), "17");
    EXPECT_EQ(window.panelColor(2), windowColor());
    EXPECT_EQ(window.panelCaption(4), "???");

    // Each state in the colour of the legend.
    const std::pair<PanelState, QColor> colours[] = {
        { PanelState::Answering, QColor(0, 128, 0) },
        { PanelState::OffTheBus, QColor(166, 202, 240) },
        { PanelState::Refused, QColor(255, 0, 0) },
        { PanelState::Allowed, QColor(255, 255, 0) },
        { PanelState::NotInstalled, QColor(128, 128, 128) },
    };
    for (const auto& [state, colour] : colours) {
        window.setPanelState(3, state);
        EXPECT_EQ(window.panelColor(3), colour);
    }

    // Outside 1..12 nothing changes and nothing breaks.
    window.setPanelState(0, PanelState::Refused);
    window.setPanelCaption(13, "x");
    // panel returns nullptr for indices 0 and 13, which are just outside the valid range.
    EXPECT_EQ(window.panel(0), nullptr);
    EXPECT_EQ(window.panel(13), nullptr);
}

TEST_F(MainWindowTest, SelectRadioItemChecksTheItemOfThatIndex)
{
    // No item is checked before the first selection.
    EXPECT_EQ(window.radioItemIndex(), -1);
    struct Case {
        int select;
        int checked;
    };
    // An index past the end is clamped, so selecting 20 checks item 11; -1 unchecks every item.
    const Case cases[] = { { 0, 0 }, { 11, 11 }, { 4, 4 }, { 20, 11 }, { -1, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        window.selectRadioItem(c.select);
        EXPECT_EQ(window.radioItemIndex(), c.checked);
        // Exactly one item, or none for -1, may be checked after each selection.
        for (int i = 0; i < MainWindow::PanelCount; ++i)
            EXPECT_EQ(window.radioItem(i)->isChecked(), i == c.checked);
    }
}

TEST_F(MainWindowTest, ReadingLogCountsAndClearsItsLines)
{
    EXPECT_EQ(window.logLineCount(), 0);
    window.appendLog("14:05:09 Reader 1 card 1234");
    EXPECT_EQ(window.logLineCount(), 1);
    window.appendLog("Geçiş engellendi");
    window.appendLog("third");
    EXPECT_EQ(window.logLineCount(), 3);
    // Lines are joined by single newlines, with no trailing newline.
    EXPECT_EQ(window.findChild<QPlainTextEdit*>("Memo1")->toPlainText(),
        QString::fromUtf8("14:05:09 Reader 1 card 1234\nGeçiş engellendi\nthird"));

    window.appendBoard("1 : Kart tanımsız");
    // appendBoard writes to Memo2 only, so the log count stays at 3.
    EXPECT_EQ(window.logLineCount(), 3);
    EXPECT_EQ(window.findChild<QPlainTextEdit*>("Memo2")->toPlainText(),
        QString::fromUtf8("1 : Kart tanımsız"));

    window.clearLog();
    EXPECT_EQ(window.logLineCount(), 0);
    window.appendLog("after clear");
    EXPECT_EQ(window.logLineCount(), 1);
    // clearLog empties Memo1 only; the board line survives.
    EXPECT_EQ(window.findChild<QPlainTextEdit*>("Memo2")->toPlainText(),
        QString::fromUtf8("1 : Kart tanımsız"));
}

// A long day of refusals must not grow the program: the board and the log keep their newest
// lines, and neither keeps an undo history.
TEST_F(MainWindowTest, BoardAndLogKeepTheirNewestLinesAndNoUndoHistory)
{
    // 3000 lines go to each memo; this is more than either limit, since the limit must be reached
    // for the block count to equal it.
    for (int i = 1; i <= 3000; ++i) {
        window.appendBoard(QString::number(i));
        window.appendLog(QString::number(i));
    }
    const struct {
        const char* name;
        int limit;
    } memos[] = { { "Memo2", MainWindow::BoardLineLimit }, { "Memo1", MainWindow::LogLineLimit } };
    for (const auto& memo : memos) {
        const QTextDocument* text = window.findChild<QPlainTextEdit*>(memo.name)->document();
        // Exactly the limit is kept, and the newest line "3000" is last, so the oldest lines are
        // the ones dropped.
        EXPECT_EQ(text->blockCount(), memo.limit) << memo.name;
        EXPECT_EQ(text->lastBlock().text(), "3000") << memo.name;
        EXPECT_FALSE(text->isUndoRedoEnabled()) << memo.name;
    }
}

}

/*
 * Tests for Kdt4000TestWindow, a modal dialog that sends Open, Read and Relay presses to a
 * ReaderController and writes each result line into Memo1. The window gets the controller through
 * a factory that it calls on every press; the fixture's factory returns a FakeController, which
 * records each call as text and throws StationError when failWith is set. The tests check the
 * fixed layout, the lines written for each call and their order, the relay observer callback, and
 * the "Error: " lines for errors thrown by the controller or by the factory itself.
 */
#include "devicetestwindow.h"

#include "readercontroller.h"
#include "stationerror.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records every call; Read delivers `card` with result `readResult`. With `failWith` set,
// every call throws a StationError with that message.
class FakeController : public ReaderController {
public:
    // Each call is recorded in the order it happened, so the tests can compare the whole sequence.
    QStringList calls;
    int32_t readResult = 0;
    // Read copies this string, terminator included, into the buffer the window passes in.
    const char* card = "0012345";
    // An empty string means calls succeed.
    QString failWith;

    int32_t OpenPort(int32_t port, int32_t baudRate) override
    {
        record(QStringLiteral("OpenPort %1 %2").arg(port).arg(baudRate));
        return 0;
    }
    int32_t Read(int32_t readerId, char* cardBuffer) override
    {
        record(QStringLiteral("Read %1").arg(readerId));
        std::strcpy(cardBuffer, card);
        return readResult;
    }
    int32_t Delete(int32_t readerId) override
    {
        record(QStringLiteral("Delete %1").arg(readerId));
        return 0;
    }
    int32_t Relay(int32_t readerId, int32_t relay) override
    {
        record(QStringLiteral("Relay %1 %2").arg(readerId).arg(relay));
        return 0;
    }

private:
    void record(const QString& call)
    {
        // The throw happens before the append, so a failing call leaves calls unchanged.
        if (!failWith.isEmpty())
            throw StationError(failWith);
        calls << call;
    }
};

// A control of a device test window by its object name.
template <typename Control> Control* part(QWidget& window, const char* name)
{
    // Returns nullptr when no descendant has both this name and this type.
    return window.findChild<Control*>(QLatin1String(name));
}

// The last block of the document is the most recently appended line.
QString lastLine(const QPlainTextEdit* memo) { return memo->document()->lastBlock().text(); }

class DeviceTestWindowTest : public ::testing::Test {
protected:
    FakeController fake;
    // fake is declared before window, so it is constructed first and destroyed last, and the
    // reference the factory returns stays valid for the window's whole life.
    Kdt4000TestWindow window { [this]() -> ReaderController& { return fake; } };
};

TEST_F(DeviceTestWindowTest, LayoutAsDesigned)
{
    Kdt4000TestWindow& w = window;
    EXPECT_EQ(w.windowTitle(), "FTestMainKDT");
    EXPECT_EQ(w.size(), QSize(407, 229));
    EXPECT_TRUE(w.isModal());

    struct Case {
        QPushButton* button;
        const char* text;
        int top;
    };
    // The buttons share x 44 and a 75 by 25 size, stacked 28 pixels apart.
    for (const Case& c : { Case { part<QPushButton>(w, "btnOpen"), "Open", 64 },
             Case { part<QPushButton>(w, "btnRead"), "Read", 92 },
             Case { part<QPushButton>(w, "btnRelay"), "Relay 0 ", 120 } }) {
        EXPECT_EQ(c.button->text(), c.text);
        EXPECT_EQ(c.button->geometry(), QRect(44, c.top, 75, 25));
    }
    EXPECT_EQ(part<QPlainTextEdit>(w, "Memo1")->geometry(), QRect(132, 60, 185, 89));
    // Memo1 starts out holding its own name, so result lines follow that first line (see the
    // startsWith check below).
    EXPECT_EQ(part<QPlainTextEdit>(w, "Memo1")->toPlainText(), "Memo1");
    EXPECT_EQ(part<QSpinBox>(w, "portEdit")->value(), 1);
    EXPECT_EQ(part<QSpinBox>(w, "baudEdit")->value(), 19200);

    // The inputs and their captions fit beside each other and the designed controls.
    const QList<QWidget*> children = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : children) {
        EXPECT_TRUE(w.rect().contains(a->geometry())) << qPrintable(a->objectName());
        for (QWidget* b : children) {
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << qPrintable(a->objectName()) << " / " << qPrintable(b->objectName());
            }
        }
        if (auto* label = qobject_cast<QLabel*>(a)) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        }
    }
}

TEST_F(DeviceTestWindowTest, ButtonsCallTheControllerAndShowTheResult)
{
    Kdt4000TestWindow& w = window;
    part<QSpinBox>(w, "portEdit")->setValue(3);
    part<QSpinBox>(w, "readerEdit")->setValue(7);
    // With result 0, the window follows Read with Delete for the same reader and notes that the
    // card will not be judged; with result 1 (below), no Delete is called.
    fake.readResult = 0;

    QTest::mouseClick(part<QPushButton>(w, "btnOpen"), Qt::LeftButton);
    EXPECT_EQ(lastLine(part<QPlainTextEdit>(w, "Memo1")), "OpenPort(3, 19200) = 0");
    QTest::mouseClick(part<QPushButton>(w, "btnRead"), Qt::LeftButton);
    EXPECT_EQ(lastLine(part<QPlainTextEdit>(w, "Memo1")),
        "Read(7) = 0, card \"0012345\"; Delete(7) = 0: the card will not be judged");
    std::vector<std::pair<int, int>> pulses;
    // The observer is set only now, so it sees just the relay press that follows, receiving
    // (reader, relay) = (7, 0).
    w.setRelayObserver([&](int reader, int relay) { pulses.emplace_back(reader, relay); });
    QTest::mouseClick(part<QPushButton>(w, "btnRelay"), Qt::LeftButton);
    EXPECT_EQ(lastLine(part<QPlainTextEdit>(w, "Memo1")), "Relay(7, 0) = 0");
    EXPECT_EQ(pulses, (std::vector<std::pair<int, int>> { { 7, 0 } }));

    fake.readResult = 1;
    fake.card = "";
    QTest::mouseClick(part<QPushButton>(w, "btnRead"), Qt::LeftButton);
    EXPECT_EQ(lastLine(part<QPlainTextEdit>(w, "Memo1")), "Read(7) = 1, card \"\"");

    // The calls appear in press order, and Delete appears only after the successful Read.
    EXPECT_EQ(fake.calls,
        QStringList({ "OpenPort 3 19200", "Read 7", "Delete 7", "Relay 7 0", "Read 7" }));
    EXPECT_TRUE(part<QPlainTextEdit>(w, "Memo1")->toPlainText().startsWith("Memo1\n"));
}

TEST_F(DeviceTestWindowTest, ControllerErrorsAreShownInTheTextArea)
{
    Kdt4000TestWindow& w = window;
    // Every controller call now throws; the window catches the error and writes "Error: " followed
    // by the message.
    fake.failWith = "Reader bus busy";
    for (QPushButton* button : { part<QPushButton>(w, "btnOpen"), part<QPushButton>(w, "btnRead"),
             part<QPushButton>(w, "btnRelay") }) {
        SCOPED_TRACE(qPrintable(button->text()));
        // Clearing first makes the error line the memo's only text.
        part<QPlainTextEdit>(w, "Memo1")->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(part<QPlainTextEdit>(w, "Memo1")->toPlainText(), "Error: Reader bus busy");
    }
}

TEST(DeviceTestWindow, LibraryThatCannotBeLoadedIsShownAtEachPress)
{
    int attempts = 0;
    // The factory itself throws, and it is called again at each press (attempts reaches 2), so a
    // failed load is never cached; each error line is appended after the initial "Memo1" line.
    Kdt4000TestWindow w([&]() -> ReaderController& {
        ++attempts;
        throw StationError("ContA100 could not be loaded");
    });
    QTest::mouseClick(part<QPushButton>(w, "btnOpen"), Qt::LeftButton);
    QTest::mouseClick(part<QPushButton>(w, "btnRelay"), Qt::LeftButton);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(part<QPlainTextEdit>(w, "Memo1")->toPlainText(),
        "Memo1\nError: ContA100 could not be loaded\nError: ContA100 could not be loaded");
}

}

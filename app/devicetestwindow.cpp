/*
 * Builds the hand-test dialog at fixed pixel positions and sends each of its three buttons through
 * run. run gets the controller from the factory at the moment of the press, makes one library call
 * and appends either the formatted result or the error text to the output area. The handlers read
 * the spin boxes' current values at each press, so startAt only presets them. A read that returns
 * 0 with a non-empty card deletes that card within the same call, and a relay pulse is passed to
 * the observer once Relay has returned.
 */
#include "devicetestwindow.h"

#include "cardbuffer.h"
#include "readercontroller.h"
#include "stationerror.h"
#include <stationfont.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <exception>

namespace {

// All three buttons share the left edge 44 and a 75×25 size, and only the top differs (64, 92,
// 120, 28 pixels apart). Auto-default is off, so none of them becomes the dialog's default button
// for the Enter key.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int top)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(44, top, 75, 25);
    button->setAutoDefault(false);
    return button;
}

// Puts a caption and its spin box side by side on row 24, with the box starting where the
// caption's width ends. For example, Baud starts at 127 + 30 = 157 and is 72 wide, so it ends at
// 229. The range is 0..maximum, and QSpinBox clamps a preset outside it.
QSpinBox* makeInput(QWidget* parent, const char* name, const QString& caption, int left,
    int labelWidth, int editWidth, int maximum, int value)
{
    constexpr int top = 24;
    auto* label = new QLabel(caption, parent);
    label->setGeometry(left, top, labelWidth, 22);
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left + labelWidth, top, editWidth, 22);
    edit->setRange(0, maximum);
    edit->setValue(value);
    label->setBuddy(edit);
    return edit;
}

}

DeviceTestWindow::DeviceTestWindow(
    const QString& caption, ControllerFactory controller, QWidget* parent)
    : QDialog(parent)
    , m_controller(std::move(controller))
{
    setObjectName(caption);
    setWindowTitle(caption);
    setModal(true);
    setFont(StationFont::standard());
    setFixedSize(407, 229);

    // The inputs sit in one row above the buttons and the text area, between their left
    // edge (44) and the text area's right edge (317).
    m_port = makeInput(this, "portEdit", QStringLiteral("Port"), 44, 30, 45, 255, 1);
    m_baudRate = makeInput(this, "baudEdit", QStringLiteral("Baud"), 127, 30, 72, 921600, 19200);
    m_reader = makeInput(this, "readerEdit", QStringLiteral("Reader"), 237, 38, 42, 255, 1);

    m_openButton = makeButton(this, "btnOpen", QStringLiteral("Open"), 64);
    m_readButton = makeButton(this, "btnRead", QStringLiteral("Read"), 92);
    m_relayButton = makeButton(this, "btnRelay", QStringLiteral("Relay 0 "), 120);

    // The area starts with the text Memo1 in it, and results are appended below that.
    m_output = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    m_output->setObjectName(QStringLiteral("Memo1"));
    m_output->setGeometry(132, 60, 185, 89);
    m_output->setUndoRedoEnabled(false);
    // Past MaxOutputLines (500) blocks, the oldest lines drop as new ones arrive.
    m_output->setMaximumBlockCount(MaxOutputLines);

    connect(m_openButton, &QPushButton::clicked, this, &DeviceTestWindow::openClick);
    connect(m_readButton, &QPushButton::clicked, this, &DeviceTestWindow::readClick);
    connect(m_relayButton, &QPushButton::clicked, this, &DeviceTestWindow::relayClick);
}

void DeviceTestWindow::startAt(int port, int baudRate, int reader)
{
    m_port->setValue(port);
    m_baudRate->setValue(baudRate);
    m_reader->setValue(reader);
}

void DeviceTestWindow::setRelayObserver(std::function<void(int reader, int relay)> observer)
{
    m_relayObserver = std::move(observer);
}

void DeviceTestWindow::run(const std::function<QString(ReaderController&)>& call)
{
    QString line;
    // m_controller() is called inside the try, so a failure to produce the controller is shown
    // like a failed call. StationError is caught first so that its own message is used. Any other
    // std::exception gives what(), decoded from the local 8-bit encoding.
    try {
        line = call(m_controller());
    } catch (const StationError& error) {
        line = QStringLiteral("Error: ") + error.message();
    } catch (const std::exception& error) {
        line = QStringLiteral("Error: ") + QString::fromLocal8Bit(error.what());
    }
    m_output->appendPlainText(line);
}

void DeviceTestWindow::openClick()
{
    // The values are read here, on the window thread, and the lambda captures them as plain ints.
    const int port = m_port->value();
    const int baud = m_baudRate->value();
    run([=](ReaderController& c) {
        return QStringLiteral("OpenPort(%1, %2) = %3")
            .arg(port)
            .arg(baud)
            .arg(c.OpenPort(port, baud));
    });
}

// A card read by hand is deleted on the reader at once, so the station never judges it later
// as a passage.
void DeviceTestWindow::readClick()
{
    const int reader = m_reader->value();
    run([=](ReaderController& c) {
        CardBuffer buffer;
        const int result = c.Read(reader, buffer.data);
        QString line = QStringLiteral("Read(%1) = %2, card \"%3\"")
                           .arg(reader)
                           .arg(result)
                           .arg(buffer.text());
        // The card is deleted only when Read returned 0 and the buffer holds text. A failed read
        // or an empty card leaves the reader untouched, and Delete's return code is added to the
        // same line.
        if (result == 0 && !buffer.text().isEmpty())
            line += QStringLiteral("; Delete(%1) = %2: the card will not be judged")
                        .arg(reader)
                        .arg(c.Delete(reader));
        return line;
    });
}

void DeviceTestWindow::relayClick()
{
    const int reader = m_reader->value();
    run([this, reader](ReaderController& c) {
        const int result = c.Relay(reader, 0);
        // The observer is told after Relay returns, whatever its result code. An exception from
        // Relay skips the observer and goes to run's error line.
        if (m_relayObserver)
            m_relayObserver(reader, 0);
        return QStringLiteral("Relay(%1, 0) = %2").arg(reader).arg(result);
    });
}

Kdt4000TestWindow::Kdt4000TestWindow(ControllerFactory controller, QWidget* parent)
    : DeviceTestWindow(QStringLiteral("FTestMainKDT"), std::move(controller), parent)
{
}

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

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int top)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(44, top, 75, 25);
    button->setAutoDefault(false);
    return button;
}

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

    m_output = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    m_output->setObjectName(QStringLiteral("Memo1"));
    m_output->setGeometry(132, 60, 185, 89);

    connect(m_openButton, &QPushButton::clicked, this, &DeviceTestWindow::openClick);
    connect(m_readButton, &QPushButton::clicked, this, &DeviceTestWindow::readClick);
    connect(m_relayButton, &QPushButton::clicked, this, &DeviceTestWindow::relayClick);
}

void DeviceTestWindow::run(const std::function<QString(ReaderController&)>& call)
{
    QString line;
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
    const int port = m_port->value();
    const int baud = m_baudRate->value();
    run([=](ReaderController& c) {
        return QStringLiteral("OpenPort(%1, %2) = %3")
            .arg(port)
            .arg(baud)
            .arg(c.OpenPort(port, baud));
    });
}

void DeviceTestWindow::readClick()
{
    const int reader = m_reader->value();
    run([=](ReaderController& c) {
        CardBuffer buffer;
        const int result = c.Read(reader, buffer.data);
        return QStringLiteral("Read(%1) = %2, card \"%3\"")
            .arg(reader)
            .arg(result)
            .arg(buffer.text());
    });
}

void DeviceTestWindow::relayClick()
{
    const int reader = m_reader->value();
    run([=](ReaderController& c) {
        return QStringLiteral("Relay(%1, 0) = %2").arg(reader).arg(c.Relay(reader, 0));
    });
}

Kdt4000TestWindow::Kdt4000TestWindow(ControllerFactory controller, QWidget* parent)
    : DeviceTestWindow(QStringLiteral("FTestMainKDT"), std::move(controller), parent)
{
}

TwinTestWindow::TwinTestWindow(ControllerFactory controller, QWidget* parent)
    : DeviceTestWindow(QStringLiteral("FTestMain"), std::move(controller), parent)
{
}

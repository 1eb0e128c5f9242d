#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class ReaderController;

// A window for trying one reader by hand: "Open" opens the port, "Read" reads the chosen
// reader once and shows the result code and the card (a card read is deleted on the reader at
// once, so the station never judges it as a passage), "Relay 0 " pulses relay 0 of the chosen
// reader and tells the relay observer. Every call's result and every error lands in the text
// area Memo1.
//
// The controller is asked for at each press, not at construction, so a reader library that
// cannot be loaded is reported in the text area like any other error. The factory must
// stay callable for the window's lifetime. Modal; window thread only (the station hands it a
// controller that runs each call on the engine's thread).
class DeviceTestWindow : public QDialog {
    Q_OBJECT

public:
    using ControllerFactory = std::function<ReaderController&()>;

    DeviceTestWindow(
        const QString& caption, ControllerFactory controller, QWidget* parent = nullptr);

    // The port, the baud rate and the reader the inputs show (the station's own, so that
    // "Open" keeps the bus where the station has it).
    void startAt(int port, int baudRate, int reader);
    // Told of every relay pulse given by hand.
    void setRelayObserver(std::function<void(int reader, int relay)> observer);

    static constexpr int MaxOutputLines = 500;

private:
    QSpinBox* m_port; // portEdit: serial port number, default 1
    QSpinBox* m_baudRate; // baudEdit: baud rate, default 19200
    QSpinBox* m_reader; // readerEdit: reader ID for "Read" and "Relay 0 ", default 1
    QPushButton* m_openButton; // btnOpen
    QPushButton* m_readButton; // btnRead
    QPushButton* m_relayButton; // btnRelay
    QPlainTextEdit* m_output; // Memo1

    // Runs one library call; a StationError (or any other exception) becomes a line of text.
    void run(const std::function<QString(ReaderController&)>& call);

    void openClick();
    void readClick();
    void relayClick();

    ControllerFactory m_controller;
    std::function<void(int reader, int relay)> m_relayObserver;
};

// FTestMainKDT, the KDT-4000 device test window that the main window's "KDT-4000" opens.
class Kdt4000TestWindow : public DeviceTestWindow {
    Q_OBJECT

public:
    explicit Kdt4000TestWindow(ControllerFactory controller, QWidget* parent = nullptr);
};

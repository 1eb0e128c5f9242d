#pragma once

#include <QColor>
#include <QString>

// The window's side of the engine: everything the gate engine does to the main window goes
// through this narrow interface. MainWindow implements it; engine tests use a recording fake.
// Called on the user-interface thread only.
class StationView {
public:
    virtual ~StationView() = default;

    // Panel Rk, k = 1..12.
    virtual void setPanelColor(int k, const QColor& color) = 0;
    virtual void setPanelCaption(int k, const QString& caption) = 0;
    // Item i (0..11) of RadioGroup1.
    virtual void selectRadioItem(int i) = 0;
    // Memo1, the reading log.
    virtual void appendLog(const QString& line) = 0;
    virtual int logLineCount() const = 0;
    virtual void clearLog() = 0;
    // Memo2, the message board.
    virtual void appendBoard(const QString& line) = 0;
    // Repaint the window and let the window system run pending events (button presses,
    // the timer). The only moment at which operator commands are handled while scanning.
    virtual void processPendingEvents() = 0;
};

// The panel colours of the colour legend, and blue while a reader is polled.
namespace PanelColor {
inline const QColor Green { 0, 128, 0 };
inline const QColor SkyBlue { 166, 202, 240 };
inline const QColor Red { 255, 0, 0 };
inline const QColor Yellow { 255, 255, 0 };
inline const QColor Grey { 128, 128, 128 };
inline const QColor Blue { 0, 0, 255 };
}

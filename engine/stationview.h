#pragma once

#include <QString>

// What a reader's panel shows. The window gives each state its colour of the legend.
enum class PanelState {
    NotInstalled, // no reader in this slot of the table
    Polled, // the reader is being read right now
    Answering, // the reader answered its last read
    OffTheBus, // the reader did not answer
    Refused, // the last card was refused; the reader is held
    Allowed, // the last card was let through; the reader is held
};
inline constexpr int PanelStateCount = 6;

// The window's side of the engine: everything the gate engine does to the main window goes
// through this narrow interface. MainWindow implements it on the window's thread; the engine's
// thread calls a ViewRelay, which hands the calls to the window; engine tests use a recording
// fake.
class StationView {
public:
    // There are twelve panels R1..R12 and twelve radio items; a reader table holds at most as
    // many readers.
    static constexpr int PanelCount = 12;

    virtual ~StationView() = default;

    // Panel Rk, k = 1..PanelCount.
    virtual void setPanelState(int k, PanelState state) = 0;
    virtual void setPanelCaption(int k, const QString& caption) = 0;
    // Item i (0..PanelCount-1) of the radio group.
    virtual void selectRadioItem(int i) = 0;
    // The reading log.
    virtual void appendLog(const QString& line) = 0;
    virtual int logLineCount() const = 0;
    virtual void clearLog() = 0;
    // The message board.
    virtual void appendBoard(const QString& line) = 0;
    // Something the operator must not miss while the gates go on (a failed handling, a passage
    // that could not be undone, the database file changed underneath): one window that is not
    // modal shows the latest text and how often it came. The caller writes the reading log.
    virtual void showNotice(const QString& text) = 0;
    // The pause between two visits of the scanning loop: what changed is handed to the window,
    // and the operator's commands queued meanwhile reach the engine. The window's own side
    // has nothing to do here.
    virtual void betweenVisits() = 0;
};

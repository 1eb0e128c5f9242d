#pragma once

#include "readertable.h"
#include "stationclock.h"

#include <journalevent.h>

#include <atomic>
#include <functional>

struct CardBuffer;
struct SettingsValues;
class ReaderController;
class StationView;

// The scanning loop: visits the readers of the ring one after the other, without a pause of
// its own, until it is told to stop. A visit selects the reader's radio item; a reader that is
// not held is read (its panel polled, then answering or off the bus), and a card it delivered
// is deleted on the reader and handed to `handleCard`; a held reader is only read, and one
// visit of its hold is used up. After every visit the view publishes what changed and the
// engine takes the operator's commands (stop, start, reload) that arrived meanwhile.
//
// Two rules keep the gates safe when something stalls. A card may have waited at its reader
// since the reader was last seen with no card waiting (the reads of a held reader count, and
// so does the read right after a handling).
// When that is longer than the stale card limit (a database stall, a modal box, a stopped
// scan, a queue that built up behind failing handlings, a hold stretched by them; the
// station's own clock measures it), the card waited too long to open a gate: it and every
// card queued behind it are deleted and logged as ignored, never judged. A reader that did not
// answer is read again only after the dead reader retry interval, so dead readers cost the
// live ones little; until it answers its panel stays off the bus.
//
// The loop works on the station's state (the reader table, the card buffer, the current
// reader), which it is given by reference; an operator's reload may replace the table between
// two visits. The engine's thread only (EngineThread).
class ScanLoop {
public:
    // `limitMs`: the time the card's handling may take, so that no live reader waits longer
    // than the card handling limit (and the rest of its pass) because of it.
    using CardHandler = std::function<void(int slot, const QString& card, int limitMs)>;
    // Where the loop's events go (the station's event journal): scanning started and stopped,
    // a reader off the bus and back, a stale card ignored.
    using EventSink = std::function<void(JournalEvent event)>;
    void setEventSink(EventSink sink) { m_record = std::move(sink); }

    ScanLoop(ReaderTable& readers, CardBuffer& cardBuffer, int& currentReader,
        const SettingsValues& values, const StationClock& clock, ReaderController& controller,
        StationView& view, CardHandler handleCard);

    // Runs until stop(). A run while a run is under way does not nest: the running loop
    // begins its walk again at reader 0. Errors of a visit end the loop and raise.
    void run();
    void stop() { m_scanning = false; }
    // Set by the main window when it is first shown, as the station always has.
    void setScanningFlag() { m_scanning = true; }
    bool scanFlag() const { return m_scanning; }
    bool running() const { return m_running; }

    // At most this many stale cards are dropped from one reader in one visit.
    static constexpr int MaxIgnoredPerVisit = 100;
    // A handling always gets this long: a database that answers needs a few milliseconds.
    static constexpr int MinHandlingMs = 30;

private:
    // False when the reader was skipped: it is off the bus and its retry time has not come.
    bool visit();
    // Reads the reader into the card buffer, cleared first.
    int32_t read(int32_t readerId);
    // True when the reader was left with no card waiting.
    bool ignoreStaleCards(const ReaderSlot& slot, QString card, qint64 waitedMs);
    // Every reader of the ring is waiting for its retry: let events run and sleep a little
    // instead of spinning.
    void waitForRetry();

    ReaderTable& m_readers;
    CardBuffer& m_cardBuffer;
    int& m_current;
    const SettingsValues& m_values;
    const StationClock& m_clock;
    ReaderController& m_controller;
    StationView& m_view;
    CardHandler m_handleCard;
    EventSink m_record;
    void record(EventKind kind, const ReaderSlot* slot, const QString& card = {},
        const QString& text = {}, qint64 durationMs = -1);
    // Set and read on the engine's thread; read elsewhere too (a stop on closing).
    std::atomic<bool> m_scanning = false;
    std::atomic<bool> m_running = false;
    bool m_restartRequested = false;
};

// The time a card's handling at slot `index` may take at `now`: what is left before the live
// reader (not waiting for a retry) that was visited longest ago has waited `limitMs`, at least
// ScanLoop::MinHandlingMs and at most `limitMs`. So a stalled database costs every other reader
// one limit per pass, not one limit per card handled in that pass.
int handlingBudget(const ReaderTable& readers, int index, qint64 now, int limitMs);

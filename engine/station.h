#pragma once

#include "cardhandling.h"
#include "cardjudge.h"
#include "readerloader.h"
#include "readertable.h"
#include "scanloop.h"
#include "stationclock.h"

#include <cardbuffer.h>

#include <QDateTime>
#include <functional>

struct SettingsValues;
class ReaderController;
class Settings;
class StationView;
class Statements;

// The gate engine: the station's process-wide state (the reader table, the card buffer, the
// current reader, the scanning flag; the settings values are shared with the database layer)
// and the operator's commands. The work is done by its parts: ReaderLoader loads the table,
// ScanLoop visits the readers, CardHandling judges a card, records its entry or exit and opens
// its turnstile; what belongs to one card read travels between them as a CardRead.
//
// Owned by EngineThread and used on the engine's thread only: the scanning loop runs inside the
// command that started it and takes the commands queued meanwhile between two visits, which is
// when stop, restart and reload requests arrive. (Engine tests drive it on their own thread.)
class Station {
public:
    Station(Settings& settings, SettingsValues& values, Statements& statements,
        ReaderController& controller, StationView& view);
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The wall clock of every date and time the engine writes or compares, and the monotonic
    // clock of the gaps between visits; tests inject either.
    void setClock(std::function<QDateTime()> now) { m_clock.now = std::move(now); }
    void setTicks(std::function<qint64()> ticks) { m_clock.ticks = std::move(ticks); }

    // The main window was shown: the scanning flag is set and the port settings are read.
    void windowShown();
    // "Ayarlar" / "Com Port" and "Com Port Baud Rate" into the settings values.
    void readPortSettings();
    // Opens the port with the port settings; on success loads the reader table. Errors raise.
    void openPortAndLoad();
    // Refills the reader table from PREADER (ReaderLoader). Errors raise.
    void loadReaders();
    // The scanning loop (ScanLoop::run). Errors of a visit end the loop and raise.
    void startScanning() { m_loop.run(); }
    void stopScanning() { m_loop.stop(); }

    // Handles one card read at slot `slot` of the table, as the scanning loop does after the
    // card was deleted on the reader: judged, then let through or refused (CardHandling), and
    // the outcome applied here alone: the reading log, the board, the reader's hold and its
    // panel. All its statements together have `limitMs` (by default the card handling limit):
    // a handling cut off fails (rolled back, no relay, logged). A turnstile that did not open
    // is logged, its passage undone and its reader shown off the bus. Never raises.
    Verdict handleCard(int slot, const QString& card, int limitMs = -1);

    // Where the station's events go (the event journal, which writes them on a thread of its
    // own, after the relay): every card's outcome, scanning started and stopped, readers off
    // the bus and back, readers reloaded, the database lost and back. Unset: nowhere.
    void setEventSink(std::function<void(JournalEvent event)> sink);

    // Turnstiles whose relay did not answer after their passage was written, and of those the
    // passages that could not be undone, since the station started.
    int relayFailures() const { return m_relayFailures; }
    int undoFailures() const { return m_undoFailures; }

    const ReaderTable& readers() const { return m_readers; }
    // The scanning flag: set when the window is first shown and by every start, cleared by a
    // stop; the loop runs while it is set. Set does not mean that the loop runs.
    bool scanFlag() const { return m_loop.scanFlag(); }
    bool loopRunning() const { return m_loop.running(); }
    int currentReader() const { return m_currentReader; }
    const SettingsValues& values() const { return m_values; }
    CardJudge& judge() { return m_handling.judge(); }

private:
    Settings& m_settings;
    SettingsValues& m_values;
    ReaderController& m_controller;
    StationView& m_view;
    Statements& m_statements;
    StationClock m_clock;

    ReaderTable m_readers;
    CardBuffer m_cardBuffer;
    int m_currentReader = 0;

    ReaderLoader m_loader;
    CardHandling m_handling;
    ScanLoop m_loop;
    int m_relayFailures = 0;
    int m_undoFailures = 0;

    void apply(const CardRead& read, const Outcome& outcome);
    void record(const CardRead& read, const Outcome& outcome, const QString& text);

    std::function<void(JournalEvent event)> m_record;
    // While the database cannot be reached: since when (monotonic ms), else -1.
    qint64 m_databaseLostAt = -1;
};

#pragma once

#include "readertable.h"
#include "stationview.h"

#include <cardbuffer.h>
#include <settingsvalues.h>

#include <QDateTime>
#include <functional>

class ReaderController;
class Settings;
class Statements;

// The gate engine and the station's process-wide state (the settings values are shared): the reader
// table, the card buffer, the scanning flag, the current reader and the current card's values, and
// the settings values. It loads the reader table, runs the scanning loop and judges and carries out
// every passage. It reaches the database through statements, the readers through the controller and
// the window through StationView; it shows no widget.
//
// Owned by the program's start-up for the life of the process. User-interface thread only:
// the scanning loop runs inside the event handler that started it and lets pending events
// run between two visits, which is when stop, restart and reload requests arrive.
class Station {
public:
    // `values` is the one SettingsValues of the station, shared with the data modules (connection
    // fills two of them, statements's sqlDate reads usesSqlServer).
    Station(Settings& settings, SettingsValues& values, Statements& statements,
        ReaderController& controller, StationView& view);

    // The clock of every date and time the engine writes or compares; tests inject one.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // The settings values. incomeDeptCode and useProgramDate are filled by the connection's
    // start (Connection::open), comPort and baudRate when the window is shown
    // (readPortSettings), the rest by loadReaders.
    SettingsValues& values;

    ReaderTable readerTable;
    CardBuffer cardBuffer;
    bool scanning = false;
    int32_t currentReader = 0;
    int32_t entryCardId = -1;
    QString memberName;
    QString memberType;

    // "Ayarlar" / "Com Port" and "Com Port Baud Rate" into comPort and baudRate.
    void readPortSettings();
    // Opens the port with comPort and baudRate; on 0 loads the reader table. Errors raise.
    void openPortAndLoad();
    // Refills the reader table from PREADER, probes every reader, paints the panels, and reads
    // the wait settings and the date-literal setting. Errors raise (the caller reports them).
    void loadReaders();

    // The scanning loop: visits the readers of the ring until `scanning` is cleared. Returns
    // at once, with a line in the reading log, when the table is empty. A start while a loop
    // is running does not nest: the running loop begins again at reader 0. Errors of a visit
    // end the loop and raise.
    void scan();
    void stopScanning() { scanning = false; }
    bool loopRunning() const { return m_loopRunning; }

    // One card read at the current reader (CardBuffer holds the card). Never raise.
    void processEntry();
    void processExit();

    enum class Outcome { Allowed, Refused };
    struct Decision {
        Outcome outcome = Outcome::Allowed;
        int statement = 0; // 1..10 for a refusal
    };
    // Fills the control-statement variables and runs the statement through hasRows.
    bool runControlSql(const QString& statement);
    // The current reader's ten control statements; on a refusal the message is already shown.
    Decision evaluateControlSql();
    void showReaderMessage(int n);

    // The statements of a passage, built from their pieces (public for tests).
    QString EntryRecordStatement() const;
    QString CardEnteredStatement() const;
    QString OpenPassageStatement() const;
    QString PassageClosingStatement(const QString& passageId) const;
    QString CardExitedStatement() const;
    QString BlockCustomerStatement() const;
    QString GuestsOnSiteStatement() const;
    QString IncomeLineStatement(
        const QString& customerId, const QDate& programDay, double tborc) const;

private:
    // The slot being visited; raises when an operator's reload took it away meanwhile.
    ReaderSlot& current();
    const ReaderSlot& current() const;
    QString cardText() const { return cardBuffer.text(); }
    QString timeText() const; // 14:05:09
    QString hhmm() const { return timeText().left(5); }
    void visit();
    // The start of both handlings: the reading log (cleared past `logLimit` lines), the
    // current card's values, the card lookup and the control statements. False when a
    // control statement refused (its message is shown).
    bool JudgeRead(int logLimit);
    // Pulses relay 0 of the current reader, holds it for the short wait, paints it yellow.
    void OpenTurnstile();

    Settings& m_settings;
    Statements& statements;
    ReaderController& m_controller;
    StationView& m_view;
    bool m_loopRunning = false;
    bool m_restartRequested = false;
};

// Replaces every occurrence of `name` in `text` by `value`, with the optional two-digit width
// after the first occurrence deciding the width and the dropped characters for all.
QString fillTemplate(QString text, const QString& name, const QString& value);
// A text placed between single quotes in a statement: every quote inside it doubled.
QString sqlText(const QString& value);

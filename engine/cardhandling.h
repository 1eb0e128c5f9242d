#pragma once

#include "cardjudge.h"
#include "cardread.h"

#include <QDeadlineTimer>
#include <QStringList>

struct SettingsValues;
class ReaderController;
class Statements;

// What became of a card: let through (the turnstile's relay was pulsed and the passage
// stands), refused by a control statement, failed before the turnstile opened (the database's
// error), or judged and written but the turnstile's relay did not answer, so the passage was
// undone.
enum class Verdict { Failed, Refused, Allowed, RelayFailed };

// The outcome of one card's handling, applied by the station in one place.
struct Outcome {
    Verdict verdict = Verdict::Failed;
    Judgement judgement; // Refused: the refusing statement and its message
    QString error; // Failed: the error; RelayFailed: the undo's error, if it failed
    qint64 passageId = -1; // Allowed: the passage row written or closed, -1 when none
    int32_t relayResult = 0; // RelayFailed: the library's last answer to the pulse
    bool undone = true; // RelayFailed: false when the passage could not be undone
};

// Carries out one card read from the judging to the turnstile. The control statements and the
// passage's writes are one transaction, which on the embedded engine holds the database's
// write lock from its start and on SQL Server an application lock on the card: two stations
// that read one card judge and write it one after the other, and the second sees the first's
// passage. An entry writes the passage row, then the card's mark; an exit closes the card's
// open passage in the reader's department, marks the card, blocks the customer and posts every
// amount the guest's folios still owe, on the program date. Relay 0 of the reader is pulsed
// only after the commit, so a failure or a kill leaves the passage whole or absent.
//
// A relay that does not answer is pulsed once more while the deadline allows; when it still
// fails, the passage is undone in a transaction of its own, the exact inverse of its writes
// with the values they replaced, read inside the passage's transaction: a gate that did not
// open keeps no passage and posts no money. Never raises. Runs on the thread that owns the
// statements' connection and the reader controller.
class CardHandling {
public:
    CardHandling(
        Statements& statements, const SettingsValues& values, ReaderController& controller);

    // The statements get until `deadline`; so does the second pulse.
    Outcome handle(CardRead& read, QDeadlineTimer deadline);

    CardJudge& judge() { return m_judge; }

private:
    // The inverse of a passage's writes, in the order they must run.
    using Undo = QStringList;

    Undo enter(CardRead& read, qint64& passageId);
    Undo leave(CardRead& read, qint64& passageId);
    // Pulses relay 0 of the reader, once more if it failed and the deadline allows; the last
    // answer (a library that raised counts as not answering).
    int32_t pulse(int32_t readerId, const QDeadlineTimer& deadline);
    // Runs the undo in a transaction of its own; the error, or an empty text.
    QString undo(const Undo& statements);
    // The value of a column as a literal for a statement that puts it back.
    QString literal(const QVariant& value) const;
    void rollBack();

    Statements& m_statements;
    const SettingsValues& m_values;
    ReaderController& m_controller;
    CardJudge m_judge;
};

#pragma once

#include "cardread.h"

struct SettingsValues;
class CardJudge;
class ReaderController;
class StationView;
class Statements;

// What became of a card: refused by a control statement, let through (the turnstile's relay
// was pulsed), or failed before the turnstile opened (the reading log says why).
enum class Verdict { Failed, Refused, Allowed };

// Carries out the passage of one card read: judges it, and for an allowed card records the
// entry or the exit and opens the turnstile. An entry writes the passage row, then the card's
// mark; an exit closes the card's open passage in the reader's department, marks the card,
// blocks the customer and posts the amount the guest still owes. The writes of one passage
// are one transaction, and relay 0 of the reader is pulsed only after its commit: a passage
// is whole or absent, and no gate opens for a passage that was not recorded. Never raises: a
// failure rolls the passage back and is written to the reading log with
// "Musteri Karti Problemi >> " before the database's message. User-interface thread only.
class Passages {
public:
    Passages(Statements& statements, SettingsValues& values, CardJudge& judge,
        ReaderController& controller, StationView& view);

    // An entry reader's card keeps the reading log to 100 lines, an exit reader's to 15.
    Verdict handle(CardRead& read);

private:
    void enter(CardRead& read);
    void leave(CardRead& read);
    void rollBack();

    Statements& m_statements;
    SettingsValues& m_values;
    CardJudge& m_judge;
    ReaderController& m_controller;
    StationView& m_view;
};

#pragma once

#include "cardread.h"

#include <resultset.h>

#include <QString>

struct SettingsValues;
class Statements;

// The judging of one card: what the control statements decided.
struct Judgement {
    int refusedBy = 0; // the refusing statement's number (1..10), 0 when the card may pass
    QString message; // the refusing statement's message, its variables filled in

    bool allowed() const { return refusedBy == 0; }
};

// Judges one card read: looks the card up in GIRISKART (filling the read's customer values)
// and runs the reader's control statements in their order. The first statement whose result
// refuses (a row returned where KAYITDONSUN is set, none where it is clear) ends the judging.
// Statement failures raise. It shows nothing: the caller applies the judgement. Runs on the
// thread that owns the statements' connection.
class CardJudge {
public:
    CardJudge(Statements& statements, const SettingsValues& values);

    Judgement judge(CardRead& read);

    // One statement with its variables filled in: its rows. XBUGUN is the program date when
    // "Program Tarihi Kullan" is set, else the day of the read.
    ResultSet runControlStatement(const QString& statement, const CardRead& read);
    // The reader's statements in order: the first refusal, or an allowed judgement.
    Judgement firstRefusal(const CardRead& read);

private:
    Statements& m_statements;
    const SettingsValues& m_values;
};

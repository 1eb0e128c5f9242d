#pragma once

#include "cardread.h"

#include <QDateTime>
#include <functional>

struct SettingsValues;
class StationView;
class Statements;

// Judges one card read: writes the read to the reading log, looks the card up in GIRISKART
// and runs the reader's control statements in their order. The first statement whose result
// refuses (a row returned where KAYITDONSUN is set, none where it is clear) ends the judging:
// its message goes to the message board and the reading log. Statement failures raise.
// User-interface thread only.
class CardJudge {
public:
    CardJudge(Statements& statements, SettingsValues& values, StationView& view);

    // The reading log is cleared first when it holds more than `logLimit` lines. Fills the
    // read's customer values. True when the card may pass.
    bool judge(CardRead& read, int logLimit);

    // One statement with its variables filled in, run into qRapor: true when it returned a
    // row. XBUGUN is the program date when "Program Tarihi Kullan" is set, else the day of
    // the read.
    bool runControlStatement(const QString& statement, const CardRead& read);
    // The reader's statements in order; 0 when none refused, else the refusing statement's
    // number (1..10), whose message is then shown.
    int firstRefusal(const CardRead& read);

private:
    void showRefusal(const CardRead& read, int n);

    Statements& m_statements;
    SettingsValues& m_values;
    StationView& m_view;
};

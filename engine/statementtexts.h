#pragma once

#include "cardread.h"

#include <QList>
#include <QString>
#include <utility>

// The texts of the statements the station sends for a card, each built in one function from
// its named pieces, as pure functions of their inputs, so that a test can compare a whole
// text. Date literals come in already formed (Statements::sqlDate), since their form depends
// on the settings.

// Replaces every occurrence of `name` in `text` by `value`, with the optional two-digit width
// after the first occurrence deciding the width and the dropped characters for all.
QString fillTemplate(QString text, const QString& name, const QString& value);
// Fills several variables in one pass over `text`: each occurrence of a name in the text is
// replaced as fillTemplate would, with the width read after its first occurrence, but a value
// once put in is never searched again, so a value that holds another variable's name (a card
// number "XBUGUN1") stays as it is.
QString fillTemplates(const QString& text, const QList<std::pair<QString, QString>>& variables);
// A text placed between single quotes in a statement: every quote inside it doubled.
QString sqlText(const QString& value);
// The value between single quotes, its quotes doubled.
QString quoted(const QString& value);

// 14:05:09, whatever the locale.
QString timeText(const QDateTime& time);

namespace StatementTexts {

// The card lookup, a control statement like the operator's ones (XCARDID is filled in).
QString cardLookup();

// An operator's control statement with its variables filled in: XCARDID (the card), XBUGUN
// (`dayLiteral`), XBUSAAT (the time of the read), XKGUN (the day of the week, Monday 1),
// XDEPARTMAN (the reader's department) and XUYETIP (the member type).
QString controlStatement(const QString& statement, const CardRead& read, const QString& dayLiteral);

// An entry: the passage row, then the card's mark.
QString entryRecord(const CardRead& read, const QString& dayLiteral);
QString cardEntered(const CardRead& read);

// An exit: the open passage of the card in the reader's department, its closing, the card's
// mark, the customer's block, the guest's amount owed and its posting.
QString openPassage(const CardRead& read);
QString passageClosing(const CardRead& read, const QString& dayLiteral, const QString& passageId);
QString cardExited(const CardRead& read);
QString blockCustomer(const CardRead& read);
QString guestsOnSite(const CardRead& read);

// What a passage replaces, read inside its transaction so that a passage whose turnstile did
// not open can be undone exactly: the card's marks, the open passage's closing columns, and
// the customers the exit blocks.
QString cardMarks(const CardRead& read);
QString passageClosingValues(const QString& passageId);
QString blockedCustomers(const CardRead& read);
QString incomeLine(const CardRead& read, const QString& customerId,
    const QString& programDayLiteral, const QString& incomeDeptCode, double amountOwed);

}

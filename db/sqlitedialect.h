#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The embedded engine stores dates as ISO text (yyyy-mm-dd), which compares, sorts and
// MAX()es by calendar date in any SQLite tool. The station's statements carry month-first
// date literals ('12.07.2026'), as a SQL Server connection reads them, or DATEVALUE('...')
// in the workstation's short date format.
//
// Only the literals the station made itself (Statements::sqlDate) are dates: sqlDate puts an
// invisible mark right after each of them, and before a statement reaches SQLite every marked
// literal is rewritten to the ISO literal of the same date. Values put into a statement (a
// card number shaped like a date, an operator's text) carry no mark and are never touched.
// The mark follows the literal, so cutting the text to a width (XBUGUN10) keeps exactly the
// visible characters it kept before; a cut that loses the mark leaves the literal as it is.

// A character of Unicode's private use area, which no statement of the station holds.
inline constexpr char16_t StationLiteralMark = u'\uE000';

// `literal` followed by the mark.
QString markStationLiteral(const QString& literal);
// `text` without marks: what is logged, recorded and sent to any other engine.
QString withoutLiteralMarks(QString text);

// Every marked literal as its ISO literal, every mark removed, nothing else changed. The
// DATEVALUE form is read in `locale`'s short date format (the workstation's, as it was
// written).
QString toSqliteDialect(const QString& statement, const QLocale& locale = QLocale::system());

// A date written in `format` read back. A two-digit year is taken in the window the Windows
// platform uses: 00 to 49 are 2000 to 2049, 50 to 99 are 1950 to 1999.
QDate dateFromShortDate(const QString& text, const QString& format, const QLocale& locale);

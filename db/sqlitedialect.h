#pragma once

#include <QString>

// The embedded engine stores dates as ISO text (yyyy-mm-dd), which compares, sorts and
// MAX()es by calendar date in any SQLite tool. The station's statements carry month-first
// date literals ('12.07.2026'), as a SQL Server connection reads them, or DATEVALUE('...')
// in the workstation's short date format. Before a statement reaches SQLite, every such
// literal is rewritten to the ISO literal of the same date. Nothing else is touched: other
// quoted texts (a card number that is not a valid month-first date, say) stay as they are.
//
// `shortDateFormat` is the format of the DATEVALUE form (the workstation's short date).
QString toSqliteDialect(const QString& statement, const QString& shortDateFormat);

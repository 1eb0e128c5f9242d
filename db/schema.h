#pragma once

#include <QSqlDatabase>

// The embedded engine's tables, view and indexes. CreateEmbeddedSchema creates what is
// missing and leaves every existing object and row alone; it runs at every connect of the
// embedded engine and costs a few catalogue look-ups when all exists.
//
// Dates are ISO text (yyyy-mm-dd) with a CHECK on their shape, so that a date literal that
// was not translated fails loudly instead of storing text that sorts wrong.
//
// VAQ_GUNLUK_SAHADA_KALANLAR, the day's guests on site: one row per customer of folio type
// 1, 2 or 3 whose account lines (PMUSTERISL, by FOLYONO = PMUSTERIID) add up to more than
// zero; TBORC is that sum, what the guest still owes. The exit posts -TBORC, which settles the
// account, so a second exit of the same guest posts nothing.
void CreateEmbeddedSchema(QSqlDatabase& db); // throws StationError with the database's message

// The SQL texts, one statement each, in the order they run (tests and tools).
QStringList EmbeddedSchemaStatements();

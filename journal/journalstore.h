#pragma once

#include "journalevent.h"
#include "journalfilter.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// The journal file's table and the statements on it, shared by the writer and the readers.
// Each statement text is built here, in one function, so a test can read it whole.
//
// The file holds one table, `events`: `seq` is the row id (the event's sequence number), `at`
// the wall-clock time in milliseconds since 1970 (UTC), `kind` the EventKind number; the
// detail columns are NULL where they do not apply. The indexes on (at), (card, at), (reader,
// at) and (kind, at) carry the row id as well, so every filter below reads its rows newest
// first straight from one index.
namespace JournalStore {

QStringList schemaStatements();
QString insertStatement();
// Removes at most `limit` events older than the bound (first bind: ms since 1970; second: limit).
QString retentionStatement();
QString maxSequenceStatement();

// The column list of a SELECT, in the order eventFromRow reads.
QString selectColumns();

// " WHERE ..." for the filter (empty when the filter takes everything) with its values in
// `binds`, in order. `afterAt`/`afterSeq` (when afterSeq > 0) keep only events older than
// that event in the newest-first order.
QString whereClause(
    const JournalFilter& filter, QVariantList& binds, qint64 afterAt = 0, qint64 afterSeq = 0);
// Newest first: the time, then the sequence for events of the same millisecond.
QString newestFirst();

// Opens (creating when `create`) the SQLite file at `path` under `connectionName`, on the
// calling thread. WAL mode lets readers read while the writer writes. Throws StationError.
QSqlDatabase open(const QString& connectionName, const QString& path, bool create);
void close(const QString& connectionName);

void bindEvent(class QSqlQuery& query, const JournalEvent& event);
JournalEvent eventFromRow(const class QSqlQuery& query);

}

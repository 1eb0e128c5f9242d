/*
 * Holds the SQL and connection handling that the journal's writer and its readers share: the
 * schema, the column list, the insert, the retention delete, the maximum sequence, the filter's
 * where clause and the newest-first order. It opens and closes named SQLite connections, setting
 * up the file only when asked to create. bindEvent stores each field at its none value as NULL,
 * and eventFromRow turns NULL back into that value. selectColumns gives the order in which
 * bindEvent binds and eventFromRow reads by index, so the three must change together.
 */
#include "journalstore.h"

#include <stationerror.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace JournalStore {

namespace {

    QVariant nullable(const QString& text)
    {
        // An empty text becomes a NULL of type string, so empty and missing are stored alike.
        return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    }

    QVariant nullableNumber(qint64 value, qint64 none)
    {
        // For example reader -1 or passageId 0 is stored as NULL; any other value is stored as it
        // is.
        return value == none ? QVariant(QMetaType::fromType<qint64>()) : QVariant(value);
    }

    QString escapeLike(QString text)
    {
        // Backslashes are doubled first; escaping % and _ before that would double the backslashes
        // added for them. For example 12_3% becomes 12\_3\%, which LIKE with ESCAPE '\' matches
        // literally.
        text.replace(u'\\', QStringLiteral("\\\\"));
        text.replace(u'%', QStringLiteral("\\%"));
        text.replace(u'_', QStringLiteral("\\_"));
        return text;
    }

}

QStringList schemaStatements()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY, at INTEGER "
                       "NOT NULL, kind INTEGER NOT NULL, reader INTEGER, card TEXT, department "
                       "TEXT, direction TEXT, message TEXT, passage INTEGER, statement INTEGER, "
                       "duration_ms INTEGER, changed INTEGER)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_at ON events (at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_card ON events (card, at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_reader ON events (reader, at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_kind ON events (kind, at)"),
    };
}

QString selectColumns()
{
    return QStringLiteral("seq, at, kind, reader, card, department, direction, message, passage, "
                          "statement, duration_ms, changed");
}

QString insertStatement()
{
    // Twelve marks, one per column of selectColumns, in the order bindEvent binds them.
    return QStringLiteral("INSERT INTO events (") + selectColumns()
        + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

QString retentionStatement()
{
    // The caller binds the time bound in milliseconds and a row count; each run deletes at most
    // that many rows older than the bound.
    return QStringLiteral(
        "DELETE FROM events WHERE seq IN (SELECT seq FROM events WHERE at < ? LIMIT ?)");
}

// Gives NULL when the table is empty.
QString maxSequenceStatement() { return QStringLiteral("SELECT MAX(seq) FROM events"); }

// Each term appends its values to binds in the order its marks appear, so callers may append
// further values (such as a LIMIT) after calling this.
QString whereClause(
    const JournalFilter& filter, QVariantList& binds, qint64 afterAt, qint64 afterSeq)
{
    QStringList terms;
    if (!filter.card.isEmpty()) {
        if (filter.cardContains) {
            terms << QStringLiteral("card LIKE ? ESCAPE '\\'");
            // The card is escaped and wrapped in % on both sides, so 123 matches any card holding
            // 123.
            binds << QString(u'%' + escapeLike(filter.card) + u'%');
        } else {
            terms << QStringLiteral("card = ?");
            binds << filter.card;
        }
    }
    if (filter.reader) {
        terms << QStringLiteral("reader = ?");
        binds << *filter.reader;
    }
    if (!filter.department.isEmpty()) {
        terms << QStringLiteral("department = ?");
        binds << filter.department;
    }
    if (!filter.kinds.isEmpty()) {
        QStringList marks;
        for (EventKind kind : filter.kinds) {
            marks << QStringLiteral("?");
            binds << static_cast<int>(kind);
        }
        terms << QStringLiteral("kind IN (") + marks.join(QStringLiteral(", ")) + u')';
    }
    if (filter.from.isValid()) {
        terms << QStringLiteral("at >= ?");
        binds << filter.from.toMSecsSinceEpoch();
    }
    if (filter.to.isValid()) {
        terms << QStringLiteral("at < ?");
        binds << filter.to.toMSecsSinceEpoch();
    }
    if (afterSeq > 0) {
        // The row-value comparison keeps rows at an earlier time, or at the same time with a lower
        // seq, which is the order newestFirst sorts by.
        terms << QStringLiteral("(at, seq) < (?, ?)");
        binds << afterAt << afterSeq;
    }
    // An empty filter gives an empty string; otherwise the clause starts with a space so it can
    // follow FROM events directly.
    return terms.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString newestFirst() { return QStringLiteral(" ORDER BY at DESC, seq DESC"); }

QSqlDatabase open(const QString& connectionName, const QString& path, bool create)
{
    const QFileInfo info(path);
    // These checks run before opening: a folder at the path, a missing file when not creating, or
    // a missing folder each throws StationError, so a reader never creates a file.
    if (info.exists() && !info.isFile())
        throw StationError(QStringLiteral("%1 is not a file").arg(path));
    if (!info.exists() && !create)
        throw StationError(QStringLiteral("There is no journal file at %1 yet").arg(path));
    if (!info.absoluteDir().exists())
        throw StationError(QStringLiteral("The folder of %1 does not exist").arg(path));

    // An existing connection under this name is reused and pointed at the path again.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // A locked file is waited on for up to 2000 ms before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open())
        throw StationError(QStringLiteral("Cannot open %1: %2").arg(path, db.lastError().text()));

    const auto run = [&](const QString& sql) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            const QString reason = query.lastError().text();
            // The query is finished before the connection is closed so it no longer holds it.
            query.finish();
            db.close();
            throw StationError(QStringLiteral("Cannot use %1: %2").arg(path, reason));
        }
    };
    if (create) {
        // WAL mode lets readers read while the writer writes.
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        // A killed process keeps every committed batch; only a power cut may lose the last ones.
        run(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Events are appended: the pages at the indexes' ends are all the writer reads again.
        // A small cache keeps the station's memory flat over a long day (the default 2 MB
        // filled up within the first 20 000 passages).
        run(QStringLiteral("PRAGMA cache_size=-128"));
        // Every schema statement uses IF NOT EXISTS, so opening an existing file again leaves it
        // as it is.
        for (const QString& sql : schemaStatements())
            run(sql);
    } else {
        // A reading connection is set to query-only, so no statement can change the file through
        // it.
        run(QStringLiteral("PRAGMA query_only=1"));
    }
    return db;
}

void close(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The local handle sits in its own scope so it is destroyed before removeDatabase, which
        // would otherwise find the connection still in use.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void bindEvent(QSqlQuery& query, const JournalEvent& event)
{
    query.addBindValue(event.sequence);
    query.addBindValue(event.time.toMSecsSinceEpoch());
    query.addBindValue(static_cast<int>(event.kind));
    query.addBindValue(nullableNumber(event.reader, -1));
    query.addBindValue(nullable(event.card));
    query.addBindValue(nullable(event.department));
    query.addBindValue(nullable(event.direction));
    query.addBindValue(nullable(event.text));
    query.addBindValue(nullableNumber(event.passageId, 0));
    query.addBindValue(nullableNumber(event.statement, 0));
    query.addBindValue(nullableNumber(event.durationMs, -1));
    // false is stored as NULL and read back as 0, so it becomes false again.
    query.addBindValue(event.changed ? QVariant(1) : QVariant(QMetaType::fromType<int>()));
}

JournalEvent eventFromRow(const QSqlQuery& query)
{
    // A NULL column gives the field's none value, for example reader NULL gives -1.
    const auto number = [&](int column, qint64 none) {
        const QVariant value = query.value(column);
        return value.isNull() ? none : value.toLongLong();
    };
    const auto text = [&](int column) {
        const QVariant value = query.value(column);
        return value.isNull() ? QString() : value.toString();
    };
    JournalEvent event;
    event.sequence = number(0, 0);
    event.time = QDateTime::fromMSecsSinceEpoch(number(1, 0));
    EventKind kind;
    // A number that is no kind leaves kind at its default, StationStarted.
    if (eventKindFromNumber(static_cast<int>(number(2, 0)), &kind))
        event.kind = kind;
    event.reader = static_cast<int>(number(3, -1));
    event.card = text(4);
    event.department = text(5);
    event.direction = text(6);
    event.text = text(7);
    event.passageId = number(8, 0);
    event.statement = static_cast<int>(number(9, 0));
    event.durationMs = number(10, -1);
    event.changed = number(11, 0) != 0;
    return event;
}

}

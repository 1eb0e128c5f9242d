/*
 * Reads the journal file for the windows: a page of filtered events, the CSV export, and one day's
 * hourly passages and refusal counts. Every query is assembled from JournalStore's pieces (where
 * clause, column list, order), so rows come back in the column order eventFromRow expects, and is
 * run through execOrThrow, which turns any prepare or exec failure into StationError. The
 * connection has a name unique in the process, is opened on first use by database(), is opened
 * again when it was closed, and is removed by the destructor.
 */
#include "journalreader.h"

#include "journalstore.h"

#include <stationerror.h>

#include <QAtomicInt>
#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringConverter>
#include <QTextStream>

namespace {

// Shared by all readers so each connection gets its own name (journal.reader.0, journal.reader.1,
// ...); the atomic increment keeps readers created on different threads from drawing the same
// number.
QAtomicInt readerCounter;

void execOrThrow(QSqlQuery& query, const QString& sql, const QVariantList& binds)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw StationError(
            QStringLiteral("Cannot read the event journal: %1").arg(query.lastError().text()));
    // Values bind by position, so their order must match the order of the ? marks in the SQL.
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!query.exec())
        throw StationError(
            QStringLiteral("Cannot read the event journal: %1").arg(query.lastError().text()));
}

QStringList csvHeader()
{
    return { QStringLiteral("Zaman"), QStringLiteral("Sıra"), QStringLiteral("Olay"),
        QStringLiteral("Okuyucu"), QStringLiteral("Kart No"), QStringLiteral("Departman"),
        QStringLiteral("Yön"), QStringLiteral("Mesaj"), QStringLiteral("Geçiş No"),
        QStringLiteral("Kontrol No"), QStringLiteral("Süre (ms)"), QStringLiteral("Değişti") };
}

// One CSV line in csvHeader's column order; fields at their none value come out empty.
QStringList csvValues(const JournalEvent& e)
{
    // For example reader -1 gives an empty field and reader 3 gives "3".
    const auto optional = [](qint64 value, qint64 none) {
        return value == none ? QString() : QString::number(value);
    };
    // Times are written in local time with milliseconds, and the changed column is filled only for
    // ReadersReloaded, as 1 or 0.
    return { e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
        QString::number(e.sequence), eventKindCaption(e.kind), optional(e.reader, -1), e.card,
        e.department, e.direction, e.text, optional(e.passageId, 0), optional(e.statement, 0),
        optional(e.durationMs, -1),
        e.kind == EventKind::ReadersReloaded
            ? (e.changed ? QStringLiteral("1") : QStringLiteral("0"))
            : QString() };
}

}

JournalReader::JournalReader(QString path)
    : m_path(std::move(path))
    , m_connectionName(QStringLiteral("journal.reader.%1").arg(readerCounter.fetchAndAddRelaxed(1)))
{
}

JournalReader::~JournalReader() { JournalStore::close(m_connectionName); }

QSqlDatabase JournalReader::database()
{
    // An open connection under this name is reused; a closed or missing one is opened with create
    // set to false, which throws when the file does not exist yet.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return db;
    }
    return JournalStore::open(m_connectionName, m_path, false);
}

QList<JournalEvent> JournalReader::query(
    const JournalFilter& filter, int limit, const JournalEvent* after)
{
    QVariantList binds;
    // With `after`, the where clause also keeps only rows below (after's time, after's sequence)
    // in the newestFirst order, so the next page starts right after it. The sequence is raised to
    // at least 1 because whereClause adds that bound only for a sequence above 0.
    const QString where = after ? JournalStore::whereClause(filter, binds,
                              after->time.toMSecsSinceEpoch(), std::max<qint64>(after->sequence, 1))
                                : JournalStore::whereClause(filter, binds);
    // LIMIT comes after every mark of the where clause, so its value is bound last.
    binds << limit;
    QSqlQuery query(database());
    execOrThrow(query,
        QStringLiteral("SELECT ") + JournalStore::selectColumns() + QStringLiteral(" FROM events")
            + where + JournalStore::newestFirst() + QStringLiteral(" LIMIT ?"),
        binds);
    QList<JournalEvent> events;
    while (query.next())
        events << JournalStore::eventFromRow(query);
    return events;
}

QChar JournalReader::csvSeparator(const QLocale& locale)
{
    // For example tr_TR writes 1,5 and gets ';', while en_US writes 1.5 and gets ','.
    return locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QString JournalReader::csvField(const QString& value, QChar separator)
{
    const bool quote = value.contains(separator) || value.contains(u'"') || value.contains(u'\n')
        || value.contains(u'\r');
    if (!quote)
        return value;
    QString quoted = value;
    // Embedded quotes are doubled inside the surrounding quotes: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

qint64 JournalReader::exportCsv(
    const JournalFilter& filter, const QString& file, const QLocale& locale)
{
    const QChar separator = csvSeparator(locale);
    // QSaveFile writes beside the target and replaces it only on commit, so a failed export leaves
    // any earlier file at that path as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw StationError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
    QTextStream stream(&out);
    stream.setEncoding(QStringConverter::Utf8);
    stream.setGenerateByteOrderMark(true);
    const auto writeLine = [&](const QStringList& values) {
        QStringList fields;
        for (const QString& value : values)
            fields << csvField(value, separator);
        stream << fields.join(separator) << "\r\n";
    };
    writeLine(csvHeader());

    QVariantList binds;
    const QString where = JournalStore::whereClause(filter, binds);
    QSqlQuery query(database());
    execOrThrow(query,
        QStringLiteral("SELECT ") + JournalStore::selectColumns() + QStringLiteral(" FROM events")
            + where + JournalStore::newestFirst(),
        binds);
    qint64 count = 0;
    while (query.next()) {
        writeLine(csvValues(JournalStore::eventFromRow(query)));
        ++count;
    }
    stream.flush();
    // The stream is flushed first so a write error shows in its status; on failure nothing is
    // committed and the temporary file is discarded when `out` goes out of scope.
    if (stream.status() != QTextStream::Ok || !out.commit())
        throw StationError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
    return count;
}

DayStats JournalReader::dayStats(const QDate& day)
{
    // Both bounds come from local midnights instead of adding 24 hours, so a day of 23 or 25 hours
    // around a clock change is covered exactly.
    const qint64 from = day.startOfDay().toMSecsSinceEpoch();
    const qint64 to = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    DayStats stats;
    {
        QSqlQuery query(database());
        execOrThrow(query,
            QStringLiteral(
                "SELECT at, direction FROM events WHERE kind = ? AND at >= ? AND at < ?"),
            { static_cast<int>(EventKind::CardAllowed), from, to });
        while (query.next()) {
            const int hour
                = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong()).time().hour();
            // Direction is trimmed and uppercased, so " g" counts as an entry; any other text
            // counts neither as entry nor as exit.
            const QString direction = query.value(1).toString().trimmed().toUpper();
            if (direction == u"G")
                ++stats.entries[hour];
            else if (direction == u"C")
                ++stats.exits[hour];
        }
    }
    QSqlQuery query(database());
    // Refusals are grouped by statement and message, most frequent first, with ties ordered by
    // statement number.
    execOrThrow(query,
        QStringLiteral("SELECT statement, message, COUNT(*) AS n FROM events WHERE kind = ? AND "
                       "at >= ? AND at < ? GROUP BY statement, message ORDER BY n DESC, statement"),
        { static_cast<int>(EventKind::CardRefused), from, to });
    while (query.next()) {
        DayStats::Refusal refusal;
        // A refusal stored without a statement is reported as statement 0.
        refusal.statement = query.value(0).isNull() ? 0 : query.value(0).toInt();
        refusal.message = query.value(1).toString();
        refusal.count = query.value(2).toInt();
        stats.refusals << refusal;
    }
    return stats;
}

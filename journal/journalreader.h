#pragma once

#include "journalevent.h"
#include "journalfilter.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <array>

// What the day looked like, from the journal.
struct DayStats {
    struct Refusal {
        int statement = 0; // the refusing control statement, 0 when unknown
        QString message;
        int count = 0;
    };
    std::array<int, 24> entries {}; // allowed passages per hour with direction "G"
    std::array<int, 24> exits {}; // ... with direction "C"
    QList<Refusal> refusals; // most frequent first
};

Q_DECLARE_METATYPE(DayStats)

// The reading side of the journal file: filtered pages of events newest first, the CSV export
// and the day's figures. Owns a connection of its own that only reads, opened on the first
// call; in WAL mode reading never holds back the journal's writer. Use one reader per thread,
// on the thread that created it. Every call throws StationError when the file cannot be read.
class JournalReader {
public:
    explicit JournalReader(QString path);
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // At most `limit` events that pass the filter, newest first (by time, then sequence). For
    // the next page pass the last event of this one as `after`.
    QList<JournalEvent> query(
        const JournalFilter& filter, int limit, const JournalEvent* after = nullptr);

    // Writes every event that passes the filter, newest first, to `file` as CSV: UTF-8 with a
    // byte order mark, a header line, fields quoted where needed (RFC 4180), lines ended by
    // CRLF, separated by csvSeparator(locale). Returns the number of events written.
    qint64 exportCsv(const JournalFilter& filter, const QString& file,
        const QLocale& locale = QLocale::system());

    // Allowed passages per hour by direction, and refusals by reason, on `day` (local time).
    DayStats dayStats(const QDate& day);

    // ";" where the locale writes decimals with a comma (tr_TR, de_DE), "," elsewhere, as
    // spreadsheet programs expect.
    static QChar csvSeparator(const QLocale& locale);
    // The field as it stands in a CSV line: quoted when it holds the separator, a quote, or a
    // line break, with quotes doubled.
    static QString csvField(const QString& value, QChar separator);

private:
    class QSqlDatabase database();

    QString m_path;
    QString m_connectionName;
};

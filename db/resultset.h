#pragma once

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// One result held at the client: the whole record set is fetched when the dataset is opened,
// so its row count is known at once and its columns are read by name on the current row.
// Each dataset holds one result at a time; opening a new one discards the previous.
// The Field accessors throw StationError for a closed dataset or a missing column, with the
// texts the station's logs show.
class ResultSet {
public:
    explicit ResultSet(QString name);

    const QString& name() const { return m_name; }
    bool isOpen() const { return m_open; }
    void close();
    // Fetches every row of an executed query and positions on the first row.
    void open(QSqlQuery& query);

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool eof() const { return m_current >= m_rows.size(); }
    void first() { m_current = 0; }
    void next();

    QStringList fieldNames() const { return m_fields; }
    // Column names compared without regard to letter case.
    bool hasField(const QString& field) const;

    // The value of `field` on the current row. An empty result, or a position past the last
    // row, reads every column as NULL.
    QVariant fieldByName(const QString& field) const;
    bool isNull(const QString& field) const { return fieldByName(field).isNull(); }
    QString asString(const QString& field) const;
    int asInteger(const QString& field) const;
    double asFloat(const QString& field) const;
    bool asBoolean(const QString& field) const;
    // A NULL or empty date is the origin of the day count, 30 December 1899.
    QDate asDate(const QString& field) const;

private:
    int indexOf(const QString& field) const;
    void requireOpen() const;

    QString m_name;
    bool m_open = false;
    QStringList m_fields;
    QList<QVariantList> m_rows;
    qsizetype m_current = 0;
};

// A column value as text, the same whichever engine returned it: NULL is empty, a time of day
// HH:mm:ss, a date yyyy-mm-dd.
QString fieldText(const QVariant& value);
// Reads a date the way either engine returns it: a QDate/QDateTime from ODBC, ISO text from
// the embedded engine. An invalid date for anything else.
QDate toDate(const QVariant& value);
// The origin of the day count, the date value 0.
inline QDate dayZero() { return QDate(1899, 12, 30); }

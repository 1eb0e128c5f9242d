/*
 * Holds a query's result in memory and reads its columns by name. open copies the field names and
 * then every row of an executed query into m_fields and m_rows, and sets m_current to the first
 * row. close empties all three and marks the set closed, so every read through fieldByName throws
 * until the next open. The typed accessors all go through fieldByName and map NULL to zero, false
 * or day zero. toDate and fieldText smooth over the different types ODBC and SQLite give for dates
 * and times.
 */
#include "resultset.h"

#include <stationerror.h>

#include <QDateTime>
#include <QSqlRecord>

ResultSet::ResultSet(QString name)
    : m_name(std::move(name))
{
}

void ResultSet::close()
{
    m_open = false;
    m_fields.clear();
    m_rows.clear();
    m_current = 0;
}

void ResultSet::open(QSqlQuery& query)
{
    // Clearing first means a new result never keeps fields or rows of the previous one, even when
    // it has fewer columns.
    close();
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        m_fields.append(record.fieldName(i));
    while (query.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row.append(query.value(i));
        m_rows.append(std::move(row));
    }
    m_open = true;
}

void ResultSet::next()
{
    // The position stops at the row count, one past the last row, where eof is true and
    // fieldByName reads NULL.
    if (m_current < m_rows.size())
        ++m_current;
}

bool ResultSet::hasField(const QString& field) const { return indexOf(field) >= 0; }

int ResultSet::indexOf(const QString& field) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // A linear search that ignores letter case; if two columns share a name, the first one
        // wins.
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void ResultSet::requireOpen() const
{
    if (!m_open)
        throw StationError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
}

QVariant ResultSet::fieldByName(const QString& field) const
{
    requireOpen();
    const int column = indexOf(field);
    if (column < 0)
        throw StationError(QStringLiteral("%1: Field '%2' not found").arg(m_name, field));
    if (m_current >= m_rows.size())
        return {};
    return m_rows[m_current][column];
}

QString ResultSet::asString(const QString& field) const { return fieldText(fieldByName(field)); }

int ResultSet::asInteger(const QString& field) const
{
    const QVariant value = fieldByName(field);
    if (value.isNull())
        return 0;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok)
        throw StationError(
            QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    return int(number);
}

double ResultSet::asFloat(const QString& field) const
{
    const QVariant value = fieldByName(field);
    if (value.isNull())
        return 0.0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw StationError(
            QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    return number;
}

bool ResultSet::asBoolean(const QString& field) const
{
    const QVariant value = fieldByName(field);
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // '1' and 'TRUE' give true, while '0', 'no' and '' give false, because toInt returns 0 for
        // text it cannot read.
        return text.compare(u"true", Qt::CaseInsensitive) == 0 || (text.toInt() != 0);
    }
    return value.toLongLong() != 0;
}

QDate ResultSet::asDate(const QString& field) const
{
    const QVariant value = fieldByName(field);
    // An empty text counts as no date, so a blank column gives day zero rather than an error.
    if (value.isNull() || value.toString().isEmpty())
        return dayZero();
    const QDate date = toDate(value);
    if (!date.isValid())
        throw StationError(QStringLiteral("'%1' is not a valid date").arg(value.toString()));
    return date;
}

QDate toDate(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        // Only the first ten characters are read, so '2026-07-12 08:30:00' still gives 12 July
        // 2026, and text of another shape gives an invalid date.
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    }
}

QString fieldText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        // A date, a time of day (SQL Server keeps one on the first day of its calendar), or
        // both.
        const QDateTime moment = value.toDateTime();
        // Midnight counts as a plain date, so a value of 2026-07-12 00:00 shows as 2026-07-12.
        if (moment.time() == QTime(0, 0))
            return moment.date().toString(Qt::ISODate);
        if (moment.date() == QDate(1900, 1, 1) || moment.date() == dayZero())
            return moment.time().toString(QStringLiteral("HH:mm:ss"));
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

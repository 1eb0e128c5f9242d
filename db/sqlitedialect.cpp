/*
 * Rewrites the marked date literals of a statement into SQLite's ISO form. toSqliteDialect walks
 * from mark to mark and hands the text before each mark to isoLiteralBefore. It copies that text
 * unchanged, or with its trailing literal swapped for the ISO one, and always drops the mark
 * itself. dateFromShortDate reads the DATEVALUE form back through the locale's short format and
 * places a two-digit year in a fixed window.
 */
#include "sqlitedialect.h"

#include <QRegularExpression>

namespace {

// The station's two literal forms, each as the text right before a mark.
QString isoLiteralBefore(QStringView text, const QLocale& locale, qsizetype* length)
{
    // Both patterns are anchored at the end with \z, so only a literal that ends exactly where the
    // mark stands is taken.
    static const QRegularExpression monthFirst(QStringLiteral(R"('(\d{2})\.(\d{2})\.(\d{4})'\z)"));
    static const QRegularExpression dateValue(QStringLiteral(R"(DATEVALUE\('([^']*)'\)\z)"));

    QDate date;
    auto match = monthFirst.match(text);
    if (match.hasMatch()) {
        // '07.12.2026' gives QDate(2026, 7, 12): group 3 is the year, group 1 the month and group
        // 2 the day.
        date = QDate(
            match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    } else {
        match = dateValue.match(text);
        if (match.hasMatch())
            date = dateFromShortDate(
                match.captured(1), locale.dateFormat(QLocale::ShortFormat), locale);
    }
    if (!date.isValid())
        return {};
    *length = match.capturedLength();
    return u'\'' + date.toString(Qt::ISODate) + u'\'';
}

}

QString markStationLiteral(const QString& literal) { return literal + StationLiteralMark; }

QString withoutLiteralMarks(QString text)
{
    text.remove(StationLiteralMark);
    return text;
}

QString toSqliteDialect(const QString& statement, const QLocale& locale)
{
    QString out;
    out.reserve(statement.size());
    qsizetype last = 0;
    for (qsizetype mark = statement.indexOf(StationLiteralMark); mark >= 0;
         mark = statement.indexOf(StationLiteralMark, last)) {
        const QStringView before = QStringView(statement).mid(last, mark - last);
        qsizetype length = 0;
        const QString iso = isoLiteralBefore(before, locale, &length);
        if (iso.isEmpty()) {
            out += before;
        } else {
            // The matched literal, whose length isoLiteralBefore reported, is cut off and replaced
            // by the ISO one.
            out += before.left(before.size() - length);
            out += iso;
        }
        last = mark + 1;
    }
    out += QStringView(statement).mid(last);
    return out;
}

QDate dateFromShortDate(const QString& text, const QString& format, const QLocale& locale)
{
    const QDate date = locale.toDate(text, format);
    const bool twoDigitYear
        = format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
    if (!twoDigitYear)
        return date;
    if (!date.isValid()) {
        // A two-digit year reads as 19yy, and 1900 had no 29 February where 2000 had one.
        const QDate leapDay(2000, 2, 29);
        return locale.toString(leapDay, format) == text ? leapDay : QDate();
    }
    const int yy = date.year() % 100;
    // A date read as 1926 becomes 2026, and one read as 1973 stays 1973.
    return QDate(yy < 50 ? 2000 + yy : 1900 + yy, date.month(), date.day());
}

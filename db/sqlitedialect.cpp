#include "sqlitedialect.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// 'mm.dd.yyyy' as a whole quoted literal, month first.
QString isoFromMonthFirst(QStringView literal)
{
    static const QRegularExpression shape(QStringLiteral(R"(^(\d{2})\.(\d{2})\.(\d{4})$)"));
    const auto match = shape.match(literal);
    if (!match.hasMatch())
        return {};
    const QDate date(
        match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

}

QString toSqliteDialect(const QString& statement, const QString& shortDateFormat)
{
    static const QRegularExpression dateValue(QStringLiteral(R"(DATEVALUE\s*\(\s*'([^']*)'\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = statement;
    if (text.contains(u"DATEVALUE", Qt::CaseInsensitive)) {
        QString rewritten;
        qsizetype last = 0;
        auto it = dateValue.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            const QDate date = QDate::fromString(match.captured(1), shortDateFormat);
            rewritten += QStringView(text).mid(last, match.capturedStart() - last);
            rewritten
                += date.isValid() ? u'\'' + date.toString(Qt::ISODate) + u'\'' : match.captured();
            last = match.capturedEnd();
        }
        rewritten += QStringView(text).mid(last);
        text = rewritten;
    }

    // Walk the quoted literals ('' inside a literal is an escaped quote).
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] != u'\'') {
            out += text[i++];
            continue;
        }
        qsizetype end = i + 1;
        while (end < n) {
            if (text[end] == u'\'') {
                if (end + 1 < n && text[end + 1] == u'\'') {
                    end += 2;
                    continue;
                }
                break;
            }
            ++end;
        }
        if (end >= n) { // unterminated: leave the rest to SQLite's own error
            out += QStringView(text).mid(i);
            break;
        }
        const QStringView literal = QStringView(text).mid(i + 1, end - i - 1);
        const QString iso = literal.size() == 10 ? isoFromMonthFirst(literal) : QString();
        if (iso.isEmpty())
            out += QStringView(text).mid(i, end - i + 1);
        else
            out += u'\'' + iso + u'\'';
        i = end + 1;
    }
    return out;
}

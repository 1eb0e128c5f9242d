/*
 * Judges one card read by looking it up and then running the reader's control statements in order,
 * each with its variables filled in for the read's day. The first statement that refuses decides
 * the judgement and supplies its filled-in message.
 */
#include "cardjudge.h"

#include "statementtexts.h"

#include <settingsvalues.h>
#include <statements.h>

namespace {

// Blanks and control characters off both ends.
QString trimmedControl(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // Any code unit up to the blank counts, so a statement made only of tabs, line breaks or
    // blanks is skipped.
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

}

CardJudge::CardJudge(Statements& statements, const SettingsValues& values)
    : m_statements(statements)
    , m_values(values)
{
}

Judgement CardJudge::judge(CardRead& read)
{
    // Clears what an earlier judging of this read put here; if the lookup returns no row,
    // entryCardId stays at -1.
    read.customer = {};
    const ResultSet card = runControlStatement(StatementTexts::cardLookup(), read);
    if (!card.isEmpty())
        read.customer.entryCardId = card.asInteger(QStringLiteral("GIRISKARTID"));
    return firstRefusal(read);
}

ResultSet CardJudge::runControlStatement(const QString& statement, const CardRead& read)
{
    const QDate day
        = m_values.atConnect.useProgramDate ? m_statements.programDate() : read.time.date();
    return m_statements.query(
        StatementTexts::controlStatement(statement, read, m_statements.sqlDate(day)));
}

Judgement CardJudge::firstRefusal(const CardRead& read)
{
    // The statements are numbered 1 to ControlCount and sit at index n-1, and the number n becomes
    // refusedBy.
    for (int n = 1; n <= ReaderColumns::ControlCount; ++n) {
        const ControlStatement& control = read.reader.controls[n - 1];
        if (trimmedControl(control.sql).isEmpty())
            continue;
        const ResultSet rows = runControlStatement(control.sql, read);
        // Passes when KAYITDONSUN is set and the statement returned no rows, or when it is clear
        // and the statement returned rows.
        if (rows.isEmpty() == control.refuseOnRow)
            continue;
        QString message
            = fillTemplate(control.message, QStringLiteral("XADSOYAD"), read.customer.memberName);
        // XQSAAT is only replaced when the result has a SAAT column; otherwise the placeholder
        // stays in the message.
        if (rows.hasField(QStringLiteral("SAAT")) && message.contains(QLatin1String("XQSAAT")))
            message = fillTemplate(
                message, QStringLiteral("XQSAAT"), rows.asString(QStringLiteral("SAAT")));
        return { n, message };
    }
    return {};
}

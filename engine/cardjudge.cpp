#include "cardjudge.h"

#include "statementtexts.h"
#include "stationview.h"

#include <settingsvalues.h>
#include <statements.h>

namespace {

// Blanks and control characters off both ends.
QString trimmedControl(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

}

CardJudge::CardJudge(Statements& statements, SettingsValues& values, StationView& view)
    : m_statements(statements)
    , m_values(values)
    , m_view(view)
{
}

bool CardJudge::judge(CardRead& read, int logLimit)
{
    if (m_view.logLineCount() > logLimit)
        m_view.clearLog();
    m_view.appendLog(QStringLiteral("Okuma >> ReaderId : ") + QString::number(read.reader.readerId)
        + QStringLiteral(" CardId :") + read.card);
    read.customer = {};
    if (runControlStatement(StatementTexts::cardLookup(), read))
        read.customer.entryCardId = m_statements.qRapor().asInteger(QStringLiteral("GIRISKARTID"));
    return firstRefusal(read) == 0;
}

bool CardJudge::runControlStatement(const QString& statement, const CardRead& read)
{
    const QDate day = m_values.useProgramDate ? m_statements.programDate() : read.time.date();
    return m_statements.hasRows(
        StatementTexts::controlStatement(statement, read, m_statements.sqlDate(day)));
}

int CardJudge::firstRefusal(const CardRead& read)
{
    for (int n = 1; n <= ReaderColumns::ControlCount; ++n) {
        const ControlStatement& control = read.reader.controls[n - 1];
        if (trimmedControl(control.sql).isEmpty())
            continue;
        if (runControlStatement(control.sql, read) == control.refuseOnRow) {
            showRefusal(read, n);
            return n;
        }
    }
    return 0;
}

void CardJudge::showRefusal(const CardRead& read, int n)
{
    QString message = fillTemplate(
        read.reader.controls[n - 1].message, QStringLiteral("XADSOYAD"), read.customer.memberName);
    const ResultSet& result = m_statements.qRapor();
    if (result.isOpen() && result.hasField(QStringLiteral("SAAT"))
        && message.contains(QLatin1String("XQSAAT")))
        message = fillTemplate(
            message, QStringLiteral("XQSAAT"), result.asString(QStringLiteral("SAAT")));
    m_view.appendBoard(QString::number(read.reader.readerId) + QStringLiteral(" : ") + message);
    m_view.appendLog(message);
}

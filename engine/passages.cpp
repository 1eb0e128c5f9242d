#include "passages.h"

#include "cardjudge.h"
#include "statementtexts.h"
#include "stationview.h"

#include <readercontroller.h>
#include <settingsvalues.h>
#include <statements.h>
#include <stationerror.h>

namespace {

const QString ProblemPrefix = QStringLiteral("Musteri Karti Problemi >> ");

}

Passages::Passages(Statements& statements, SettingsValues& values, CardJudge& judge,
    ReaderController& controller, StationView& view)
    : m_statements(statements)
    , m_values(values)
    , m_judge(judge)
    , m_controller(controller)
    , m_view(view)
{
}

Verdict Passages::handle(CardRead& read)
{
    try {
        if (!m_judge.judge(read, read.reader.isEntry() ? 100 : 15))
            return Verdict::Refused;
        // The passage's writes are one transaction; the turnstile opens only once they are
        // all committed, so a failure or a kill leaves the passage whole or absent.
        m_statements.beginTransaction();
        if (read.reader.isEntry())
            enter(read);
        else
            leave(read);
        m_statements.commit();
    } catch (const std::exception& error) {
        rollBack();
        m_view.appendLog(ProblemPrefix + messageOf(error));
        return Verdict::Failed;
    }
    try {
        m_controller.Relay(read.reader.readerId, 0);
    } catch (const std::exception& error) {
        m_view.appendLog(ProblemPrefix + messageOf(error));
        return Verdict::Failed;
    }
    return Verdict::Allowed;
}

void Passages::rollBack()
{
    try {
        m_statements.rollback();
    } catch (const std::exception& error) {
        m_view.appendLog(ProblemPrefix + messageOf(error));
    }
}

void Passages::enter(CardRead& read)
{
    m_statements.runSql(StatementTexts::entryRecord(read, m_statements.sqlDate(read.time.date())));
    m_statements.runSql(StatementTexts::cardEntered(read));
}

void Passages::leave(CardRead& read)
{
    if (m_statements.hasRows(StatementTexts::openPassage(read))) {
        m_statements.runSql(
            StatementTexts::passageClosing(read, m_statements.sqlDate(read.time.date()),
                m_statements.qRapor().asString(QStringLiteral("PTURNIKEGCID"))));
    }
    m_statements.runSql(StatementTexts::cardExited(read));
    m_statements.runSql(StatementTexts::blockCustomer(read));
    if (!m_statements.hasRows(StatementTexts::guestsOnSite(read)))
        return;
    // The program date comes through q, so the guest's row stays current in qRapor. A program
    // date that cannot be read fails the passage: a closed q has no TARIH.
    m_statements.runSql(StatementTexts::programDate());
    const QDate programDay = m_statements.q().asDate(QStringLiteral("TARIH"));
    m_statements.runSql(StatementTexts::incomeLine(read,
        m_statements.qRapor().asString(QStringLiteral("PMUSTERIID")),
        m_statements.sqlDate(programDay), m_values.incomeDeptCode,
        m_statements.qRapor().asFloat(QStringLiteral("TBORC"))));
}

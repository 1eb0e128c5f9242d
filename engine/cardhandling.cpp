/*
 * Carries one card read from the judging to the turnstile and back out again if the turnstile
 * fails. handle sets the statements' deadline, opens a transaction, locks the card, lets the
 * CardJudge decide and, when the card may pass, writes the entry or exit through enter or leave.
 * Those two also read every value they are about to replace and return the statements that put it
 * back. The relay is pulsed only after the commit, and when it still fails, undo runs those
 * statements in a second transaction. Every database error is caught and returned in the Outcome.
 */
#include "cardhandling.h"

#include "statementtexts.h"

#include <readercontroller.h>
#include <settingsvalues.h>
#include <statements.h>
#include <stationerror.h>

#include <QDate>
#include <QDateTime>
#include <algorithm>

CardHandling::CardHandling(
    Statements& statements, const SettingsValues& values, ReaderController& controller)
    : m_statements(statements)
    , m_values(values)
    , m_controller(controller)
    , m_judge(statements, values)
{
}

Outcome CardHandling::handle(CardRead& read, QDeadlineTimer deadline)
{
    Outcome outcome;
    // Stays empty until enter or leave has run, so a refusal or an error before the writes has
    // nothing to undo.
    Undo undoStatements;
    m_statements.setDeadline(deadline);
    try {
        m_statements.beginTransaction();
        // The card is locked before the judging, so the control statements already see any passage
        // another station committed for this card.
        m_statements.lockCard(read.card);
        outcome.judgement = m_judge.judge(read);
        if (!outcome.judgement.allowed()) {
            // A refusal wrote nothing: the rollback only ends the transaction and releases the
            // card's lock, and error stays empty.
            rollBack();
            m_statements.clearDeadline();
            outcome.verdict = Verdict::Refused;
            return outcome;
        }
        // Fills outcome.passageId as a side effect; leave leaves it at -1 when there is no open
        // passage to close.
        undoStatements = read.reader.isEntry() ? enter(read, outcome.passageId)
                                               : leave(read, outcome.passageId);
        m_statements.commit();
        // Raised after the commit, so it reaches the catch below: the relay is not pulsed and the
        // outcome keeps its default Failed verdict with this message.
        if (!m_statements.databaseFileUnchanged())
            throw StationError(QStringLiteral(
                "Veritabanı dosyası geçiş sırasında değişti: geçiş oradaki dosyaya yazılamadı, "
                "turnike açılmadı"));
    } catch (const std::exception& error) {
        rollBack();
        m_statements.clearDeadline();
        // The verdict is not set here, so it stays at its default of Failed.
        outcome.error = messageOf(error);
        return outcome;
    }
    m_statements.clearDeadline();

    // The statements' deadline is cleared first, and the same deadline now only limits whether the
    // second pulse is tried.
    outcome.relayResult = pulse(read.reader.readerId, deadline);
    if (outcome.relayResult == 0) {
        outcome.verdict = Verdict::Allowed;
        return outcome;
    }
    outcome.verdict = Verdict::RelayFailed;
    outcome.error = undo(undoStatements);
    // An empty error means the undo committed, so a RelayFailed outcome with undone true has left
    // no passage behind.
    outcome.undone = outcome.error.isEmpty();
    return outcome;
}

int32_t CardHandling::pulse(int32_t readerId, const QDeadlineTimer& deadline)
{
    int32_t result = -1;
    // At most two tries. If the first answers 4 and the deadline has passed, the loop stops and 4
    // is returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && deadline.hasExpired())
            break;
        try {
            result = m_controller.Relay(readerId, 0);
        } catch (const std::exception&) {
            // A library call that raised is recorded as -1, the same value that is returned when
            // no attempt ran at all.
            result = -1;
        }
        if (result == 0)
            break;
    }
    return result;
}

QString CardHandling::undo(const Undo& statements)
{
    // The undo gets a handling limit of its own: the passage it takes back is already late.
    m_statements.setDeadline(QDeadlineTimer(m_values.atLoad.cardHandlingLimitMs));
    QString error;
    try {
        m_statements.beginTransaction();
        // Runs in list order: enter puts the passage's DELETE first, and leave has already
        // reversed its list.
        for (const QString& statement : statements)
            m_statements.command(statement);
        m_statements.commit();
    } catch (const std::exception& failure) {
        // Rolling back keeps a partly applied undo out of the database; the caller then reports
        // undone as false.
        rollBack();
        error = messageOf(failure);
    }
    m_statements.clearDeadline();
    return error;
}

void CardHandling::rollBack()
{
    try {
        m_statements.rollback();
    } catch (const std::exception&) {
        // The connection is gone or the transaction already ended: nothing of it was kept.
    }
}

QString CardHandling::literal(const QVariant& value) const
{
    // A missing or null column value becomes an unquoted NULL, so the statement that puts it back
    // restores the null.
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        // Every whole number and bool is written through toLongLong, so a true bool becomes 1.
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Statements::sqlFloat(value.toDouble());
    case QMetaType::QDate:
        // Dates are written as eight digits, year first, and date-times add the time of day after
        // a blank.
        return quoted(value.toDate().toString(QStringLiteral("yyyyMMdd")));
    case QMetaType::QDateTime:
        return quoted(value.toDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss")));
    default:
        return quoted(value.toString());
    }
}

CardHandling::Undo CardHandling::enter(CardRead& read, qint64& passageId)
{
    // The GIRISKARTID the judge found; it is -1 when the lookup returned no row.
    const QString cardId = QString::number(read.customer.entryCardId);
    Undo undo;
    // The card's marks are read before cardEntered changes them, and each row gives one UPDATE
    // that restores GIRDI and GSAAT.
    const ResultSet marks = m_statements.query(StatementTexts::cardMarks(read));
    for (ResultSet rows = marks; !rows.eof(); rows.next()) {
        undo << QStringLiteral("UPDATE GIRISKART SET GIRDI=%1,GSAAT=%2 WHERE GIRISKARTID = %3")
                    .arg(literal(rows.fieldByName(QStringLiteral("GIRDI"))),
                        literal(rows.fieldByName(QStringLiteral("GSAAT"))), cardId);
    }
    passageId = m_statements.insert(
        StatementTexts::entryRecord(read, m_statements.sqlDate(read.time.date())));
    // Prepended, so the undo deletes the new passage row before it restores the card's marks.
    undo.prepend(QStringLiteral("DELETE FROM PTURNIKEGC WHERE PTURNIKEGCID = %1").arg(passageId));
    m_statements.command(StatementTexts::cardEntered(read));
    return undo;
}

CardHandling::Undo CardHandling::leave(CardRead& read, qint64& passageId)
{
    Undo undo; // built in the order of the writes, run backwards
    const ResultSet open = m_statements.query(StatementTexts::openPassage(read));
    // When no passage is open in this department, nothing is closed and passageId stays -1.
    if (!open.isEmpty()) {
        const QString id = open.asString(QStringLiteral("PTURNIKEGCID"));
        passageId = id.toLongLong();
        const ResultSet closing = m_statements.query(StatementTexts::passageClosingValues(id));
        // The closing columns are read before passageClosing overwrites them, so the undo can put
        // back exactly what was there.
        if (!closing.isEmpty()) {
            const auto value = [&](const char* column) {
                return literal(closing.fieldByName(QLatin1String(column)));
            };
            undo << QStringLiteral("UPDATE PTURNIKEGC SET CTARIH=%1,CRID=%2,CSAAT=%3,CDEPKODU=%4,"
                                   "ICERIDE=%5 WHERE PTURNIKEGCID = %6")
                        .arg(value("CTARIH"), value("CRID"), value("CSAAT"), value("CDEPKODU"),
                            value("ICERIDE"), id);
        }
        m_statements.command(
            StatementTexts::passageClosing(read, m_statements.sqlDate(read.time.date()), id));
    }

    const QString cardId = QString::number(read.customer.entryCardId);
    // Read before cardExited runs, so the undo restores the earlier CIKTI and CSAAT.
    for (ResultSet rows = m_statements.query(StatementTexts::cardMarks(read)); !rows.eof();
         rows.next()) {
        undo << QStringLiteral("UPDATE GIRISKART SET CIKTI=%1,CSAAT=%2 WHERE GIRISKARTID = %3")
                    .arg(literal(rows.fieldByName(QStringLiteral("CIKTI"))),
                        literal(rows.fieldByName(QStringLiteral("CSAAT"))), cardId);
    }
    m_statements.command(StatementTexts::cardExited(read));

    // Each customer's present BLOKE is captured before blockCustomer changes it.
    for (ResultSet rows = m_statements.query(StatementTexts::blockedCustomers(read)); !rows.eof();
         rows.next()) {
        undo << QStringLiteral("UPDATE PMUSTERI SET BLOKE=%1 WHERE PMUSTERIID = %2")
                    .arg(literal(rows.fieldByName(QStringLiteral("BLOKE"))),
                        literal(rows.fieldByName(QStringLiteral("PMUSTERIID"))));
    }
    m_statements.command(StatementTexts::blockCustomer(read));

    // Every folio the guest still owes on is posted, each with its own customer and amount, on
    // the program date of the control statements.
    ResultSet owed = m_statements.query(StatementTexts::guestsOnSite(read));
    if (!owed.isEmpty()) {
        // The program date is only queried when at least one folio is owed.
        const QString programDay = m_statements.sqlDate(m_statements.programDate());
        for (; !owed.eof(); owed.next()) {
            const qint64 line = m_statements.insert(StatementTexts::incomeLine(read,
                owed.asString(QStringLiteral("PMUSTERIID")), programDay,
                m_values.atConnect.incomeDeptCode, owed.asFloat(QStringLiteral("TBORC"))));
            // Each inserted income line gets a DELETE aimed at its own new id.
            undo << QStringLiteral("DELETE FROM PMUSTERISL WHERE PMUSTERISLID = %1").arg(line);
        }
    }
    // The undo list was built in write order (passage closing, marks, block, income lines), so it
    // now deletes the income lines first and restores the passage last.
    std::reverse(undo.begin(), undo.end());
    return undo;
}

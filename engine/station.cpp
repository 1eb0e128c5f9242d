/*
 * Station wires the gate engine together: the loader, the card handling and the scan loop share
 * the reader table, the card buffer, the current reader and the clock held here, and the loop
 * hands every card it takes back to handleCard. A card then goes from handleCard through
 * CardHandling to apply, which writes the view and sets the reader's hold, and on to record, which
 * sends journal events. windowShown reads the port settings that openPortAndLoad then uses, and
 * the table is loaded only after the port opened. record keeps the database-lost state across
 * handlings in m_databaseLostAt.
 */
#include "station.h"

#include "stationview.h"

#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>

#include <QDeadlineTimer>
#include <algorithm>

// The loop gets references to the table, the buffer and the current reader owned here, and a
// callback that sends each card it takes to handleCard with its slot and time limit.
Station::Station(Settings& settings, SettingsValues& values, Statements& statements,
    ReaderController& controller, StationView& view)
    : m_settings(settings)
    , m_values(values)
    , m_controller(controller)
    , m_view(view)
    , m_statements(statements)
    , m_loader(settings, values, statements, controller, view, m_clock)
    , m_handling(statements, values, controller)
    , m_loop(m_readers, m_cardBuffer, m_currentReader, values, m_clock, controller, view,
          [this](int slot, const QString& card, int limitMs) { handleCard(slot, card, limitMs); })
{
}

void Station::windowShown()
{
    m_loop.setScanningFlag();
    readPortSettings();
}

void Station::readPortSettings() { m_values.atShow = ShowValues::read(m_settings); }

void Station::openPortAndLoad()
{
    // Only a zero result from OpenPort goes on to load; any other result leaves the reader table
    // as it was.
    if (m_controller.OpenPort(m_values.atShow.comPort, m_values.atShow.baudRate) == 0)
        loadReaders();
}

void Station::setEventSink(std::function<void(JournalEvent event)> sink)
{
    // The sink is kept here for the station's own events before it is moved into the loop; the
    // other order would store a moved-from function.
    m_record = sink;
    m_loop.setEventSink(std::move(sink));
}

namespace {

// The definitions of the readers as the operator wrote them, without the loop's state.
bool sameDefinitions(const ReaderTable& a, const ReaderTable& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ReaderSlot& x = a[i];
        const ReaderSlot& y = b[i];
        // Only the operator's columns are compared, so a reload that changes just holdVisits,
        // readySince or retryAt still counts as unchanged.
        if (x.readerId != y.readerId || x.departmentCode != y.departmentCode
            || x.direction != y.direction || x.exitCheck != y.exitCheck)
            return false;
        for (std::size_t n = 0; n < x.controls.size(); ++n) {
            const ControlStatement& p = x.controls[n];
            const ControlStatement& q = y.controls[n];
            if (p.sql != q.sql || p.message != q.message || p.refuseOnRow != q.refuseOnRow)
                return false;
        }
    }
    return true;
}

}

void Station::loadReaders()
{
    // The old table is kept both to carry the loop state over and to tell the journal whether the
    // definitions changed.
    const ReaderTable before = m_readers;
    m_loader.load(m_readers, m_cardBuffer);
    // A reader that keeps its slot keeps what the loop knows of it: its hold, and since when a
    // card waiting there may have waited (the probe, which takes no card, cannot tell).
    for (qsizetype i = 0; i < std::min(before.size(), m_readers.size()); ++i) {
        ReaderSlot& slot = m_readers[i];
        // Slots are matched by position and reader id, so a reader moved to another slot starts
        // with fresh loop state.
        if (slot.readerId != before[i].readerId)
            continue;
        slot.holdVisits = before[i].holdVisits;
        // The later of the two times wins, so a card is never counted as having waited longer than
        // either table says.
        slot.readySince = std::max(slot.readySince, before[i].readySince);
    }
    if (m_record) {
        JournalEvent event;
        event.time = m_clock.now();
        event.kind = EventKind::ReadersReloaded;
        event.changed = !sameDefinitions(before, m_readers);
        event.text = QStringLiteral("%1 okuyucu yüklendi").arg(m_readers.size());
        m_record(std::move(event));
    }
}

Verdict Station::handleCard(int slot, const QString& card, int limitMs)
{
    // A slot outside the table fails at once, without touching the view or the journal.
    if (slot < 0 || slot >= m_readers.size())
        return Verdict::Failed;
    CardRead read { slot, m_readers[slot], card, m_clock.now(), {} };
    // The statements get eight tenths of the limit: a lock wait ends only at the database's
    // next retry, and the relay frame and the log follow the last statement.
    const int limit = limitMs < 0 ? m_values.atLoad.cardHandlingLimitMs : limitMs;
    const Outcome outcome = m_handling.handle(read, QDeadlineTimer(limit * 8 / 10));
    apply(read, outcome);
    return outcome.verdict;
}

void Station::record(const CardRead& read, const Outcome& outcome, const QString& text)
{
    // The database lost and back: a handling that failed with the connection closed, then
    // the first handling that reached the database again.
    const qint64 now = m_clock.ticks();
    // A failure with the connection still open counts as reached, because the database answered
    // and only the handling failed.
    const bool reached = outcome.verdict != Verdict::Failed || m_statements.connected();
    // Only the first unreached handling sends DatabaseLost, because after it m_databaseLostAt is
    // no longer negative.
    if (m_record && !reached && m_databaseLostAt < 0) {
        JournalEvent lost;
        lost.time = m_clock.now();
        lost.kind = EventKind::DatabaseLost;
        lost.text = outcome.error;
        m_record(std::move(lost));
    }
    // DatabaseBack needs a handling that did not fail, so a failure with the connection open keeps
    // the lost state; lost at 5000 ms and back at 12000 ms gives a duration of 7000.
    if (m_record && reached && m_databaseLostAt >= 0 && outcome.verdict != Verdict::Failed) {
        JournalEvent back;
        back.time = m_clock.now();
        back.kind = EventKind::DatabaseBack;
        back.durationMs = now - m_databaseLostAt;
        m_record(std::move(back));
    }
    // The state is kept even without a sink, so a sink set later still sees a correct
    // DatabaseBack.
    if (!reached && m_databaseLostAt < 0)
        m_databaseLostAt = now;
    else if (reached && outcome.verdict != Verdict::Failed)
        m_databaseLostAt = -1;
    if (!m_record)
        return;

    // The array is indexed by the verdict's integer value, so its order has to follow the order of
    // Verdict's enumerators.
    static constexpr EventKind kinds[] = { EventKind::CardFailed, EventKind::CardRefused,
        EventKind::CardAllowed, EventKind::RelayFailed };
    JournalEvent event;
    // The event carries the time of the read, not the time of the handling's end.
    event.time = read.time;
    event.kind = kinds[int(outcome.verdict)];
    event.reader = read.reader.readerId;
    event.card = read.card;
    event.department = read.reader.departmentCode;
    event.direction = read.reader.direction;
    event.text = text;
    if (outcome.verdict == Verdict::Allowed)
        event.passageId = std::max<qint64>(0, outcome.passageId);
    if (outcome.verdict == Verdict::Refused)
        event.statement = outcome.judgement.refusedBy;
    m_record(std::move(event));
}

void Station::apply(const CardRead& read, const Outcome& outcome)
{
    static const QString ProblemPrefix = QStringLiteral("Musteri Karti Problemi >> ");
    // An entry reader's card keeps the reading log to 100 lines, an exit reader's to 15.
    if (m_view.logLineCount() > (read.reader.isEntry() ? 100 : 15))
        m_view.clearLog();
    const QString readerId = QString::number(read.reader.readerId);
    m_view.appendLog(QStringLiteral("Okuma >> ReaderId : ") + readerId + QStringLiteral(" CardId :")
        + read.card);

    // Nothing replaces the table while a card is handled: reloads come between two visits.
    ReaderSlot& slot = m_readers[read.slot];
    // Panels are numbered from 1, so slot 0 is R1.
    const int k = read.slot + 1;
    switch (outcome.verdict) {
    case Verdict::Allowed:
        record(read, outcome, {});
        // An allowed card holds the reader for shortWait visits, and a refused one holds it for
        // longWait; a failure leaves both the hold and the panel unchanged.
        slot.holdVisits = m_values.atLoad.shortWait;
        m_view.setPanelState(k, PanelState::Allowed);
        break;
    case Verdict::Refused:
        m_view.appendBoard(readerId + QStringLiteral(" : ") + outcome.judgement.message);
        m_view.appendLog(outcome.judgement.message);
        record(read, outcome, readerId + QStringLiteral(" : ") + outcome.judgement.message);
        slot.holdVisits = m_values.atLoad.longWait;
        m_view.setPanelState(k, PanelState::Refused);
        break;
    case Verdict::Failed:
        m_view.appendLog(ProblemPrefix + outcome.error);
        m_view.showNotice(outcome.error);
        record(read, outcome, ProblemPrefix + outcome.error);
        break;
    case Verdict::RelayFailed: {
        ++m_relayFailures;
        const QString line = ProblemPrefix
            + QStringLiteral("röle çalışmadı: ReaderId : %1 Röle : 0 Sonuç : %2; turnike "
                             "açılmadı, geçiş kaydedilmedi")
                  .arg(readerId)
                  .arg(outcome.relayResult);
        m_view.appendLog(line);
        record(read, outcome, line);
        // A passage that could not be undone raises an alarm that carries the running count of
        // such failures.
        if (!outcome.undone) {
            ++m_undoFailures;
            const QString alarm = QStringLiteral(
                "DİKKAT: ReaderId %1, kart %2: turnike açılmadı ama geçiş kaydı geri "
                "alınamadı (%3). Kaydı elle düzeltin. (%4. kez)")
                                      .arg(readerId, read.card, outcome.error)
                                      .arg(m_undoFailures);
            m_view.appendLog(alarm);
            m_view.showNotice(alarm);
        }
        // Off the bus until it answers a read again.
        slot.retryAt = m_clock.ticks() + m_values.atLoad.deadReaderRetryMs;
        m_view.setPanelState(k, PanelState::OffTheBus);
        break;
    }
    }
}

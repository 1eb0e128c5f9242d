#include "scanloop.h"

#include "stationview.h"

#include <cardbuffer.h>
#include <readercontroller.h>
#include <settingsvalues.h>

#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <limits>

namespace {

// Keeps the loop's "running" mark true for the life of one loop, also when it ends by an
// error.
class RunningMark {
public:
    explicit RunningMark(std::atomic<bool>& mark)
        : m_mark(mark)
    {
        m_mark = true;
    }
    ~RunningMark() { m_mark = false; }

private:
    std::atomic<bool>& m_mark;
};

}

ScanLoop::ScanLoop(ReaderTable& readers, CardBuffer& cardBuffer, int& currentReader,
    const SettingsValues& values, const StationClock& clock, ReaderController& controller,
    StationView& view, CardHandler handleCard)
    : m_readers(readers)
    , m_cardBuffer(cardBuffer)
    , m_current(currentReader)
    , m_values(values)
    , m_clock(clock)
    , m_controller(controller)
    , m_view(view)
    , m_handleCard(std::move(handleCard))
{
}

void ScanLoop::run()
{
    if (m_readers.isEmpty()) {
        m_view.appendLog(QStringLiteral(
            "Tarama başlamadı: tanımlı okuyucu yok (önce AÇ PORT, ya da Card Reader Ayarları)."));
        return;
    }
    m_scanning = true;
    if (m_running) {
        // Started again from within the running loop (the button or the timer): the running
        // loop begins its walk again at reader 0 instead of a second loop inside it.
        m_restartRequested = true;
        return;
    }
    RunningMark running(m_running);
    record(EventKind::ScanningStarted, nullptr);
    const auto stopped = qScopeGuard([this] { record(EventKind::ScanningStopped, nullptr); });
    m_restartRequested = false;
    m_current = 0;
    int skipped = 0;
    while (m_scanning) {
        if (m_readers.isEmpty()) {
            m_view.appendLog(QStringLiteral("Tarama durdu: tanımlı okuyucu kalmadı."));
            m_scanning = false;
            break;
        }
        // A reload between two visits may have shortened the table.
        if (m_current < 0 || m_current >= m_readers.size())
            m_current = 0;
        if (!visit()) {
            if (++skipped >= m_readers.size()) {
                skipped = 0;
                waitForRetry();
            }
            continue;
        }
        skipped = 0;
        m_view.betweenVisits();
        if (m_restartRequested) {
            m_restartRequested = false;
            m_current = 0;
        }
    }
}

bool ScanLoop::visit()
{
    const int index = m_current;
    ReaderSlot& slot = m_readers[index];
    const qint64 now = m_clock.ticks();
    if (slot.retryAt > now) {
        m_current = slot.next;
        return false;
    }
    const int k = index + 1;
    const int32_t readerId = slot.readerId;
    // How long a card found now may have waited: it came after the reader was last seen with
    // no card waiting.
    const qint64 waited = now - slot.readySince;
    slot.visitedAt = now;
    m_view.selectRadioItem(index);
    if (slot.holdVisits == 0) {
        m_view.setPanelState(k, PanelState::Polled);
        if (read(readerId) != 0) {
            m_view.setPanelState(k, PanelState::OffTheBus);
            if (slot.retryAt == 0)
                record(EventKind::ReaderOffBus, &slot);
            slot.retryAt = now + m_values.atLoad.deadReaderRetryMs;
        } else {
            if (slot.retryAt != 0)
                record(EventKind::ReaderBack, &slot);
            slot.retryAt = 0;
            m_view.setPanelState(k, PanelState::Answering);
            // Most visits find no card: they build no text.
            if (m_cardBuffer.data[0] == '\0') {
                slot.readySince = now;
            } else if (waited > m_values.atLoad.staleCardLimitMs) {
                if (ignoreStaleCards(slot, m_cardBuffer.text(), waited))
                    slot.readySince = m_clock.ticks();
            } else if (m_controller.Delete(readerId) != 0) {
                // The card stays in the reader: judged now, it would be judged again at the next
                // visit. It is judged once, after a delete that succeeded.
                m_view.setPanelState(k, PanelState::OffTheBus);
            } else {
                m_handleCard(index, m_cardBuffer.text(),
                    handlingBudget(
                        m_readers, index, m_clock.ticks(), m_values.atLoad.cardHandlingLimitMs));
                // A handling may take long (a database stall). A reader found empty once it is
                // over gives the next card there its true wait; one that still holds a card
                // (queued behind this one) keeps the old mark, and the card is judged at the
                // next visit by it. A held reader's own reads do the same.
                if (slot.holdVisits == 0 && slot.retryAt == 0 && read(readerId) == 0
                    && m_cardBuffer.data[0] == '\0')
                    slot.readySince = m_clock.ticks();
            }
        }
    } else {
        if (read(readerId) == 0 && m_cardBuffer.data[0] == '\0')
            slot.readySince = now;
        --slot.holdVisits;
    }
    m_current = slot.next;
    return true;
}

void ScanLoop::record(EventKind kind, const ReaderSlot* slot, const QString& card,
    const QString& text, qint64 durationMs)
{
    if (!m_record)
        return;
    JournalEvent event;
    event.time = m_clock.now();
    event.kind = kind;
    if (slot) {
        event.reader = slot->readerId;
        event.department = slot->departmentCode;
        event.direction = slot->direction;
    }
    event.card = card;
    event.text = text;
    event.durationMs = durationMs;
    m_record(std::move(event));
}

int32_t ScanLoop::read(int32_t readerId)
{
    m_cardBuffer.clear();
    return m_controller.Read(readerId, m_cardBuffer.data);
}

int handlingBudget(const ReaderTable& readers, int index, qint64 now, int limitMs)
{
    qint64 oldestVisit = now;
    for (int i = 0; i < readers.size(); ++i) {
        const ReaderSlot& slot = readers[i];
        if (i != index && slot.retryAt == 0)
            oldestVisit = std::min(oldestVisit, slot.visitedAt);
    }
    const qint64 left = oldestVisit + limitMs - now;
    return int(std::clamp<qint64>(left, std::min(ScanLoop::MinHandlingMs, limitMs), limitMs));
}

bool ScanLoop::ignoreStaleCards(const ReaderSlot& slot, QString card, qint64 waitedMs)
{
    const int32_t readerId = slot.readerId;
    for (int ignored = 0; ignored < MaxIgnoredPerVisit; ++ignored) {
        const bool deleted = m_controller.Delete(readerId) == 0;
        const QString line = QStringLiteral("Okuma yok sayıldı >> ReaderId : %1 CardId :%2 "
                                            "(kart %3 ms'den uzun bekledi; yeniden okutulmalı)")
                                 .arg(readerId)
                                 .arg(card)
                                 .arg(waitedMs);
        m_view.appendLog(line);
        record(EventKind::CardStale, &slot, card, line, waitedMs);
        // A card not deleted would be read again at once: the next visit tries again.
        if (!deleted || read(readerId) != 0)
            return false;
        if (m_cardBuffer.data[0] == '\0')
            return true;
        card = m_cardBuffer.text();
    }
    return false;
}

void ScanLoop::waitForRetry()
{
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const ReaderSlot& slot : std::as_const(m_readers))
        earliest = std::min(earliest, slot.retryAt);
    m_view.betweenVisits();
    const qint64 wait = std::clamp<qint64>(earliest - m_clock.ticks(), 0, 20);
    if (wait > 0)
        QThread::msleep(ulong(wait));
}

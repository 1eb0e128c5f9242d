/*
 * The engine thread's view calls only fill m_pending under m_mutex; publish posts at most one
 * queued deliverInFrame, tracked by m_deliveryPosted. On the window thread, that delivery waits
 * until FrameMs have passed since the previous one, then deliver swaps the pending changes out
 * under the lock and replays them to the window: texts in their order, then the panel states, the
 * radio item and the loop flag.
 */
#include "viewrelay.h"

#include <QTimer>

ViewRelay::ViewRelay(StationView& window)
    : m_window(window)
{
}

void ViewRelay::setPanelState(int k, PanelState state)
{
    // An out-of-range k is dropped, which keeps k - 1 inside the states array.
    if (k < 1 || k > PanelCount)
        return;
    std::lock_guard lock(m_mutex);
    // A later state overwrites an earlier one for the same panel.
    m_pending.states[k - 1] = state;
}

void ViewRelay::setPanelCaption(int k, const QString& caption)
{
    addText({ TextChange::Caption, k, caption });
}

void ViewRelay::selectRadioItem(int i)
{
    std::lock_guard lock(m_mutex);
    m_pending.radioItem = i;
}

void ViewRelay::appendLog(const QString& line)
{
    // The count is kept on the engine side, so logLineCount answers without waiting for the
    // window.
    ++m_logLines;
    addText({ TextChange::Log, 0, line });
}

void ViewRelay::clearLog()
{
    m_logLines = 0;
    addText({ TextChange::ClearLog, 0, {} });
}

void ViewRelay::appendBoard(const QString& line) { addText({ TextChange::Board, 0, line }); }

void ViewRelay::showNotice(const QString& text) { addText({ TextChange::Notice, 0, text }); }

void ViewRelay::addText(TextChange change)
{
    std::lock_guard lock(m_mutex);
    m_pending.texts.push_back(std::move(change));
}

void ViewRelay::betweenVisits()
{
    // Only a running loop pauses between two visits.
    publish(true);
    if (m_betweenVisits)
        m_betweenVisits();
}

void ViewRelay::publish(bool loopRunning)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.loopRunning = loopRunning;
        // A delivery already posted takes these changes too, because it swaps m_pending only when
        // it runs.
        if (m_deliveryPosted)
            return;
        m_deliveryPosted = true;
    }
    QMetaObject::invokeMethod(this, &ViewRelay::deliverInFrame, Qt::QueuedConnection);
}

void ViewRelay::deliverInFrame()
{
    // 15 ms after the last delivery it waits 25 ms more; before the first delivery the timer is
    // invalid and it delivers at once.
    const qint64 left = m_sinceDelivery.isValid() ? FrameMs - m_sinceDelivery.elapsed() : 0;
    if (left <= 0)
        deliver();
    else
        QTimer::singleShot(int(left), this, &ViewRelay::deliver);
}

void ViewRelay::deliver()
{
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        // The swap leaves m_pending empty, and the flag is cleared under the same lock, so the
        // next publish posts again.
        std::swap(pending, m_pending);
        m_deliveryPosted = false;
    }
    m_sinceDelivery.start();
    for (const TextChange& change : pending.texts) {
        switch (change.kind) {
        case TextChange::Log:
            m_window.appendLog(change.text);
            break;
        case TextChange::ClearLog:
            m_window.clearLog();
            break;
        case TextChange::Board:
            m_window.appendBoard(change.text);
            break;
        case TextChange::Notice:
            m_window.showNotice(change.text);
            break;
        case TextChange::Caption:
            m_window.setPanelCaption(change.k, change.text);
            break;
        }
    }
    // Panel states are applied after all the texts of the same hand-over.
    for (int k = 1; k <= PanelCount; ++k)
        if (pending.states[k - 1])
            m_window.setPanelState(k, *pending.states[k - 1]);
    if (pending.radioItem)
        m_window.selectRadioItem(*pending.radioItem);
    if (pending.loopRunning)
        m_loopRunningShown = *pending.loopRunning;
}

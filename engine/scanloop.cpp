#include "scanloop.h"

#include "stationview.h"

#include <cardbuffer.h>
#include <readercontroller.h>

namespace {

// Keeps the loop's "running" mark true for the life of one loop, also when it ends by an
// error.
class RunningMark {
public:
    explicit RunningMark(bool& mark)
        : m_mark(mark)
    {
        m_mark = true;
    }
    ~RunningMark() { m_mark = false; }

private:
    bool& m_mark;
};

}

ScanLoop::ScanLoop(ReaderTable& readers, CardBuffer& cardBuffer, int& currentReader,
    ReaderController& controller, StationView& view, CardHandler handleCard)
    : m_readers(readers)
    , m_cardBuffer(cardBuffer)
    , m_current(currentReader)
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
    m_restartRequested = false;
    m_current = 0;
    while (m_scanning) {
        if (m_readers.isEmpty()) {
            m_view.appendLog(QStringLiteral("Tarama durdu: tanımlı okuyucu kalmadı."));
            m_scanning = false;
            break;
        }
        // A reload between two visits may have shortened the table.
        if (m_current < 0 || m_current >= m_readers.size())
            m_current = 0;
        visit();
        m_view.processPendingEvents();
        if (m_restartRequested) {
            m_restartRequested = false;
            m_current = 0;
        }
    }
}

void ScanLoop::visit()
{
    const int index = m_current;
    const int k = index + 1;
    m_view.selectRadioItem(index);
    ReaderSlot& slot = m_readers[index];
    const int32_t readerId = slot.readerId;
    if (slot.holdVisits == 0) {
        m_view.setPanelState(k, PanelState::Polled);
        if (m_controller.Read(readerId, m_cardBuffer.data) != 0) {
            m_view.setPanelState(k, PanelState::OffTheBus);
        } else {
            m_view.setPanelState(k, PanelState::Answering);
            const QString card = m_cardBuffer.text();
            if (!card.isEmpty()) {
                m_controller.Delete(readerId);
                m_handleCard(index, card);
            }
        }
    } else {
        m_controller.Read(readerId, m_cardBuffer.data);
        --slot.holdVisits;
    }
    // The handling may have let a reload replace the table.
    m_current = index < m_readers.size() ? m_readers[index].next : 0;
}

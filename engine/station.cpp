#include "station.h"

#include "stationview.h"

#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>

#include <QDeadlineTimer>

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

void Station::readPortSettings()
{
    m_values.comPort = m_settings.number(SettingKeys::ComPort);
    m_values.baudRate = m_settings.number(SettingKeys::BaudRate);
}

void Station::openPortAndLoad()
{
    if (m_controller.OpenPort(m_values.comPort, m_values.baudRate) == 0)
        loadReaders();
}

void Station::loadReaders() { m_loader.load(m_readers, m_cardBuffer); }

Verdict Station::handleCard(int slot, const QString& card, int limitMs)
{
    if (slot < 0 || slot >= m_readers.size())
        return Verdict::Failed;
    CardRead read { slot, m_readers[slot], card, m_clock.now(), {} };
    // The statements get eight tenths of the limit: a lock wait ends only at the database's
    // next retry, and the relay frame and the log follow the last statement.
    const int limit = limitMs < 0 ? m_values.cardHandlingLimitMs : limitMs;
    const Outcome outcome = m_handling.handle(read, QDeadlineTimer(limit * 8 / 10));
    apply(read, outcome);
    return outcome.verdict;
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

    // A reload while the card was handled may have replaced the table: the hold belongs to
    // the reader that read the card, if it is still in its slot.
    ReaderSlot* slot
        = read.slot < m_readers.size() && m_readers[read.slot].readerId == read.reader.readerId
        ? &m_readers[read.slot]
        : nullptr;
    const int k = read.slot + 1;
    switch (outcome.verdict) {
    case Verdict::Allowed:
        if (slot)
            slot->holdVisits = m_values.shortWait;
        m_view.setPanelState(k, PanelState::Allowed);
        break;
    case Verdict::Refused:
        m_view.appendBoard(readerId + QStringLiteral(" : ") + outcome.judgement.message);
        m_view.appendLog(outcome.judgement.message);
        if (slot)
            slot->holdVisits = m_values.longWait;
        m_view.setPanelState(k, PanelState::Refused);
        break;
    case Verdict::Failed:
        m_view.appendLog(ProblemPrefix + outcome.error);
        m_view.showNotice(outcome.error);
        break;
    case Verdict::RelayFailed: {
        ++m_relayFailures;
        m_view.appendLog(ProblemPrefix
            + QStringLiteral("röle çalışmadı: ReaderId : %1 Röle : 0 Sonuç : %2; turnike "
                             "açılmadı, geçiş kaydedilmedi")
                  .arg(readerId)
                  .arg(outcome.relayResult));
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
        if (slot)
            slot->retryAt = m_clock.ticks() + m_values.deadReaderRetryMs;
        m_view.setPanelState(k, PanelState::OffTheBus);
        break;
    }
    }
}

#include "station.h"

#include "stationview.h"

#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>

Station::Station(Settings& settings, SettingsValues& values, Statements& statements,
    ReaderController& controller, StationView& view)
    : m_settings(settings)
    , m_values(values)
    , m_controller(controller)
    , m_view(view)
    , m_statements(statements)
    , m_loader(settings, values, statements, controller, view, m_clock)
    , m_judge(statements, values, view)
    , m_passages(statements, values, m_judge, controller, view)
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
    m_statements.setDeadline(QDeadlineTimer(limit * 8 / 10));
    const Verdict verdict = m_passages.handle(read);
    m_statements.clearDeadline();
    if (verdict == Verdict::Failed)
        return verdict;

    // A reload while the card was handled may have replaced the table: the hold belongs to
    // the reader that read the card, if it is still in its slot.
    const bool allowed = verdict == Verdict::Allowed;
    if (slot < m_readers.size() && m_readers[slot].readerId == read.reader.readerId)
        m_readers[slot].holdVisits = allowed ? m_values.shortWait : m_values.longWait;
    m_view.setPanelState(slot + 1, allowed ? PanelState::Allowed : PanelState::Refused);
    return verdict;
}

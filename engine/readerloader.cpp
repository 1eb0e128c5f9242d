/*
 * Fills the reader table from PREADER and paints the reader panels. wholeNumber screens each RID,
 * and only rows up to the panel count are loaded. Each loaded reader is probed once, which sets
 * its panel state and the readySince and retryAt marks that the scanning loop compares with the
 * clock. The next field chains the slots into a ring that returns to slot 0.
 */
#include "readerloader.h"

#include "stationview.h"

#include <cardbuffer.h>
#include <readercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>
#include <stationerror.h>

#include <cmath>
#include <optional>

namespace {

// The value as a whole number: an integer, or a number or text whose value is whole (2, 2.0,
// "2"); nothing for NULL, a fraction or anything else.
std::optional<qlonglong> wholeNumber(const QVariant& value)
{
    // Checked before any conversion: an invalid or NULL value yields nothing at once.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    // Integer text is tried first, so "7" parses exactly and never passes through double.
    const qlonglong whole = value.toString().trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    const double number = value.toString().trimmed().toDouble(&ok);
    // 4.7 fails because trunc(4.7) is 4. The 9.0e15 bound stays below 2^53, where a double holds
    // every integer exactly, so the cast below keeps the value.
    if (!ok || !std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qlonglong(number);
}

}

ReaderLoader::ReaderLoader(Settings& settings, SettingsValues& values, Statements& statements,
    ReaderController& controller, StationView& view, const StationClock& clock)
    : m_settings(settings)
    , m_values(values)
    , m_statements(statements)
    , m_controller(controller)
    , m_view(view)
    , m_clock(clock)
{
}

void ReaderLoader::load(ReaderTable& readers, CardBuffer& probeBuffer)
{
    using namespace ReaderColumns;
    m_values.atLoad = LoadValues::read(m_settings);

    ResultSet q = m_statements.query(
        QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table(), readerId()));

    // A row whose RID is no reader number of the library never becomes a reader: a NULL RID
    // would read as reader 0, a number past 32 bits would be cut to another reader, and 4.7
    // would be rounded to reader 5.
    int rows = 0;
    readers.clear();
    for (q.first(); !q.eof(); q.next()) {
        const QVariant rid = q.fieldByName(readerId());
        const std::optional<qlonglong> number = wholeNumber(rid);
        if (!number || *number < MinReaderId || *number > MaxReaderId) {
            m_view.appendLog(
                QStringLiteral("PREADER satırı atlandı (ID %1): RID \"%2\" bir okuyucu "
                               "numarası değil (%3-%4).")
                    .arg(q.hasField(id()) ? q.asString(id()) : QStringLiteral("?"),
                        rid.isNull() ? QStringLiteral("NULL") : rid.toString())
                    .arg(MinReaderId)
                    .arg(MaxReaderId));
            continue;
        }
        // Past PanelCount a row is still counted for the closing message: with P panels and P+2
        // good rows, rows ends at P+2 and 2 are reported ignored.
        if (++rows > StationView::PanelCount)
            continue;
        const int k = rows;
        ReaderSlot& slot = readers.emplace_back();
        slot.readerId = int32_t(*number);
        m_view.setPanelCaption(k, QString::number(slot.readerId));
        // One clock reading serves as the visit time, the ready mark and the retry base.
        const qint64 probedAt = m_clock.ticks();
        slot.visitedAt = probedAt;
        probeBuffer.clear();
        const bool answers = m_controller.Read(slot.readerId, probeBuffer.data) == 0;
        m_view.setPanelState(k, answers ? PanelState::Answering : PanelState::OffTheBus);
        // Otherwise readySince stays 0, so a card waiting now is measured from 0 at the first
        // visit.
        if (answers && probeBuffer.data[0] == '\0')
            slot.readySince = probedAt;
        // A retryAt of 0 marks a reader that answers; the loop skips a silent one until this time.
        slot.retryAt = answers ? 0 : probedAt + m_values.atLoad.deadReaderRetryMs;
        slot.departmentCode = q.asString(departmentCode());
        slot.direction = q.asString(direction());
        slot.exitCheck = q.asInteger(exitCheck()) == 1;
        // k is the 1-based panel number and also the index of the following slot.
        slot.next = k;
        for (int n = 1; n <= ControlCount; ++n) {
            ControlStatement& control = slot.controls[n - 1];
            control.sql = q.asString(statement(n));
            control.message = foldMessage(q.asString(message(n)));
            control.letThrough = q.asBoolean(letThrough(n));
            control.takeNote = q.asBoolean(takeNote(n));
            control.noteText = q.asString(noteText(n));
            control.refuseOnRow = q.asBoolean(refuseOnRow(n));
        }
    }
    for (int k = int(readers.size()) + 1; k <= StationView::PanelCount; ++k)
        m_view.setPanelState(k, PanelState::NotInstalled);
    if (!readers.isEmpty())
        readers.last().next = 0;
    if (rows > StationView::PanelCount) {
        m_view.appendLog(QStringLiteral(
            "PREADER tablosunda %1 okuyucu var: ilk %2 okuyucu yüklendi, %3 okuyucu yok sayıldı.")
                             .arg(rows)
                             .arg(StationView::PanelCount)
                             .arg(rows - StationView::PanelCount));
    }
}

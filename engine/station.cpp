#include "station.h"

#include <readercontroller.h>
#include <settings.h>
#include <statements.h>
#include <stationerror.h>
#include <textconv.h>

namespace {

constexpr int PanelCount = 12;

const QString CardLookup
    = QStringLiteral("SELECT PUYENO,GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID");
const QString ReaderQuery = QStringLiteral("SELECT * FROM PREADER ORDER BY RID");
const QString ProblemPrefix = QStringLiteral("Musteri Karti Problemi >> ");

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

QString quoted(const QString& value) { return u'\'' + sqlText(value) + u'\''; }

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

Station::Station(Settings& settings, SettingsValues& settingsValues, Statements& sdm,
    ReaderController& controller, StationView& view)
    : values(settingsValues)
    , m_settings(settings)
    , statements(sdm)
    , m_controller(controller)
    , m_view(view)
{
}

ReaderSlot& Station::current() { return const_cast<ReaderSlot&>(std::as_const(*this).current()); }

const ReaderSlot& Station::current() const
{
    // A message box shown while a card is judged runs pending events, and an operator's
    // reload may shrink the table under the running visit.
    if (currentReader < 0 || currentReader >= readerTable.size())
        throw StationError(QStringLiteral("Okuyucu tablosu okuma sırasında değişti"));
    return readerTable[currentReader];
}

QString Station::timeText() const { return now().time().toString(QStringLiteral("HH:mm:ss")); }

void Station::readPortSettings()
{
    values.comPort = m_settings.number(SettingKeys::ComPort);
    values.baudRate = m_settings.number(SettingKeys::BaudRate);
}

void Station::openPortAndLoad()
{
    if (m_controller.OpenPort(values.comPort, values.baudRate) == 0)
        loadReaders();
}

void Station::loadReaders()
{
    // A negative hold would only end after the counter wrapped: it counts as none.
    const auto wait = [this](const SettingKey& key) { return std::max(0, m_settings.number(key)); };
    values.usesSqlServer = m_settings.flag(SettingKeys::SqlServerDates);
    values.shortWait = wait(SettingKeys::ShortWait);
    values.mediumWait = wait(SettingKeys::MediumWait);
    values.longWait = wait(SettingKeys::LongWait);

    statements.runSql(ReaderQuery);
    ResultSet& q = statements.q;
    if (!q.isOpen())
        throw StationError(QStringLiteral("q: Cannot perform this operation on a closed dataset"));

    // There are twelve panels; rows past the twelfth have no reader slot.
    const int rows = q.recordCount();
    const int loaded = std::min(rows, PanelCount);
    readerTable.resize(loaded);
    q.first();
    for (int k = 1; k <= loaded; ++k, q.next()) {
        ReaderSlot& slot = readerTable[k - 1];
        slot.RID = q.asInteger(QStringLiteral("RID"));
        m_view.setPanelCaption(k, QString::number(slot.RID));
        m_view.setPanelColor(k,
            m_controller.Read(slot.RID, cardBuffer.data) == 0 ? PanelColor::Green
                                                              : PanelColor::SkyBlue);
        slot.DEPKODU = q.asString(QStringLiteral("DEPKODU"));
        slot.GC = q.asString(QStringLiteral("GC"));
        slot.CKONTROL = q.asInteger(QStringLiteral("CKONTROL")) == 1;
        slot.holdTicks = 0;
        slot.nextIndex = k;
        for (int n = 1; n <= ReaderSlot::ControlCount; ++n) {
            const QString suffix = QString::number(n);
            slot.SQL[n - 1] = q.asString(QStringLiteral("SQL") + suffix);
            slot.MSG[n - 1] = foldMessage(q.asString(QStringLiteral("MSG") + suffix));
            slot.CIKSIN[n - 1] = q.asBoolean(QStringLiteral("CIKSIN") + suffix);
            slot.NOTET[n - 1] = q.asBoolean(QStringLiteral("NOTET") + suffix);
            slot.NOTACIK[n - 1] = q.asString(QStringLiteral("NOTACIK") + suffix);
            slot.KAYITDONSUN[n - 1] = q.asBoolean(QStringLiteral("KAYITDONSUN") + suffix);
        }
    }
    for (int k = loaded + 1; k <= PanelCount; ++k)
        m_view.setPanelColor(k, PanelColor::Grey);
    if (!readerTable.isEmpty())
        readerTable.last().nextIndex = 0;
    if (rows > PanelCount) {
        m_view.appendLog(QStringLiteral(
            "PREADER tablosunda %1 okuyucu var: ilk %2 okuyucu yüklendi, %3 okuyucu yok sayıldı.")
                             .arg(rows)
                             .arg(PanelCount)
                             .arg(rows - PanelCount));
    }
    q.close();
}

void Station::scan()
{
    if (readerTable.isEmpty()) {
        m_view.appendLog(QStringLiteral(
            "Tarama başlamadı: tanımlı okuyucu yok (önce AÇ PORT, ya da Card Reader Ayarları)."));
        return;
    }
    scanning = true;
    if (m_loopRunning) {
        // Started again from within the running loop (the button or the timer): the running
        // loop begins its walk again at reader 0 instead of a second loop inside it.
        m_restartRequested = true;
        return;
    }
    RunningMark running(m_loopRunning);
    m_restartRequested = false;
    currentReader = 0;
    while (scanning) {
        if (readerTable.isEmpty()) {
            m_view.appendLog(QStringLiteral("Tarama durdu: tanımlı okuyucu kalmadı."));
            scanning = false;
            break;
        }
        // A reload between two visits may have shortened the table.
        if (currentReader < 0 || currentReader >= readerTable.size())
            currentReader = 0;
        visit();
        m_view.processPendingEvents();
        if (m_restartRequested) {
            m_restartRequested = false;
            currentReader = 0;
        }
    }
}

void Station::visit()
{
    const int index = currentReader;
    const int k = index + 1;
    m_view.selectRadioItem(index);
    ReaderSlot& slot = readerTable[index];
    if (slot.holdTicks == 0) {
        m_view.setPanelColor(k, PanelColor::Blue);
        if (m_controller.Read(slot.RID, cardBuffer.data) != 0) {
            m_view.setPanelColor(k, PanelColor::SkyBlue);
        } else {
            m_view.setPanelColor(k, PanelColor::Green);
            if (!cardText().isEmpty()) {
                m_controller.Delete(slot.RID);
                if (slot.isEntry())
                    processEntry();
                else
                    processExit();
            }
        }
    } else {
        m_controller.Read(slot.RID, cardBuffer.data);
        --slot.holdTicks;
    }
    currentReader = index < readerTable.size() ? readerTable[index].nextIndex : 0;
}

bool Station::runControlSql(const QString& statement)
{
    QString text = fillTemplate(statement, QStringLiteral("XCARDID"), quoted(cardText()));
    const QDate day = values.useProgramDate ? statements.programDate() : now().date();
    text = fillTemplate(text, QStringLiteral("XBUGUN"), statements.sqlDate(day));
    text = fillTemplate(text, QStringLiteral("XBUSAAT"), u'\'' + timeText() + u'\'');
    text = fillTemplate(text, QStringLiteral("XKGUN"), QString::number(now().date().dayOfWeek()));
    text = fillTemplate(text, QStringLiteral("XDEPARTMAN"), quoted(current().DEPKODU));
    text = fillTemplate(text, QStringLiteral("XUYETIP"), quoted(memberType));
    return statements.hasRows(text);
}

Station::Decision Station::evaluateControlSql()
{
    for (int n = 1; n <= ReaderSlot::ControlCount; ++n) {
        const QString statement = current().SQL[n - 1];
        if (trimmedControl(statement).isEmpty())
            continue;
        const bool rows = runControlSql(statement);
        if (rows == current().KAYITDONSUN[n - 1]) {
            showReaderMessage(n);
            return { Outcome::Refused, n };
        }
    }
    return {};
}

void Station::showReaderMessage(int n)
{
    ReaderSlot& slot = current();
    QString message = fillTemplate(slot.MSG[n - 1], QStringLiteral("XADSOYAD"), memberName);
    if (statements.qRapor.isOpen() && statements.qRapor.hasField(QStringLiteral("SAAT"))
        && message.contains(QLatin1String("XQSAAT")))
        message = fillTemplate(
            message, QStringLiteral("XQSAAT"), statements.qRapor.asString(QStringLiteral("SAAT")));
    m_view.appendBoard(QString::number(slot.RID) + QStringLiteral(" : ") + message);
    m_view.appendLog(message);
    slot.holdTicks = values.longWait;
    m_view.setPanelColor(currentReader + 1, PanelColor::Red);
}

QString Station::EntryRecordStatement() const
{
    const ReaderSlot& slot = current();
    return QStringLiteral("INSERT INTO PTURNIKEGC "
                          "(GIRISKARTID,KARTNO,GTARIH,GSAAT,GRID,GDEPKODU,ICERIDE,AKTIVITE,"
                          "ADISOYADI) VALUES (")
        + QString::number(entryCardId) + u',' + quoted(cardText()) + u','
        + statements.sqlDate(now().date()) + u',' + u'\'' + hhmm() + u'\'' + u','
        + QString::number(slot.RID) + u',' + quoted(slot.DEPKODU) + u',' + QStringLiteral("'E'")
        + u',' + QStringLiteral("'ZAVO'") + u',' + quoted(memberName) + u')';
}

QString Station::CardEnteredStatement() const
{
    return QStringLiteral("UPDATE GIRISKART SET GIRDI=1,GSAAT='") + hhmm() + u'\''
        + QStringLiteral(" WHERE GIRISKARTID = ") + QString::number(entryCardId);
}

QString Station::OpenPassageStatement() const
{
    return QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE GDEPKODU = '")
        + sqlText(current().DEPKODU) + u'\'' + QStringLiteral(" AND ICERIDE = ")
        + QStringLiteral("'E'") + QStringLiteral(" AND GIRISKARTID = ")
        + QString::number(entryCardId);
}

QString Station::PassageClosingStatement(const QString& passageId) const
{
    const ReaderSlot& slot = current();
    return QStringLiteral(" UPDATE PTURNIKEGC SET   CTARIH   = ") + statements.sqlDate(now().date())
        + QStringLiteral(" ,CRID     =0") + QString::number(slot.RID)
        + QStringLiteral(" ,CSAAT    = ") + u'\'' + hhmm() + u'\'' + QStringLiteral(" ,CDEPKODU = ")
        + quoted(slot.DEPKODU) + QStringLiteral(" ,ICERIDE  = ") + QStringLiteral("'H'")
        + QStringLiteral(" WHERE PTURNIKEGCID =") + passageId;
}

QString Station::CardExitedStatement() const
{
    return QStringLiteral("UPDATE GIRISKART SET CIKTI=1,CSAAT='") + hhmm() + u'\''
        + QStringLiteral(" WHERE GIRISKARTID = ") + QString::number(entryCardId);
}

QString Station::BlockCustomerStatement() const
{
    return QStringLiteral(
               "UPDATE PMUSTERI  SET BLOKE=1 WHERE PFOLYOTURID IN (1,2,3) AND KARTNO = '")
        + sqlText(cardText()) + u'\'';
}

QString Station::GuestsOnSiteStatement() const
{
    return QStringLiteral(
               "SELECT PMUSTERIID,TBORC FROM VAQ_GUNLUK_SAHADA_KALANLAR WHERE KARTNO = '")
        + sqlText(cardText()) + u'\'';
}

QString Station::IncomeLineStatement(
    const QString& customerId, const QDate& programDay, double tborc) const
{
    return QStringLiteral(
               " INSERT INTO PMUSTERISL "
               "(FOLYONO,TARIH,SAAT,KISINO,DEPT,ENO,[NOTE],YIYECEK,ICECEK,BORC,YETKILI) VALUES (")
        + customerId + u',' + statements.sqlDate(programDay) + u',' + u'\'' + timeText() + u'\''
        + QStringLiteral(",1,") + quoted(values.incomeDeptCode) + u',' + QStringLiteral("'Oto.'")
        + u',' + QStringLiteral("'Sahada Kalan Gelir'") + QStringLiteral(",0,0,")
        + Statements::sqlFloat(tborc * -1) + u',' + QStringLiteral("'Trnk'") + u')';
}

bool Station::JudgeRead(int logLimit)
{
    if (m_view.logLineCount() > logLimit)
        m_view.clearLog();
    m_view.appendLog(QStringLiteral("Okuma >> ReaderId : ") + QString::number(current().RID)
        + QStringLiteral(" CardId :") + cardText());
    memberName.clear();
    memberType.clear();
    entryCardId = -1;
    if (runControlSql(CardLookup))
        entryCardId = statements.qRapor.asInteger(QStringLiteral("GIRISKARTID"));
    return evaluateControlSql().outcome == Outcome::Allowed;
}

void Station::OpenTurnstile()
{
    m_controller.Relay(current().RID, 0);
    current().holdTicks = values.shortWait;
    m_view.setPanelColor(currentReader + 1, PanelColor::Yellow);
}

void Station::processEntry()
{
    try {
        // The entry handling keeps the reading log to 100 lines.
        if (!JudgeRead(100))
            return;
        // The passage is recorded before the turnstile opens: no record, no passage.
        statements.runSql(EntryRecordStatement());
        OpenTurnstile();
        statements.runSql(CardEnteredStatement());
    } catch (const std::exception& error) {
        m_view.appendLog(ProblemPrefix + messageOf(error));
    }
}

void Station::processExit()
{
    try {
        // The exit handling keeps it to 15; both work on the same log.
        if (!JudgeRead(15))
            return;
        if (statements.hasRows(OpenPassageStatement()))
            statements.runSql(PassageClosingStatement(
                statements.qRapor.asString(QStringLiteral("PTURNIKEGCID"))));
        OpenTurnstile();
        statements.runSql(CardExitedStatement());
        statements.runSql(BlockCustomerStatement());
        if (!statements.hasRows(GuestsOnSiteStatement()))
            return;
        // The program date comes through q, so the guest's row stays current in qRapor.
        statements.runSql(QStringLiteral("SELECT TARIH FROM PTARIH"));
        const QDate programDay = statements.q.asDate(QStringLiteral("TARIH"));
        statements.runSql(
            IncomeLineStatement(statements.qRapor.asString(QStringLiteral("PMUSTERIID")),
                programDay, statements.qRapor.asFloat(QStringLiteral("TBORC"))));
    } catch (const std::exception& error) {
        m_view.appendLog(ProblemPrefix + messageOf(error));
    }
}

// The station scanning its readers: cards presented on the simulated bus, judged, let through
// or refused, as the operator and the database see it.

#include "station_fixture.h"

#include <stationerror.h>

#include <QDate>
#include <QMessageBox>
#include <utility>

namespace {

const QColor Yellow { 255, 255, 0 };
const QColor Red { 255, 0, 0 };
const QColor Green { 0, 128, 0 };
const QColor SkyBlue { 166, 202, 240 };

// One department (10) with an entry reader 1, which lets in only cards known in GIRISKART,
// and an exit reader 2 without control statements. Card 1001 belongs to customer 1 (folio
// type 1), who owes 12.5, and to customer 2 (folio type 4).
class ScanningStation : public StationFixture {
protected:
    void SetUp() override
    {
        start();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC,SQL1,MSG1,KAYITDONSUN1) VALUES "
                            "(1,'10','G','SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = "
                            "XCARDID','Kartınız tanımlı değil',0)"));
        exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (2,'10','C')"));
        exec(QStringLiteral(
            "INSERT INTO GIRISKART (GIRISKARTID,KARTNO,PUYENO) VALUES (57,'1001',5)"));
        exec(QStringLiteral("INSERT INTO PMUSTERI (PMUSTERIID,KARTNO,PFOLYOTURID) VALUES "
                            "(1,'1001',1),(2,'1001',4)"));
        exec(QStringLiteral(
            "INSERT INTO PMUSTERISL (FOLYONO,TARIH,SAAT,BORC) VALUES (1,'%1','09:30:00',12.5)")
                 .arg(today));
        exec(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES ('%1')").arg(today));
        click(control("Button1"));
        ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        ASSERT_EQ(station().readers().size(), 2);
    }

    int pulseCount() { return int(bus.pulses().size()); }
};

TEST_F(ScanningStation, AllowedEntryThenExitOfTheSameCard)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    bus.present(1, "1001");
    scanUntil([&] { return !rows(QStringLiteral("SELECT 1 FROM PTURNIKEGC")).isEmpty(); });
    EXPECT_EQ(window().panelColor(1), Yellow);
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT GIRISKARTID,KARTNO,GTARIH,GRID,GDEPKODU,ICERIDE,AKTIVITE FROM PTURNIKEGC")),
        QStringList { QStringLiteral("57|1001|%1|1|10|E|ZAVO").arg(today) });
    EXPECT_EQ(rows(QStringLiteral("SELECT GIRDI FROM GIRISKART WHERE GIRISKARTID = 57")),
        QStringList { "1" });
    EXPECT_TRUE(bus.queue(1).empty()) << "the card was taken off the reader";

    bus.present(2, "1001");
    scanUntil([&] {
        return !rows(QStringLiteral("SELECT 1 FROM PTURNIKEGC WHERE ICERIDE = 'H'")).isEmpty();
    });
    EXPECT_EQ(window().panelColor(2), Yellow);
    EXPECT_EQ(rows(QStringLiteral("SELECT ICERIDE,CTARIH,CRID,CDEPKODU FROM PTURNIKEGC")),
        QStringList { QStringLiteral("H|%1|2|10").arg(today) });
    EXPECT_EQ(rows(QStringLiteral("SELECT GIRDI,CIKTI FROM GIRISKART WHERE GIRISKARTID = 57")),
        QStringList { "1|1" });
    EXPECT_EQ(rows(QStringLiteral("SELECT PMUSTERIID,BLOKE FROM PMUSTERI ORDER BY PMUSTERIID")),
        (QStringList { "1|1", "2|0" }));
    EXPECT_EQ(rows(QStringLiteral("SELECT FOLYONO,TARIH,KISINO,DEPT,ENO,NOTE,BORC,YETKILI FROM "
                                  "PMUSTERISL WHERE BORC < 0")),
        QStringList { QStringLiteral("1|%1|1|79|Oto.|Sahada Kalan Gelir|-12.5|Trnk").arg(today) });

    const std::vector<SimPulse> pulses = bus.pulses();
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].reader, 1);
    EXPECT_EQ(pulses[1].reader, 2);
    EXPECT_EQ(pulses[0].relay, 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Okuma >> ReaderId : 2 CardId :1001")))
        << log().toStdString();
    EXPECT_TRUE(board().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// While scanning, a failed query stops no gate: no modal box per read, but one window that is
// not modal with the latest message and its count, and a line in the reading log per failure.
TEST_F(ScanningStation, AFailingQueryWhileScanningOpensNoModalBox)
{
    exec(QStringLiteral("ALTER TABLE PTARIH RENAME TO PTARIH_OLD")); // the program date fails
    bus.present(1, "1001");
    bus.present(2, "9999");
    scanUntil([&] { return bus.queue(1).empty() && bus.queue(2).empty(); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    auto* notice = window().findChild<QMessageBox*>(QStringLiteral("errorNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->isModal());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("PTARIH"))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral(" kez)"))) << notice->text().toStdString();
    EXPECT_GE(log().count(QStringLiteral("Musteri Karti Problemi >> ")), 2) << log().toStdString();
    EXPECT_EQ(pulseCount(), 0) << "a card whose handling failed opens nothing";

    // Outside scanning, a failing statement shows the plain message box instead.
    click(control("Button1"));
    EXPECT_TRUE(messages.isEmpty());
    exec(QStringLiteral("ALTER TABLE PREADER RENAME TO PREADER_OLD"));
    click(control("Button1"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("PREADER"))) << messages[0].toStdString();
}

TEST_F(ScanningStation, RefusalIsShownAndHoldsTheReader)
{
    bus.present(1, "9999");
    bus.present(1, "1001");
    scanUntil([&] { return board().contains(QStringLiteral("Kartınız tanımlı değil")); });
    EXPECT_EQ(board(), QStringLiteral("1 : Kartınız tanımlı değil"));
    EXPECT_TRUE(log().contains(
        QStringLiteral("Okuma >> ReaderId : 1 CardId :9999\nKartınız tanımlı değil")))
        << log().toStdString();
    EXPECT_EQ(window().panelColor(1), Red);
    EXPECT_GT(station().readers()[0].holdVisits, 0);
    // While held, the reader is read but its next card is neither taken nor judged.
    EXPECT_EQ(bus.queue(1), std::vector<std::string> { "1001" });
    EXPECT_EQ(pulseCount(), 0);
    EXPECT_TRUE(rows(QStringLiteral("SELECT 1 FROM PTURNIKEGC")).isEmpty());

    // Once the hold has run out, the waiting card is judged and let in.
    scanUntil([&] { return pulseCount() == 1; });
    EXPECT_EQ(rows(QStringLiteral("SELECT KARTNO FROM PTURNIKEGC")), QStringList { "1001" });
    EXPECT_EQ(window().panelColor(1), Yellow);
}

// The turnstile's relay does not answer (twice: the pulse and its second try): the log says so,
// the panel shows the reader off the bus, and no passage stands for the gate that did not open.
// The guest shows the card again and passes.
TEST_F(ScanningStation, ARelayThatDoesNotAnswerLeavesNoPassageAndTheGuestPassesNextTime)
{
    const QStringList markBefore
        = rows(QStringLiteral("SELECT GIRDI,GSAAT FROM GIRISKART WHERE GIRISKARTID = 57"));
    bus.failRelays(1, 2);
    bus.present(1, "1001");
    scanUntil([&] { return log().contains(QStringLiteral("röle çalışmadı")); });
    EXPECT_TRUE(log().contains(QStringLiteral("ReaderId : 1 Röle : 0 Sonuç : 4")))
        << log().toStdString();
    EXPECT_EQ(window().panelColor(1), SkyBlue);
    EXPECT_TRUE(bus.pulses().empty());
    EXPECT_TRUE(rows(QStringLiteral("SELECT 1 FROM PTURNIKEGC")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT GIRDI,GSAAT FROM GIRISKART WHERE GIRISKARTID = 57")),
        markBefore);

    bus.present(1, "1001");
    scanUntil([&] { return pulseCount() == 1; });
    EXPECT_EQ(rows(QStringLiteral("SELECT ICERIDE FROM PTURNIKEGC")), QStringList { "E" });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ScanningStation, ReaderOffTheBusAndBackAcrossStopAndRestart)
{
    bus.offline(2);
    scanUntil([&] { return window().panelColor(2) == SkyBlue && window().panelColor(1) == Green; });
    EXPECT_FALSE(station().scanFlag());
    EXPECT_TRUE(log().isEmpty()) << "a silent reader is not logged";

    // Started again, the loop walks from the first reader and finds reader 2 back.
    bus.online(2);
    bool firstVisitSeen = false;
    int firstVisit = -1;
    scanUntil([&] {
        if (!firstVisitSeen) {
            firstVisitSeen = true;
            firstVisit = window().radioItemIndex();
        }
        return window().panelColor(2) == Green;
    });
    EXPECT_EQ(firstVisit, 0);
    bus.present(2, "1001");
    scanUntil([&] { return pulseCount() == 1; });
    EXPECT_EQ(bus.pulses()[0].reader, 2);
}

TEST_F(ScanningStation, StartWhileScanningBeginsAgainAtTheFirstReaderWithoutNesting)
{
    bool pressed = false;
    bool stillScanningAfterPress = false;
    int visitAfterPress = -1;
    scanWhile([&] {
        if (!pressed) {
            if (station().currentReader() != 1)
                return true;
            // Reader 1 was just visited and reader 2 is next: "Tarama" again.
            pressed = true;
            click(control("btnTarama"));
            stillScanningAfterPress = station().scanFlag() && station().loopRunning();
            return true;
        }
        visitAfterPress = window().radioItemIndex();
        return false;
    });
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(stillScanningAfterPress) << "the second press returned at once, the loop went on";
    EXPECT_EQ(visitAfterPress, 0);
    EXPECT_TRUE(errors.isEmpty());
}

// A reader controller whose reads fail with an error once `failNextRead` is set.
class FailingBus : public ReaderController {
public:
    ContA100Library library;
    bool failNextRead = false;

    int32_t OpenPort(int32_t port, int32_t baudRate) override
    {
        return library.OpenPort(port, baudRate);
    }
    int32_t Read(int32_t readerId, char* cardBuffer) override
    {
        if (std::exchange(failNextRead, false))
            throw StationError(QStringLiteral("Okuyucu hattı koptu"));
        return library.Read(readerId, cardBuffer);
    }
    int32_t Delete(int32_t readerId) override { return library.Delete(readerId); }
    int32_t Relay(int32_t readerId, int32_t relay) override
    {
        return library.Relay(readerId, relay);
    }
};

TEST_F(StationFixture, ErrorOfAVisitEndsTheLoopInTheStandardErrorBoxAndScanningStartsAgain)
{
    auto failing = std::make_unique<FailingBus>();
    FailingBus& controller = *failing;
    start(std::move(failing));
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (1,'10','G')"));
    click(control("Button1"));

    controller.failNextRead = true;
    click(control("btnTarama"));
    EXPECT_EQ(errors, QStringList { "Okuyucu hattı koptu" });
    EXPECT_FALSE(station().loopRunning());

    bus.present(1, "1001");
    scanUntil([&] { return !bus.pulses().empty(); });
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(StationFixture, ScanningDoesNotStartWithoutReaders)
{
    start();
    click(control("btnTarama"));
    EXPECT_FALSE(station().loopRunning());
    EXPECT_TRUE(log().startsWith(QStringLiteral("Tarama başlamadı"))) << log().toStdString();

    // The port opened on an empty PREADER: still nothing to scan.
    click(control("Button1"));
    click(control("btnTarama"));
    EXPECT_FALSE(station().loopRunning());
    EXPECT_EQ(window().panelColor(1), QColor(128, 128, 128));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StationFixture, ClosingTheWindowWhileScanningEndsTheLoopAndTheProgram)
{
    start();
    exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (1,'10','G'),(2,'10','C')"));
    click(control("Button1"));

    int visits = 0;
    bool clickReturned = false;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (station().loopRunning() && ++visits == 5)
            window().close();
    });
    watcher.start();
    QTimer::singleShot(0, [&] {
        click(control("btnTarama"));
        clickReturned = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        station().stopScanning();
        QCoreApplication::exit(2);
    });
    guard.start(20000);
    const int result = QApplication::exec();
    EXPECT_EQ(result, 0) << "the program's event loop did not end by itself";
    EXPECT_TRUE(clickReturned);
    EXPECT_FALSE(station().loopRunning());
    EXPECT_FALSE(window().isVisible());
}

}

// The whole station (offscreen) on the OSDP reader library with simulated OSDP readers on a
// pseudo-terminal: a known card at the entry reader is judged and ends in an osdp_OUT pulse,
// an unknown one is refused, and an unplugged reader's panel turns sky blue.

#include "osdp_fixture.h"
#include "station_fixture.h"

#include <osdpcodes.h>

namespace {

// The legend's colours of a refused card, a reader that answers and one off the bus.
const QColor Red { 255, 0, 0 };
const QColor Green { 0, 128, 0 };
const QColor SkyBlue { 166, 202, 240 };

// Everything this file needs from the station's composition, kept in one place: the station
// started on the OSDP library copy in `folder`, one entry reader (1) that lets in only cards
// known in GIRISKART and one exit reader (2), the readers loaded ("Button1"), the scanning
// loop, the panel colour, the message board and the passages table.
class StationOnOsdp : public StationFixture {
protected:
    SimulatedReaders readers;
    OsdpLibraryFolder folder;

    void SetUp() override
    {
        readers.addReader(1);
        readers.addReader(2);
        folder.prepare(readers.devicePath());
        start(std::make_unique<ContA100Library>(folder.path()));
        exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC,SQL1,MSG1,KAYITDONSUN1) VALUES "
                            "(1,'10','G','SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = "
                            "XCARDID','Kartınız tanımlı değil',0)"));
        exec(QStringLiteral("INSERT INTO PREADER (RID,DEPKODU,GC) VALUES (2,'10','C')"));
        exec(QStringLiteral(
            "INSERT INTO GIRISKART (GIRISKARTID,KARTNO,PUYENO) VALUES (57,'1001',5)"));
        click(window().findChild<QAbstractButton*>(QStringLiteral("Button1")));
        ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }

    void TearDown() override
    {
        StationFixture::TearDown();
        ContA100Library(folder.path()).OpenPort(99, 9600);
    }

    bool panelIs(int reader, const QColor& color) { return window().panelColor(reader) == color; }
    QStringList passages() { return rows(QStringLiteral("SELECT KARTNO FROM PTURNIKEGC")); }
};

} // namespace

TEST_F(StationOnOsdp, KnownCardPulsesTheTurnstileUnknownIsRefusedUnpluggedIsSkyBlue)
{
    readers.presentNumber(1, 1001, 16);
    scanUntil([&] { return !readers.outputs().empty(); }, 60000);
    ASSERT_EQ(readers.outputs().size(), 1u);
    const SimulatedReaders::Output pulse = readers.outputs()[0];
    EXPECT_EQ(pulse.reader, 1);
    EXPECT_EQ(pulse.output, 0);
    EXPECT_EQ(pulse.control, osdp::OutputPulseOn);
    EXPECT_EQ(pulse.timer, 5) << "PulseMs 500 by default";
    EXPECT_EQ(passages(), QStringList { "1001" });
    EXPECT_TRUE(log().contains(QStringLiteral("Okuma >> ReaderId : 1 CardId :1001")))
        << log().toStdString();

    readers.presentNumber(1, 9999, 16);
    scanUntil([&] { return board().contains(QStringLiteral("Kartınız tanımlı değil")); }, 60000);
    EXPECT_TRUE(panelIs(1, Red));
    EXPECT_EQ(readers.outputs().size(), 1u) << "a refused card opens nothing";
    EXPECT_EQ(passages(), QStringList { "1001" });

    readers.unplug(2);
    scanUntil([&] { return panelIs(2, SkyBlue); }, 60000);
    readers.plug(2);
    scanUntil([&] { return panelIs(2, Green); }, 60000);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

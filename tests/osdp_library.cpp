// The built OSDP library, loaded through the station's own binding, driving simulated OSDP
// readers on a pseudo-terminal: cards, outputs, readers that go silent or answer late,
// corrupted replies, the secure channel and install mode; and osdpcheck on the same line.

#include "osdp_fixture.h"

#include <cardbuffer.h>
#include <conta100library.h>
#include <osdpcodes.h>

#include <QProcess>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using Corruption = SimulatedReaders::Corruption;

// A key other than the default. It is given to simulated readers and written into osdp.ini through
// hexKey.
const osdp::Block ReaderKey { 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA,
    0xCB, 0xDC, 0xED, 0xFE, 0x0F };

// Each test gets its own simulated bus and its own copy of the library. TearDown runs while the
// library still exists, and the members are then destroyed in reverse order, library first and bus
// last.
class OsdpLibrary : public ::testing::Test {
protected:
    SimulatedReaders readers;
    OsdpLibraryFolder folder;
    std::unique_ptr<ContA100Library> library;

    // Puts the bus's device under port 1 in osdp.ini and loads the library from the folder. On a
    // failed OpenPort the library's log goes into the failure message.
    void open(const std::string& keys = {}, const std::string& options = {})
    {
        folder.prepare(readers.devicePath(), keys, options);
        library = std::make_unique<ContA100Library>(folder.path());
        ASSERT_EQ(library->OpenPort(1, 115200), 0) << folder.log().toStdString();
    }

    void TearDown() override
    {
        // Runs only when a test created the library and it loaded, so a test that failed before
        // that does not call into it.
        if (library && library->isLoaded())
            library->OpenPort(99, 9600);
    }

    // The result of one read; the card (or empty text) goes to `card`.
    int32_t read(int reader, std::string* card = nullptr)
    {
        CardBuffer buffer;
        // CardBuffer supplies the memory Read writes the card text into.
        const int32_t result = library->Read(reader, buffer.data);
        if (card)
            *card = buffer.text().toStdString();
        return result;
    }

    // Reads until the reader answers with a card; that card, or "" after the timeout.
    std::string nextCard(int reader)
    {
        std::string card;
        // Only result 0 with some text counts as a card. A 0 with empty text means the reader
        // answered but has no card yet.
        eventually([&] { return read(reader, &card) == 0 && !card.empty(); });
        return card;
    }

    bool readsAs(int reader, int32_t expected)
    {
        // Retries until the read gives that result code, for states the bus thread reaches after a
        // delay, such as a reader going off the bus.
        return eventually([&] { return read(reader) == expected; });
    }

    std::string log() const { return folder.log().toStdString(); }
};

} // namespace

TEST_F(OsdpLibrary, CardsAreReadUntilDeletedAndOutputsArePulsed)
{
    readers.addReader(1);
    readers.addReader(2);
    open({}, "PulseMs=1200\n");

    // Starts from "x" so the check shows the read overwrote the text with an empty one.
    std::string card = "x";
    EXPECT_EQ(read(1, &card), 0);
    EXPECT_EQ(card, "");
    // The default card format is raw, so the 26 bits come back as the same number.
    readers.presentNumber(1, 2441765, 26);
    EXPECT_EQ(nextCard(1), "2441765");
    EXPECT_EQ(read(1, &card), 0);
    EXPECT_EQ(card, "2441765") << "the same card until it is deleted";
    EXPECT_EQ(library->Delete(1), 0);
    EXPECT_EQ(read(1, &card), 0);
    EXPECT_EQ(card, "");

    // Two cards in a row at one reader keep their order; a text read arrives as it is.
    readers.presentNumber(2, 1001, 16);
    readers.presentText(2, "ABC-7");
    EXPECT_EQ(nextCard(2), "1001");
    library->Delete(2);
    EXPECT_EQ(nextCard(2), "ABC-7");
    library->Delete(2);

    // Relay takes the reader address and the output number.
    EXPECT_EQ(library->Relay(1, 0), 0);
    EXPECT_EQ(library->Relay(2, 3), 0);
    ASSERT_TRUE(readers.waitUntil([&] { return readers.outputs().size() == 2; }));
    const auto outputs = readers.outputs();
    EXPECT_EQ(outputs[0].reader, 1);
    EXPECT_EQ(outputs[0].output, 0);
    EXPECT_EQ(outputs[0].control, osdp::OutputPulseOn);
    // The timer counts tenths of a second: 1200 / 100 = 12.
    EXPECT_EQ(outputs[0].timer, 12) << "1200 ms in tenths of a second";
    EXPECT_EQ(outputs[1].reader, 2);
    EXPECT_EQ(outputs[1].output, 3);

    // From the results below, 4 means no reader at that address, and 5 means an argument out of
    // range, such as output 256 or a null buffer.
    EXPECT_EQ(library->Relay(1, 256), 5);
    EXPECT_EQ(read(3), 4) << "no reader at address 3";
    EXPECT_EQ(library->Relay(3, 0), 4);
    EXPECT_EQ(read(127), 4) << "beyond the last address";
    EXPECT_EQ(library->Read(1, nullptr), 5);

    const std::string text = log();
    EXPECT_NE(text.find("reader 1: identification: vendor 0A1B2C, model 1, version 2, serial "
                        "number 00001001, firmware 1.2.3"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("reader 2: capabilities: inputs 1/4, outputs 1/4"), std::string::npos);
    // A reader with no key in osdp.ini is driven in the clear and logs why.
    EXPECT_NE(
        text.find("reader 1: on the bus, in the clear (no key in osdp.ini)"), std::string::npos);
    EXPECT_NE(text.find("reader 3: off the bus"), std::string::npos);
}

TEST_F(OsdpLibrary, PortResultsBeforeAndWhileOpening)
{
    folder.prepare(readers.devicePath());
    library = std::make_unique<ContA100Library>(folder.path());
    // Before any port is opened, Read and Relay both return 1.
    EXPECT_EQ(library->Read(1, CardBuffer().data), 1) << "port not open";
    EXPECT_EQ(library->Relay(1, 0), 1);
    // Port numbers 0 and 256 give 2, an unsupported baud rate such as 1234 gives 3, and a port
    // whose device cannot be opened gives 6 and is logged.
    EXPECT_EQ(library->OpenPort(0, 9600), 2);
    EXPECT_EQ(library->OpenPort(256, 9600), 2);
    EXPECT_EQ(library->OpenPort(1, 1234), 3);
    EXPECT_EQ(library->OpenPort(99, 9600), 6) << "its device does not exist";
    EXPECT_NE(folder.log().indexOf(QStringLiteral("port 99 not opened")), -1);
    // The failed attempt at port 99 does not keep port 1 from opening.
    EXPECT_EQ(library->OpenPort(1, 9600), 0);
    EXPECT_EQ(library->OpenPort(1, 9600), 0) << "opening it again keeps it";
}

TEST_F(OsdpLibrary, SilentOrLateReaderIsOffTheBusUntilItAnswersAgain)
{
    readers.addReader(1);
    readers.addReader(2);
    open();
    ASSERT_EQ(read(1), 0);
    ASSERT_EQ(read(2), 0);

    readers.unplug(1);
    // After unplugging, the panel stops getting answers and, once its retries run out, reports the
    // reader as 4 for reads and relays.
    EXPECT_TRUE(readsAs(1, 4));
    EXPECT_EQ(library->Relay(1, 0), 4);
    EXPECT_EQ(read(2), 0) << "the other reader is still served";
    // The simulator keeps the card while the reader is unplugged and hands it over once it answers
    // again.
    readers.presentNumber(1, 77, 8); // waits at the unplugged reader
    readers.plug(1);
    EXPECT_EQ(nextCard(1), "77");

    // Replies that come after the panel has given up on its last retry count as missed.
    readers.setReplyDelay(2, std::chrono::milliseconds(700));
    EXPECT_TRUE(readsAs(2, 4));
    readers.setReplyDelay(2, std::chrono::milliseconds(0));
    // Once replies arrive in time again, the reader comes back on the bus without a new OpenPort.
    EXPECT_TRUE(readsAs(2, 0));
    const std::string text = log();
    EXPECT_NE(text.find("reader 1: off the bus"), std::string::npos) << text;
    EXPECT_NE(text.find("reader 2: off the bus"), std::string::npos) << text;
}

TEST_F(OsdpLibrary, CorruptedCardReplyIsSentAgainAndDeliveredOnce)
{
    struct Case {
        const char* name;
        Corruption corruption;
    };
    const Case cases[] = {
        { "bad CRC", Corruption::BadCheck },
        { "wrong address", Corruption::WrongAddress },
        { "cut in the middle", Corruption::CutShort },
        { "earlier sequence number", Corruption::OldSequence },
    };
    readers.addReader(1);
    // Reader 1 stays in the clear; reader 2 holds ReaderKey, which osdp.ini also gives it, so each
    // corruption runs through both framings.
    readers.addReader(2, ReaderKey);
    open("2=" + hexKey(ReaderKey) + "\n");
    ASSERT_EQ(read(1), 0);
    ASSERT_EQ(read(2), 0);
    uint64_t number = 5000;
    for (const Case& c : cases) {
        for (int reader : { 1, 2 }) {
            SCOPED_TRACE(std::string(c.name) + (reader == 2 ? ", secure channel" : ", clear"));
            // The repeat count before the corrupted reply, to show it grew because of this case.
            const int repeats = readers.counters(uint8_t(reader)).repeats;
            readers.corruptNextReply(uint8_t(reader), c.corruption, uint8_t(osdp::Reply::RawCard));
            // A fresh number per case, so a card left over from an earlier case cannot pass for
            // this one.
            readers.presentNumber(uint8_t(reader), ++number, 32);
            EXPECT_EQ(nextCard(reader), std::to_string(number));
            library->Delete(reader);
            std::string card = "x";
            EXPECT_EQ(read(reader, &card), 0);
            EXPECT_EQ(card, "") << "the card came once";
            EXPECT_GT(readers.counters(uint8_t(reader)).repeats, repeats)
                << "the panel sent the same frame again and the reader answered it from memory";
        }
    }
    // None of the corrupted replies made the panel run the handshake again.
    EXPECT_EQ(readers.counters(2).sessions, 1) << "the secure channel held throughout";

    // Readers that restarted between two polls have lost their sequence numbers and session:
    // they refuse the next command, and the panel starts them afresh.
    for (int reader : { 1, 2 }) {
        SCOPED_TRACE(reader);
        readers.unplug(uint8_t(reader));
        readers.plug(uint8_t(reader));
        readers.presentNumber(uint8_t(reader), 42, 8);
        EXPECT_EQ(nextCard(reader), "42");
        library->Delete(reader);
    }
    // Only reader 2 has a session to lose, so the restart adds exactly one handshake.
    EXPECT_EQ(readers.counters(2).sessions, 2);
}

// One secure-channel setup. readerSupports and readerRequires go to the simulated reader; keyInIni
// writes ReaderKey for address 4; online, sessions, keyInstalled and logLine are what the case
// expects.
struct SecureCase {
    const char* name;
    std::optional<osdp::Block> readerKey; // nothing: a reader fresh from the factory
    bool readerSupports;
    bool readerRequires;
    bool keyInIni;
    const char* options;
    bool online;
    int sessions;
    bool keyInstalled;
    const char* logLine;
};

TEST_F(OsdpLibrary, SecureChannelKeysRequirementsAndInstallMode)
{
    // In "fresh reader, install mode" the reader holds the default key. The panel opens one
    // session with it to install ReaderKey and a second with ReaderKey, so sessions is 2.
    const SecureCase cases[] = {
        { "configured key", ReaderKey, true, false, true, "", true, 1, false,
            "on the bus, secure channel" },
        { "reader requires it, no key", ReaderKey, true, true, false, "", false, 0, false,
            "refused: it requires the secure channel" },
        { "fresh reader, install mode", std::nullopt, true, false, true, "InstallMode=1\n", true, 2,
            true, "its key from osdp.ini was installed" },
        { "fresh reader, no install mode", std::nullopt, true, false, true, "", false, 0, false,
            "refused: the secure channel did not open: the reader holds another key" },
        { "no secure channel, required", std::nullopt, false, false, false, "RequireSecure=1\n",
            false, 0, false, "refused: it does not support the secure channel" },
        { "no secure channel, allowed", std::nullopt, false, false, false, "", true, 0, false,
            "on the bus, in the clear (no secure channel on this reader)" },
        { "no secure channel, key in osdp.ini", std::nullopt, false, false, true, "", false, 0,
            false,
            "refused: the secure channel did not open (its capabilities say it has no secure" },
        { "no key, required", std::nullopt, true, false, false, "RequireSecure=1\n", false, 0,
            false, "refused: it has no key in osdp.ini and RequireSecure=1" },
        { "no key, install mode", std::nullopt, true, false, false, "InstallMode=1\n", true, 1,
            false, "on the bus, secure channel with the default key (install mode)" },
    };
    for (const SecureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A bus, folder and library of their own per case, so no key, session or open port carries
        // over to the next case.
        SimulatedReaders bus;
        bus.addReader(4, c.readerKey);
        bus.setSecureSupported(4, c.readerSupports);
        bus.setRequireSecure(4, c.readerRequires);
        OsdpLibraryFolder caseFolder;
        caseFolder.prepare(
            bus.devicePath(), c.keyInIni ? "4=" + hexKey(ReaderKey) + "\n" : "", c.options);
        ContA100Library caseLibrary(caseFolder.path());
        ASSERT_EQ(caseLibrary.OpenPort(1, 115200), 0);
        CardBuffer buffer;
        // The first read puts the reader on the panel's list and waits for its first answer.
        EXPECT_EQ(caseLibrary.Read(4, buffer.data), c.online ? 0 : 4);
        const auto logged = [&] { return caseFolder.log().contains(QLatin1String(c.logLine)); };
        EXPECT_TRUE(eventually(logged)) << caseFolder.log().toStdString();
        if (c.online) {
            bus.presentNumber(4, 321, 12);
            EXPECT_TRUE(eventually(
                [&] { return caseLibrary.Read(4, buffer.data) == 0 && buffer.text() == "321"; }));
            EXPECT_EQ(caseLibrary.Relay(4, 1), 0);
            EXPECT_TRUE(bus.waitUntil([&] { return bus.outputs().size() == 1; }));
        } else {
            EXPECT_EQ(caseLibrary.Relay(4, 1), 4);
        }
        const SimulatedReaders::Counters counters = bus.counters(4);
        EXPECT_EQ(counters.sessions, c.sessions);
        // Secured commands appear exactly when at least one session opened.
        EXPECT_EQ(counters.securedCommands > 0, c.sessions > 0);
        EXPECT_EQ(counters.installedKey, c.keyInstalled ? std::optional(ReaderKey) : std::nullopt);
        // Stops the library's bus thread before caseLibrary and then bus are destroyed at the end
        // of the iteration.
        caseLibrary.OpenPort(99, 9600);
    }
}

TEST_F(OsdpLibrary, OsdpcheckListsTheReadersThatAnswer)
{
    readers.addReader(1);
    readers.addReader(3);
    // Reader 3 claims no secure channel, LED or buzzer, so both capability listings below appear
    // in one run.
    readers.setSecureSupported(3, false);
    readers.setLedSupported(3, false);
    readers.setBuzzerSupported(3, false);
    QProcess check;
    check.start(QStringLiteral(OSDPCHECK_EXECUTABLE),
        { QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--readers"),
            QStringLiteral("0-4"), QString::fromStdString(readers.devicePath()) });
    // A run of osdpcheck reports its result in its exit code: 0 here, when readers answered.
    ASSERT_TRUE(check.waitForFinished(30000));
    const QString output = QString::fromUtf8(check.readAllStandardOutput());
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("reader 1: vendor 0A1B2C, model 1, version 2, "
                                               "serial number 00001001, firmware 1.2.3\n")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("reader 3: vendor 0A1B2C")));
    EXPECT_TRUE(output.contains(
        QStringLiteral("  LED: supported\n  buzzer: supported\n  secure channel: supported\n")));
    EXPECT_TRUE(output.contains(QStringLiteral(
        "  LED: not supported\n  buzzer: not supported\n  secure channel: not supported\n")));
    // The summary comes last and counts only the two readers that exist among addresses 0 to 4.
    EXPECT_TRUE(output.endsWith(QStringLiteral("2 readers answered on %1 at 115200 baud\n")
                                    .arg(QString::fromStdString(readers.devicePath()))));

    // --grant: the reader's LED and beep, as with a pass, and no output pulse.
    QProcess grant;
    grant.start(QStringLiteral(OSDPCHECK_EXECUTABLE),
        { QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--grant"),
            QStringLiteral("1"), QString::fromStdString(readers.devicePath()) });
    ASSERT_TRUE(grant.waitForFinished(30000));
    const QString granted = QString::fromUtf8(grant.readAllStandardOutput());
    EXPECT_EQ(grant.exitCode(), 0) << granted.toStdString();
    EXPECT_TRUE(granted.contains(QStringLiteral(
        "  grant: LED 0 green for 500 ms, acknowledged\n  grant: one beep, acknowledged\n")))
        << granted.toStdString();
    EXPECT_FALSE(granted.contains(QStringLiteral("reader 3"))) << "only the reader asked for";
    const auto indications = readers.indications();
    // The grant sends the LED command and then the buzzer command to reader 1, and no output
    // command.
    ASSERT_EQ(indications.size(), 2u);
    EXPECT_EQ(indications[0].code, uint8_t(osdp::Command::Led));
    EXPECT_EQ(indications[1].code, uint8_t(osdp::Command::Buzzer));
    EXPECT_TRUE(readers.outputs().empty());
    QProcess nothing;
    nothing.start(QStringLiteral(OSDPCHECK_EXECUTABLE),
        { QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--grant"),
            QStringLiteral("3"), QString::fromStdString(readers.devicePath()) });
    ASSERT_TRUE(nothing.waitForFinished(30000));
    // A grant at a reader without LED or buzzer exits with 1.
    EXPECT_EQ(nothing.exitCode(), 1) << "a reader without an LED or a buzzer shows no grant";

    QProcess none;
    none.start(QStringLiteral(OSDPCHECK_EXECUTABLE),
        { QStringLiteral("--readers"), QStringLiteral("5-6"),
            QString::fromStdString(readers.devicePath()) });
    ASSERT_TRUE(none.waitForFinished(30000));
    // No reader at addresses 5 and 6 also gives 1.
    EXPECT_EQ(none.exitCode(), 1);
    QProcess wrong;
    wrong.start(QStringLiteral(OSDPCHECK_EXECUTABLE),
        { QStringLiteral("--baud"), QStringLiteral("1200"), QStringLiteral("/dev/null") });
    ASSERT_TRUE(wrong.waitForFinished(30000));
    // Port /dev/null at 1200 baud gives 2, a result apart from "no reader answered".
    EXPECT_EQ(wrong.exitCode(), 2);
}

// A man in the middle that breaks one MAC makes the panel start the secure channel again; if
// it then rewrites the capabilities to say "no secure channel", a reader with a key must still
// never give a card in the clear: either the channel opens anyway, or the reader is refused.
TEST_F(OsdpLibrary, ReaderWithKeyIsNeverDowngradedToTheClear)
{
    struct Case {
        const char* name;
        bool handshakeBlocked; // the man in the middle also answers osdp_CHLNG with a NAK
        bool online;
        const char* logLine;
    };
    const Case cases[] = {
        { "capabilities rewritten", false, true, "on the bus, secure channel" },
        { "capabilities rewritten and handshake blocked", true, false,
            "refused: the secure channel did not open" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedReaders bus;
        bus.addReader(4, ReaderKey);
        OsdpLibraryFolder caseFolder;
        caseFolder.prepare(bus.devicePath(), "4=" + hexKey(ReaderKey) + "\n");
        ContA100Library caseLibrary(caseFolder.path());
        ASSERT_EQ(caseLibrary.OpenPort(1, 115200), 0);
        CardBuffer buffer;
        ASSERT_EQ(caseLibrary.Read(4, buffer.data), 0);
        // The first read already ran the handshake once with ReaderKey.
        ASSERT_EQ(bus.counters(4).sessions, 1);

        std::atomic<bool> macBroken { false };
        // Called with each reply frame before the panel sees it. macBroken's exchange lets only
        // the first MAC'd reply be spoiled, and every later reply is left for the other rules.
        bus.rewriteReplies([&](uint8_t, osdp::Bytes frame) {
            osdp::Packet reply = osdp::decode(frame).packet;
            if (reply.hasMac() && !macBroken.exchange(true)) {
                reply.mac[0] ^= 0xFF;
                return osdp::encode(reply);
            }
            if (reply.code == uint8_t(osdp::Reply::Capabilities)) {
                // Capability data comes in three-byte entries, and `i + 2 < size` skips a cut last
                // entry. For the communication security entry, the middle byte is set to 0.
                for (size_t i = 0; i + 2 < reply.data.size(); i += 3)
                    if (reply.data[i] == uint8_t(osdp::Capability::CommunicationSecurity))
                        reply.data[i + 1] = 0;
                return osdp::encode(reply);
            }
            if (c.handshakeBlocked && reply.code == uint8_t(osdp::Reply::ClientCryptogram)) {
                osdp::Packet nak = reply;
                // The NAK goes out without a security block and carries the security block reason,
                // in place of the reader's cryptogram.
                nak.hasSecurityBlock = false;
                nak.code = uint8_t(osdp::Reply::Nak);
                nak.data = { uint8_t(osdp::NakReason::SecurityBlock) };
                return osdp::encode(nak);
            }
            return frame;
        });
        // The break must have happened before the card is presented, or the card could come
        // through the first session.
        ASSERT_TRUE(eventually([&] { return macBroken.load(); }));
        bus.presentNumber(4, 321, 12);
        // A shorter wait when the card is not expected, so the refused case takes no longer than
        // needed.
        const bool cardRead = eventually(
            [&] { return caseLibrary.Read(4, buffer.data) == 0 && buffer.text() == "321"; },
            c.online ? 15000 : 3000);
        EXPECT_EQ(cardRead, c.online);
        // In both cases the reader never handed over a card in the clear.
        EXPECT_EQ(bus.counters(4).clearCards, 0) << caseFolder.log().toStdString();
        const auto logged = [&] { return caseFolder.log().contains(QLatin1String(c.logLine)); };
        EXPECT_TRUE(eventually(logged)) << caseFolder.log().toStdString();
        if (!c.online) {
            EXPECT_EQ(caseLibrary.Read(4, buffer.data), 4);
            EXPECT_EQ(caseLibrary.Relay(4, 0), 4);
        }
        EXPECT_FALSE(caseFolder.log().contains(QLatin1String("on the bus, in the clear")));
        // The rewrite lambda refers to macBroken and c, which go away at the end of the iteration.
        // It is removed before the bus outlives them.
        bus.rewriteReplies({});
        caseLibrary.OpenPort(99, 9600);
    }
}

TEST_F(OsdpLibrary, OutputPulseIsFollowedByTheGrantsLedAndBeep)
{
    constexpr uint8_t Led = uint8_t(osdp::Command::Led);
    constexpr uint8_t Buzzer = uint8_t(osdp::Command::Buzzer);
    struct Case {
        const char* name;
        const char* options;
        bool hasLed;
        bool hasBuzzer;
        bool key;
        std::vector<uint8_t> expected;
        // Most cases pulse once; "two pulses at once" sets 2.
        int pulses = 1;
    };
    const Case cases[] = {
        { "defaults", "", true, true, false, { Led, Buzzer } },
        { "secure channel", "", true, true, true, { Led, Buzzer } },
        { "GrantLed=0", "GrantLed=0\n", true, true, false, { Buzzer } },
        { "GrantBeep=0", "GrantBeep=0\n", true, true, false, { Led } },
        { "both off", "GrantLed=0\nGrantBeep=0\n", true, true, false, {} },
        { "reader without an LED", "", false, true, false, { Buzzer } },
        { "reader without an LED or a buzzer", "", false, false, false, {} },
        // The second pulse's grant replaces what is left of the first one's.
        { "two pulses at once", "", true, true, false, { Led, Buzzer }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedReaders bus;
        // Only reader 1 is changed per case; reader 2 stays plain, so its polls run alongside.
        bus.addReader(1, c.key ? std::optional(ReaderKey) : std::nullopt);
        bus.addReader(2);
        bus.setLedSupported(1, c.hasLed);
        bus.setBuzzerSupported(1, c.hasBuzzer);
        OsdpLibraryFolder caseFolder;
        caseFolder.prepare(bus.devicePath(), c.key ? "1=" + hexKey(ReaderKey) + "\n" : "",
            std::string("PulseMs=1200\n") + c.options);
        ContA100Library caseLibrary(caseFolder.path());
        ASSERT_EQ(caseLibrary.OpenPort(1, 115200), 0);
        CardBuffer buffer;
        ASSERT_EQ(caseLibrary.Read(1, buffer.data), 0);
        ASSERT_EQ(caseLibrary.Read(2, buffer.data), 0);

        for (int pulse = 0; pulse < c.pulses; ++pulse)
            ASSERT_EQ(caseLibrary.Relay(1, 2), 0);
        ASSERT_TRUE(bus.waitUntil([&] { return int(bus.outputs().size()) == c.pulses; }));
        // The grant's commands go before the reader's next polls: two more polls and
        // everything that was to come has come.
        const int polls = bus.counters(1).polls;
        ASSERT_TRUE(bus.waitUntil([&] { return bus.counters(1).polls >= polls + 2; }));
        const SimulatedReaders::Output first = bus.outputs().front();
        const SimulatedReaders::Output last = bus.outputs().back();
        const auto indications = bus.indications();
        std::vector<uint8_t> codes;
        for (const SimulatedReaders::Indication& indication : indications) {
            EXPECT_EQ(indication.reader, 1);
            // The order field comes from the simulator, so every LED or buzzer command must come
            // after the first output pulse.
            EXPECT_GT(indication.order, first.order) << "never before the output";
            // A machine too slow to queue both pulses before the first one went may show the
            // first grant in full before the second.
            if (indication.order < last.order)
                continue;
            codes.push_back(indication.code);
            if (indication.code == Led) {
                ASSERT_EQ(indication.data.size(), 14u);
                EXPECT_EQ(indication.data[1], 0) << "LED number 0";
                EXPECT_EQ(indication.data[2], 2) << "a temporary state with its timer";
                EXPECT_EQ(indication.data[4], 0) << "steady, never off";
                EXPECT_EQ(indication.data[5], 2) << "green";
                // The timer is little-endian across bytes 7 and 8, in tenths of a second: 12 is
                // 1200 ms, matching PulseMs.
                EXPECT_EQ(indication.data[7] | indication.data[8] << 8, 12) << "1200 ms";
                EXPECT_EQ(indication.data[9], 0) << "the permanent state is left as it is";
            } else {
                ASSERT_EQ(indication.data.size(), 5u);
                EXPECT_EQ(indication.data[4], 1) << "one beep";
            }
        }
        EXPECT_EQ(codes, c.expected);
        // No NAK: the reader accepted every grant command as sent.
        EXPECT_EQ(bus.counters(1).naks, 0);
        EXPECT_EQ(bus.counters(1).securedCommands > 0, c.key);
        caseLibrary.OpenPort(99, 9600);
    }
}

// A USB adapter pulled out and plugged in again: the device behind the stable link is gone,
// then back as another pseudo-terminal.
TEST_F(OsdpLibrary, AdapterThatVanishesIsOpenedAgainAtTheSamePath)
{
    QTemporaryDir links;
    const std::string link = links.filePath(QStringLiteral("adapter")).toStdString();
    // On the heap so the bus can be destroyed in the middle of the test, as a pulled adapter would
    // vanish.
    auto before = std::make_unique<SimulatedReaders>();
    before->addReader(1);
    before->addReader(2);
    ASSERT_EQ(::symlink(before->devicePath().c_str(), link.c_str()), 0);
    folder.prepare(link);
    library = std::make_unique<ContA100Library>(folder.path());
    ASSERT_EQ(library->OpenPort(1, 115200), 0);
    ASSERT_EQ(read(1), 0);
    ASSERT_EQ(read(2), 0);

    ::unlink(link.c_str());
    before.reset();
    EXPECT_TRUE(readsAs(1, 4));
    EXPECT_TRUE(readsAs(2, 4));
    EXPECT_EQ(library->Relay(2, 0), 4);
    EXPECT_TRUE(eventually([&] {
        return log().find("port 1 (" + link + ") lost") != std::string::npos;
    })) << log();
    // Gives the library time for one or two reopen attempts that fail before the device comes
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a failed attempt or two

    SimulatedReaders after;
    after.addReader(1);
    after.addReader(2);
    // The same path now leads to another pseudo-terminal, which the library must find on its own;
    // no OpenPort is called again.
    ASSERT_EQ(::symlink(after.devicePath().c_str(), link.c_str()), 0);
    EXPECT_TRUE(readsAs(1, 0));
    EXPECT_TRUE(readsAs(2, 0));
    after.presentNumber(2, 4321, 16);
    EXPECT_EQ(nextCard(2), "4321");
    library->Delete(2);
    EXPECT_EQ(library->Relay(2, 0), 0);
    EXPECT_TRUE(after.waitUntil([&] { return after.outputs().size() == 1; }));

    const std::string text = log();
    EXPECT_NE(text.find("reader 1: off the bus (port lost)"), std::string::npos) << text;
    EXPECT_NE(text.find("reader 2: off the bus (port lost)"), std::string::npos) << text;
    EXPECT_NE(text.find("port 1 (" + link + ") open again at 115200 baud"), std::string::npos);
    // The search starts where "open again" was logged, so reader 2 must come back on the bus after
    // the port reopened, not before.
    EXPECT_NE(text.find("reader 2: on the bus", text.find("open again")), std::string::npos)
        << text;
}

// The OSDP frame layer against frames written out byte by byte: checks, encoding and decoding,
// corrupted and cut frames, the secure channel with known keys and random numbers, card
// numbers and the settings file. No Qt here: this file also runs under Wine for the Windows
// build (scripts/osdp-windows).

#include "cardformat.h"
#include "frameassembler.h"
#include "framecheck.h"
#include "librarysettings.h"
#include "osdpcodes.h"
#include "packet.h"
#include "securechannel.h"

#include <gtest/gtest.h>

#include <string>

using namespace osdp;

namespace {

// Copies the characters of a C string into Bytes without its terminating zero, so the CRC of
// "123456789" is taken over exactly nine bytes.
Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// Builds a Packet from its header fields; the cases below build their expected frames from it, and
// `checksumPoll` switches `useCrc` off afterwards for the one frame with a checksum.
Packet packet(uint8_t address, bool reply, uint8_t sequence, uint8_t code, Bytes data = {})
{
    Packet p;
    p.address = address;
    p.reply = reply;
    p.sequence = sequence;
    p.code = code;
    p.data = std::move(data);
    return p;
}

// A frame with its length field and CRC set right for its bytes: for corrupted frames whose
// fault is elsewhere.
Bytes withGoodCrc(Bytes frame)
{
    // Drops the last two bytes, takes the CRC over everything before them and appends it low byte
    // first. The frame must hold at least two bytes. The length byte is left as the caller wrote
    // it, so a case can still fail on its length while its CRC is right.
    frame.resize(frame.size() - 2);
    const uint16_t crc = crc16(frame);
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

// The poll to address 1 with sequence 1, as the first case of the encoding test asserts. The tests
// below treat byte 2 as the length, byte 5 as the command code and the last two bytes as the CRC.
const Bytes Poll { 0x53, 0x01, 0x08, 0x00, 0x05, 0x60, 0x8B, 0x33 };

} // namespace

TEST(OsdpChecks, CrcAndChecksumOfKnownInputs)
{
    // An empty input gives back 0x1D0F, so that is where the CRC starts before any byte is added.
    EXPECT_EQ(crc16(text("123456789")), 0xE5CC);
    EXPECT_EQ(crc16({}), 0x1D0F);
    const Bytes poll { 0x53, 0x02, 0x07, 0x00, 0x01, 0x60 };
    // The six bytes sum to 0xBD; 0x100 - 0xBD = 0x43, so the bytes plus their checksum add up to
    // zero modulo 256.
    EXPECT_EQ(checksum(poll), 0x43);
}

struct FrameCase {
    const char* name;
    Packet packet;
    Bytes bytes;
};

TEST(OsdpFrames, EncodeAndDecodeFramesWrittenOutByHand)
{
    // The same poll framed with a one-byte checksum instead of a CRC is one byte shorter and
    // carries 0x01 in the control byte where the CRC poll carries 0x05. Across the cases the
    // control byte's low two bits follow the sequence number (0x05, 0x06, 0x07), and replies set
    // the address's top bit (0x81).
    Packet checksumPoll = packet(2, false, 1, 0x60);
    checksumPoll.useCrc = false;
    const FrameCase cases[] = {
        { "poll, sequence 1", packet(1, false, 1, 0x60), Poll },
        { "ack", packet(1, true, 1, 0x40), { 0x53, 0x81, 0x08, 0x00, 0x05, 0x40, 0x39, 0x35 } },
        { "26-bit card read",
            packet(1, true, 2, 0x50, { 0x00, 0x00, 0x1A, 0x00, 0x12, 0x34, 0x56, 0x40 }),
            { 0x53, 0x81, 0x10, 0x00, 0x06, 0x50, 0x00, 0x00, 0x1A, 0x00, 0x12, 0x34, 0x56, 0x40,
                0x1B, 0x2D } },
        { "output 0 pulsed 500 ms", packet(1, false, 3, 0x68, { 0x00, 0x05, 0x05, 0x00 }),
            { 0x53, 0x01, 0x0C, 0x00, 0x07, 0x68, 0x00, 0x05, 0x05, 0x00, 0x9B, 0xEE } },
        { "nak, sequence number", packet(1, true, 3, 0x41, { 0x04 }),
            { 0x53, 0x81, 0x09, 0x00, 0x07, 0x41, 0x04, 0x72, 0xE8 } },
        { "poll with a checksum", checksumPoll, { 0x53, 0x02, 0x07, 0x00, 0x01, 0x60, 0x43 } },
    };
    // Each case goes both ways: encode must give exactly the written bytes, and decode must take
    // back every byte of the frame and every field of the packet.
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.packet), c.bytes);
        const Decoded decoded = decode(c.bytes);
        ASSERT_EQ(decoded.status, DecodeStatus::Ok);
        EXPECT_EQ(decoded.length, c.bytes.size());
        EXPECT_EQ(decoded.packet.address, c.packet.address);
        EXPECT_EQ(decoded.packet.reply, c.packet.reply);
        EXPECT_EQ(decoded.packet.sequence, c.packet.sequence);
        EXPECT_EQ(decoded.packet.useCrc, c.packet.useCrc);
        EXPECT_EQ(decoded.packet.code, c.packet.code);
        EXPECT_EQ(decoded.packet.data, c.packet.data);
    }
}

struct CorruptCase {
    const char* name;
    Bytes bytes;
    DecodeStatus status;
};

TEST(OsdpFrames, CorruptedAndCutFramesAreRejected)
{
    Bytes badCrc = Poll;
    // Flips the low CRC byte, so the frame's bytes no longer match their CRC.
    badCrc[6] ^= 0x01;
    Bytes flippedData = Poll;
    // Changes the command code from poll to another code while the CRC stays that of the poll.
    flippedData[5] = 0x61;
    Bytes longer = Poll; // says 9 bytes: the CRC is read from the wrong place
    longer[2] = 0x09;
    longer.push_back(0x00);
    // Header, code and CRC already take 5 + 1 + 2 = 8 bytes, and the control byte still asks for a
    // CRC, so a length of 7 cannot be right.
    Bytes shorter = Poll; // 7 bytes cannot hold a frame with a CRC
    shorter[2] = 0x07;
    const CorruptCase cases[] = {
        { "CRC changed", badCrc, DecodeStatus::BadCheck },
        { "a data byte changed", flippedData, DecodeStatus::BadCheck },
        { "length one too long", longer, DecodeStatus::BadCheck },
        { "length one too short", shorter, DecodeStatus::BadLength },
        { "length below any frame", { 0x53, 0x01, 0x04, 0x00, 0x05, 0x60, 0x00, 0x00 },
            DecodeStatus::BadLength },
        { "length beyond the largest frame", { 0x53, 0x01, 0xFF, 0xFF, 0x05 },
            DecodeStatus::BadLength },
        { "security block longer than the frame",
            withGoodCrc({ 0x53, 0x01, 0x0A, 0x00, 0x0D, 0x09, 0x15, 0x60, 0x00, 0x00 }),
            DecodeStatus::BadLength },
        { "MAC announced but missing",
            withGoodCrc({ 0x53, 0x01, 0x0A, 0x00, 0x0D, 0x02, 0x15, 0x60, 0x00, 0x00 }),
            DecodeStatus::BadLength },
        { "cut after the header", Bytes(Poll.begin(), Poll.begin() + 5), DecodeStatus::Incomplete },
        { "cut before the CRC", Bytes(Poll.begin(), Poll.end() - 1), DecodeStatus::Incomplete },
        { "no start of message", { 0x00, 0x53, 0x01 }, DecodeStatus::NotAFrame },
    };
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.bytes);
        EXPECT_EQ(decoded.status, c.status);
        // A rejected frame reports a length of 1, so a caller drops just the start byte and looks
        // for the next one inside what followed. An incomplete frame instead tells the caller to
        // wait for more bytes.
        if (c.status != DecodeStatus::Incomplete) {
            EXPECT_EQ(decoded.length, 1u) << "only the start byte is skipped";
        }
    }
}

TEST(OsdpFrames, AssemblerFindsFramesInNoiseAndAfterARejectedOne)
{
    const Bytes ack { 0x53, 0x81, 0x08, 0x00, 0x05, 0x40, 0x39, 0x35 };
    Bytes badCrc = Poll;
    badCrc[7] ^= 0xFF;
    // Three noise bytes, a poll whose CRC is broken, a good poll, a stray start byte and then an
    // ack.
    Bytes stream { 0xFF, 0x00, 0x12 };
    stream.insert(stream.end(), badCrc.begin(), badCrc.end());
    stream.insert(stream.end(), Poll.begin(), Poll.end());
    // The assembler must reject the header that starts at this stray 0x53 rather than wait on its
    // length. Otherwise the ack after it would never come out.
    stream.push_back(0x53); // a false start right before a real frame
    stream.insert(stream.end(), ack.begin(), ack.end());

    FrameAssembler assembler;
    std::vector<DecodeStatus> seen;
    std::vector<uint8_t> codes;
    // One byte at a time, as a slow line delivers them.
    for (uint8_t byte : stream) {
        assembler.push(std::span<const uint8_t>(&byte, 1));
        // Drains every result the bytes so far allow, stopping only at Incomplete, because one
        // byte can complete a frame and also expose the rejection of an earlier false start.
        for (Decoded d = assembler.next(); d.status != DecodeStatus::Incomplete;
             d = assembler.next()) {
            seen.push_back(d.status);
            if (d.status == DecodeStatus::Ok)
                codes.push_back(d.packet.code);
        }
    }
    EXPECT_EQ(codes, (std::vector<uint8_t> { 0x60, 0x40 }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), DecodeStatus::Ok), 2);
    // Only "at least one" is checked, since resynchronising inside the broken poll may reject more
    // than one start.
    EXPECT_GE(std::count(seen.begin(), seen.end(), DecodeStatus::BadCheck), 1);
    // After the last frame nothing is left over in the buffer.
    EXPECT_EQ(assembler.buffered(), 0u);
}

namespace {

// Known keys and random numbers: the default base key, RND.A = A0..A7, RND.B = B0..B7.
const Nonce PanelRandom { 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7 };
const Nonce ReaderRandom { 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7 };
const Block EncryptionKey { 0xAA, 0x6B, 0x7A, 0xBE, 0x6F, 0x33, 0x4D, 0xB9, 0x7D, 0xFA, 0xDD, 0x34,
    0x89, 0xE3, 0xC7, 0x6A };
const Block Mac1Key { 0xDE, 0xFF, 0x1E, 0xB0, 0x5C, 0xC9, 0x40, 0xF1, 0xB9, 0x07, 0xBD, 0x07, 0x83,
    0x25, 0x9E, 0x12 };
const Block Mac2Key { 0x4E, 0x39, 0x35, 0x7F, 0xBF, 0x0F, 0xCA, 0x81, 0x76, 0xD9, 0xE5, 0x71, 0x56,
    0x3A, 0x56, 0xA2 };
const Block ClientCryptogram { 0xE0, 0xBB, 0xEF, 0x5E, 0x8F, 0x7B, 0x56, 0x2A, 0xF7, 0xC0, 0xFE,
    0x04, 0x39, 0xDA, 0xF9, 0x51 };
const Block ServerCryptogram { 0x50, 0x09, 0xA1, 0xBC, 0xD7, 0x2E, 0xB6, 0xFD, 0xBF, 0x6E, 0xA0,
    0x96, 0x38, 0x67, 0x50, 0xCB };
const Block InitialRmac { 0x50, 0x08, 0x2A, 0x57, 0xF1, 0x1A, 0xBA, 0x6D, 0xDC, 0x35, 0x49, 0xFC,
    0x9D, 0x91, 0x1C, 0xBF };
// The first command of the session: osdp_POLL (MAC only) or osdp_OUT (encrypted).
const Bytes SecurePoll { 0x53, 0x01, 0x0E, 0x00, 0x0D, 0x02, 0x15, 0x60, 0x1D, 0x6D, 0x5C, 0x67,
    0x0E, 0x7D };
const Bytes SecureOutput { 0x53, 0x01, 0x1E, 0x00, 0x0E, 0x02, 0x17, 0x68, 0x86, 0xB1, 0x72, 0x20,
    0x07, 0x57, 0x0C, 0xBD, 0xD8, 0x43, 0x58, 0x36, 0xEA, 0x59, 0x0F, 0x32, 0x17, 0xCE, 0x9B, 0x1C,
    0x7F, 0x53 };

// A panel and a reader that went through the handshake with the known values.
struct Session {
    // The secure frames below carry 0x08 more in the control byte (0x0D, 0x0E) than the clear ones
    // of the same sequence. Bytes 5 and 6 then hold the security block, and a poll's 14 bytes
    // leave room for a four-byte MAC after the code.
    SecureChannel panel { SecureChannel::Side::ControlPanel };
    SecureChannel reader { SecureChannel::Side::Reader };

    Session()
    {
        // The handshake only works in this order: the panel starts with the base key and its
        // random number, the reader answers the challenge, and the panel checks the reader's
        // cryptogram. The reader then checks the server cryptogram and gives the initial RMAC,
        // which the panel must accept before the session is open.
        panel.begin(SecureChannel::defaultKey(), PanelRandom);
        const Block cryptogram
            = reader.answerChallenge(SecureChannel::defaultKey(), PanelRandom, ReaderRandom);
        EXPECT_TRUE(panel.acceptClientCryptogram(ReaderRandom, cryptogram));
        const auto rmac = reader.acceptServerCryptogram(panel.serverCryptogram());
        EXPECT_TRUE(rmac.has_value());
        EXPECT_TRUE(rmac && panel.acceptInitialRmac(*rmac));
    }
};

// Opens `frame` on `side`; the decoded packet's data when it passes.
std::optional<Bytes> openOn(SecureChannel& side, const Bytes& frame)
{
    // A frame that fails decoding or the channel's check both give nullopt. A frame that passes
    // with no data gives an empty Bytes, so a passing poll and a failing frame stay apart.
    const Decoded decoded = decode(frame);
    if (decoded.status != DecodeStatus::Ok)
        return std::nullopt;
    Packet plain;
    if (!side.open(decoded.packet, decoded.signedBytes, plain))
        return std::nullopt;
    return plain.data;
}

} // namespace

TEST(OsdpSecureChannel, HandshakeValuesFromKnownKeys)
{
    EXPECT_EQ(SecureChannel::defaultKey(),
        (Block { 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
            0x3E, 0x3F }));
    // The session keys come from the base key and the panel's random number alone; the reader's
    // number does not enter them.
    const SessionKeys keys = SecureChannel::deriveKeys(SecureChannel::defaultKey(), PanelRandom);
    EXPECT_EQ(keys.encryption, EncryptionKey);
    EXPECT_EQ(keys.mac1, Mac1Key);
    EXPECT_EQ(keys.mac2, Mac2Key);
    // The same function gives both cryptograms, with the two random numbers swapped: panel's first
    // for the reader's cryptogram, reader's first for the server's.
    EXPECT_EQ(
        SecureChannel::cryptogram(EncryptionKey, PanelRandom, ReaderRandom), ClientCryptogram);
    EXPECT_EQ(
        SecureChannel::cryptogram(EncryptionKey, ReaderRandom, PanelRandom), ServerCryptogram);
    EXPECT_EQ(SecureChannel::initialRmac(keys, ServerCryptogram), InitialRmac);

    SecureChannel panel(SecureChannel::Side::ControlPanel);
    panel.begin(SecureChannel::defaultKey(), PanelRandom);
    EXPECT_TRUE(panel.acceptClientCryptogram(ReaderRandom, ClientCryptogram));
    EXPECT_EQ(panel.serverCryptogram(), ServerCryptogram);
    // Accepting the reader's cryptogram is not enough: the panel counts as open only after the
    // initial RMAC has been accepted.
    EXPECT_FALSE(panel.isOpen());
    EXPECT_TRUE(panel.acceptInitialRmac(InitialRmac));
    EXPECT_TRUE(panel.isOpen());
}

TEST(OsdpSecureChannel, AnotherKeyOrAForgedRmacDoesNotOpenTheSession)
{
    Block otherKey = SecureChannel::defaultKey();
    // One bit of the last key byte differs, and that alone makes the reader's cryptogram fail the
    // panel's check.
    otherKey[15] ^= 0x01;
    SecureChannel panel(SecureChannel::Side::ControlPanel);
    panel.begin(otherKey, PanelRandom);
    EXPECT_FALSE(panel.acceptClientCryptogram(ReaderRandom, ClientCryptogram));

    panel.begin(SecureChannel::defaultKey(), PanelRandom);
    ASSERT_TRUE(panel.acceptClientCryptogram(ReaderRandom, ClientCryptogram));
    Block forged = InitialRmac;
    forged[0] ^= 0x80;
    EXPECT_FALSE(panel.acceptInitialRmac(forged));
    EXPECT_FALSE(panel.isOpen());

    SecureChannel reader(SecureChannel::Side::Reader);
    reader.answerChallenge(SecureChannel::defaultKey(), PanelRandom, ReaderRandom);
    Block wrongCryptogram = ServerCryptogram;
    wrongCryptogram[7] ^= 0x01;
    // acceptServerCryptogram yields an optional RMAC, empty when the cryptogram does not match.
    EXPECT_FALSE(reader.acceptServerCryptogram(wrongCryptogram));
}

TEST(OsdpSecureChannel, FirstCommandsOfASessionByteForByte)
{
    {
        // A fresh Session per frame, so each of these two frames is the first MAC of its chain,
        // whatever its sequence number.
        Session session;
        EXPECT_EQ(session.panel.seal(packet(1, false, 1, 0x60)), SecurePoll);
        EXPECT_EQ(openOn(session.reader, SecurePoll), Bytes {});
    }
    {
        Session session;
        EXPECT_EQ(session.panel.seal(packet(1, false, 2, 0x68, { 0x00, 0x05, 0x05, 0x00 })),
            SecureOutput);
        EXPECT_EQ(openOn(session.reader, SecureOutput), (Bytes { 0x00, 0x05, 0x05, 0x00 }));
    }
}

TEST(OsdpSecureChannel, MacChainsBothWaysAndRejectsTamperedOrReplayedFrames)
{
    Session session;
    const Bytes card { 0x00, 0x00, 0x1A, 0x00, 0x12, 0x34, 0x56, 0x40 };
    for (uint8_t sequence = 1; sequence <= 3; ++sequence) {
        SCOPED_TRACE(sequence);
        const Bytes poll = session.panel.seal(packet(1, false, sequence, 0x60));
        ASSERT_EQ(openOn(session.reader, poll), Bytes {});
        // The reply's data (a whole block and more) goes encrypted and comes back the same.
        Bytes data = card;
        // Pads the card data to 17, 18 and 19 bytes in turn with 0x5A: each is more than one
        // 16-byte block and none is a whole number of blocks.
        data.resize(16 + sequence, 0x5A);
        const Bytes reply = session.reader.seal(packet(1, true, sequence, 0x50, data));
        // The reader's reply with data goes out as security type 0x18. The two commands above went
        // as 0x15 with a MAC only and 0x17 encrypted.
        EXPECT_EQ(decode(reply).packet.securityType, 0x18);
        EXPECT_EQ(openOn(session.panel, reply), data);
    }

    const Bytes poll = session.panel.seal(packet(1, false, 1, 0x60));
    Bytes tampered = poll;
    // In a poll without data the MAC starts right after the 5 header bytes, 2 security block bytes
    // and the code. withGoodCrc then sets a valid CRC for the changed bytes, so only the MAC check
    // can refuse the frame.
    tampered[8] ^= 0x01; // first MAC byte
    EXPECT_FALSE(openOn(session.reader, withGoodCrc(tampered)));
    EXPECT_TRUE(openOn(session.reader, poll)) << "a rejected frame leaves the chain as it was";
    EXPECT_FALSE(openOn(session.reader, poll)) << "a replayed frame is rejected";
    // A command sealed by the reader's side is not taken as a command.
    const Bytes reply = session.reader.seal(packet(1, true, 1, 0x40));
    EXPECT_FALSE(openOn(session.reader, reply));
}

struct CardCase {
    const char* name;
    CardFormat format;
    Bytes bytes;
    size_t bits;
    std::optional<std::string> text;
};

TEST(OsdpCardFormat, BitsToCardNumbers)
{
    // 26-bit Wiegand: even parity, facility 18 (0x12), card 41234 (0xA112), odd parity.
    // 0 00010010 1010000100010010 1 -> 0x09 0x50 0x89 0x40 (left-aligned)
    const Bytes wiegand { 0x09, 0x50, 0x89, 0x40 };
    // 34 bits, all ones: 2^34 - 1 = 17179869183, read whole because Wiegand26 only applies to 26
    // bits.
    const Bytes thirtyFour { 0xFF, 0xFF, 0xFF, 0xFF, 0xC0 };
    const Bytes oneHundredTwentyEight(16, 0xFF);
    // The raw case traces as 18 << 17 = 2359296, plus 41234 << 1 = 82468, plus the final parity 1,
    // giving 2441765. Bits are taken from the top of each byte, which is why one bit of 0x80 reads
    // as 1. The 336-bit case, 2^336 - 1, has 102 digits.
    const CardCase cases[] = {
        { "raw 26 bits", CardFormat::Raw, wiegand, 26, "2441765" },
        { "wiegand26 card number", CardFormat::Wiegand26, wiegand, 26, "41234" },
        { "wiegand26 on 34 bits is raw", CardFormat::Wiegand26, thirtyFour, 34, "17179869183" },
        { "8 bits", CardFormat::Raw, { 0x80 }, 8, "128" },
        { "a single 1 bit", CardFormat::Raw, { 0x80 }, 1, "1" },
        { "128 bits beyond 64-bit integers", CardFormat::Raw, oneHundredTwentyEight, 128,
            "340282366920938463463374607431768211455" },
        { "no bits", CardFormat::Raw, {}, 0, std::nullopt },
        { "fewer bytes than bits", CardFormat::Raw, { 0xFF }, 9, std::nullopt },
        { "more than 100 digits", CardFormat::Raw, Bytes(42, 0xFF), 336, std::nullopt },
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cardNumber(c.format, c.bytes, c.bits), c.text);
    }
}

TEST(OsdpSettings, ReadsEverySectionWithDefaultsAndProblems)
{
    // Empty text yields every default. The log path stays empty until a Log line names one.
    const LibrarySettings defaults = LibrarySettings::fromText("", "/opt/station");
    EXPECT_EQ(defaults.cardFormat(), CardFormat::Raw);
    EXPECT_EQ(defaults.pulseMs(), 500);
    EXPECT_FALSE(defaults.requireSecure());
    EXPECT_FALSE(defaults.installMode());
    EXPECT_TRUE(defaults.grantLed());
    EXPECT_TRUE(defaults.grantBeep());
    EXPECT_TRUE(defaults.logPath().empty());
    EXPECT_FALSE(defaults.readerKey(1).has_value());
#if defined(_WIN32)
    // Without a [Ports] line a port number falls back to a device name built from the number.
    EXPECT_EQ(defaults.portDevice(3), "COM3");
#else
    EXPECT_EQ(defaults.portDevice(1), "/dev/ttyUSB0");
#endif

    // Section and option names match in any case. CRLF and LF line ends are both read, spaces
    // around '=' are trimmed, and a line starting with ';' is skipped.
    const LibrarySettings settings
        = LibrarySettings::fromText("; readers of gate 2\r\n"
                                    "[ports]\r\n"
                                    "2 = /dev/ttyS4\r\n"
                                    "[Keys]\n"
                                    "5=000102030405060708090a0B0c0d0e0F\n"
                                    "6=0001\n"
                                    "7=zz0102030405060708090a0b0c0d0e0f\n"
                                    "[OPTIONS]\n"
                                    "CardFormat=Wiegand26\n"
                                    "PulseMs=1200\n"
                                    "RequireSecure=1\n"
                                    "InstallMode=2\n"
                                    "grantled=0\n"
                                    "GrantBeep=0\n"
                                    "Log=osdp.log\n",
            "/opt/station");
    EXPECT_EQ(settings.portDevice(2), "/dev/ttyS4");
    EXPECT_EQ(settings.cardFormat(), CardFormat::Wiegand26);
    EXPECT_EQ(settings.pulseMs(), 1200);
    EXPECT_TRUE(settings.requireSecure());
    EXPECT_FALSE(settings.installMode()) << "2 is not a flag";
    EXPECT_FALSE(settings.grantLed());
    EXPECT_FALSE(settings.grantBeep());
    // A relative Log path is joined to the folder passed as the second argument.
    EXPECT_EQ(settings.logPath(), "/opt/station/osdp.log");
    const auto key = settings.readerKey(5);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->valid);
    // Hex digits are read in either case.
    EXPECT_EQ(key->key, (Block { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    // A key that cannot be read is present but unusable: its reader is refused, not driven in
    // the clear.
    ASSERT_TRUE(settings.readerKey(6).has_value());
    EXPECT_FALSE(settings.readerKey(6)->valid);
    EXPECT_FALSE(settings.readerKey(7)->valid);
    // The settings record three problems from this text instead of failing to load.
    EXPECT_EQ(settings.problems().size(), 3u);
}

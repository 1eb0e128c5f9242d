/*
 * Simulates OSDP readers behind a pseudo-terminal: the constructor opens the pair, puts the
 * terminal in raw mode and starts a thread whose run() reads the master side, assembles frames and
 * hands each good command to handleFrame(). handleFrame() paces by line time, then, under m_mutex,
 * checks the sequence number, unwraps secure messages, lets answer() build the reply, stores it
 * for repeats and applies any one-shot corruption, and finally sends outside the lock. Test-facing
 * setters and getters share the reader map and the records under m_mutex, while m_stopping and
 * m_baudRate are atomics read without it. Every reader method other than addReader() uses at(), so
 * it throws std::out_of_range for an address that was never added.
 */
#include "simulatedreaders.h"

#include "crypto.h"
#include "frameassembler.h"
#include "osdpcodes.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;
using osdp::Bytes;
using osdp::Packet;

namespace {

// Cycles 1, 2, 3, 1; zero, the reset sequence, is followed by 1, so the number expected after 3 is
// 1, not 0.
uint8_t nextSequence(uint8_t sequence) { return sequence >= 3 ? 1 : uint8_t(sequence + 1); }

bool isCode(const Packet& packet, osdp::Command command) { return packet.code == uint8_t(command); }

} // namespace

SimulatedReaders::SimulatedReaders()
{
    char name[256] {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_devicePath = name;
    termios settings {};
    tcgetattr(m_slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(m_slave, TCSANOW, &settings);
    // The master is non-blocking so that read() after poll() and the write loop in send() never
    // hang the thread.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Started last, once both descriptors and the path are set, because run() uses m_master at
    // once.
    m_thread = std::thread([this] { run(); });
}

SimulatedReaders::~SimulatedReaders()
{
    // The thread sees the flag within one 50 ms poll in run() or one wait in send(); joining
    // before closing keeps it from touching closed descriptors.
    m_stopping = true;
    m_thread.join();
    ::close(m_master);
    ::close(m_slave);
}

void SimulatedReaders::addReader(uint8_t address, std::optional<osdp::Block> key)
{
    std::lock_guard lock(m_mutex);
    // operator[] reuses an existing entry, so adding an address again replaces only its key and
    // keeps its cards, counters and session state.
    Reader& reader = m_readers[address];
    reader.address = address;
    reader.key = key;
}

void SimulatedReaders::setSecureSupported(uint8_t address, bool supported)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).secureSupported = supported;
}

void SimulatedReaders::setLedSupported(uint8_t address, bool supported)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).ledSupported = supported;
}

void SimulatedReaders::setBuzzerSupported(uint8_t address, bool supported)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).buzzerSupported = supported;
}

void SimulatedReaders::setRequireSecure(uint8_t address, bool required)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).requireSecure = required;
}

void SimulatedReaders::unplug(uint8_t address)
{
    std::lock_guard lock(m_mutex);
    Reader& reader = m_readers.at(address);
    reader.plugged = false;
    // Unplugged means powered off: the session and the sequence are gone.
    reader.secure.close();
    // With no last sequence, every nonzero sequence is NAKed in handleFrame() until the panel
    // restarts with sequence 0; queued cards are kept.
    reader.haveLast = false;
}

void SimulatedReaders::plug(uint8_t address)
{
    std::lock_guard lock(m_mutex);
    // Only the flag returns; the session and last reply stay cleared by unplug().
    m_readers.at(address).plugged = true;
}

void SimulatedReaders::setReplyDelay(uint8_t address, milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).delay = delay;
}

void SimulatedReaders::corruptNextReply(uint8_t address, Corruption corruption, uint8_t replyCode)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).corruption = corruption;
    // A second call before the reply goes out replaces the first; handleFrame() clears it once it
    // has been applied.
    m_readers.at(address).corruptedCode = replyCode;
}

void SimulatedReaders::rewriteReplies(std::function<Bytes(uint8_t, Bytes)> rewrite)
{
    std::lock_guard lock(m_mutex);
    m_rewrite = std::move(rewrite);
}

// Atomic, so it is set without the lock; handleFrame() reads it once per frame.
void SimulatedReaders::setBaudRate(int baudRate) { m_baudRate = baudRate; }

void SimulatedReaders::presentBits(uint8_t address, Bytes bytes, uint16_t bitCount)
{
    std::lock_guard lock(m_mutex);
    m_readers.at(address).cards.push_back(CardRead { false, std::move(bytes), bitCount });
}

void SimulatedReaders::presentNumber(uint8_t address, uint64_t number, uint16_t bitCount)
{
    // Example: number 5 with bitCount 3 gives one byte: bits 1, 0, 1 set 0x80 and 0x20, so 0xA0. A
    // bitCount of 0 gives no bytes.
    Bytes bytes((bitCount + 7) / 8);
    // Left-aligned: the first bit of the read is the most significant bit of the first byte.
    for (size_t bit = 0; bit < bitCount; ++bit)
        if (number >> (bitCount - 1 - bit) & 1)
            bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    presentBits(address, std::move(bytes), bitCount);
}

void SimulatedReaders::presentText(uint8_t address, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    // Text reads keep bitCount 0; the text flag makes answer() send them as a formatted card.
    m_readers.at(address).cards.push_back(CardRead { true, Bytes(text.begin(), text.end()), 0 });
}

size_t SimulatedReaders::waitingCards(uint8_t address) const
{
    std::lock_guard lock(m_mutex);
    return m_readers.at(address).cards.size();
}

std::vector<SimulatedReaders::Output> SimulatedReaders::outputs() const
{
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so the caller can read it while the thread keeps appending.
    return m_outputs;
}

std::vector<SimulatedReaders::Indication> SimulatedReaders::indications() const
{
    std::lock_guard lock(m_mutex);
    return m_indications;
}

SimulatedReaders::Counters SimulatedReaders::counters(uint8_t address) const
{
    std::lock_guard lock(m_mutex);
    return m_readers.at(address).counters;
}

void SimulatedReaders::onOutput(std::function<void(const Output&)> callback)
{
    std::lock_guard lock(m_mutex);
    m_onOutput = std::move(callback);
}

bool SimulatedReaders::waitUntil(const std::function<bool()>& condition, milliseconds timeout)
{
    const auto deadline = steady_clock::now() + timeout;
    // Polls every 5 ms without holding m_mutex, so the condition may call outputs(), counters()
    // and the like; the condition is checked before the deadline, so it can succeed even with a
    // zero timeout.
    while (!condition()) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

void SimulatedReaders::run()
{
    // Wake up when a frame's line time is over, not up to 50 us later (the default timer
    // slack), so that the simulated line keeps its baud rate's pace.
    prctl(PR_SET_TIMERSLACK, 1UL);
    osdp::FrameAssembler assembler;
    uint8_t buffer[512];
    while (!m_stopping) {
        pollfd waiting { m_master, POLLIN, 0 };
        // The 50 ms timeout lets the loop see m_stopping even when nothing arrives.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got <= 0) {
            // No one has the other end open yet.
            std::this_thread::sleep_for(milliseconds(10));
            continue;
        }
        assembler.push(std::span<const uint8_t>(buffer, size_t(got)));
        // One read can hold several frames or part of one: next() is drained until it needs more
        // bytes, and frames with any status other than Ok or Incomplete are dropped without a
        // reply.
        for (;;) {
            const osdp::Decoded frame = assembler.next();
            if (frame.status == osdp::DecodeStatus::Incomplete)
                break;
            if (frame.status == osdp::DecodeStatus::Ok)
                handleFrame(frame);
        }
    }
}

void SimulatedReaders::handleFrame(const osdp::Decoded& frame)
{
    const Packet& command = frame.packet;
    // Replies on the line are ignored; only commands are answered.
    if (command.reply)
        return;
    // The pseudo-terminal delivers a frame at once; a line would take this long. The command
    // is carried out once its last byte would have arrived; the reply goes once its own line
    // time has passed after that. One sleep for both keeps the pacing to the line's.
    const auto received = steady_clock::now();
    const int baud = m_baudRate;
    const auto lineTime = [baud](size_t bytes) {
        // Ten bits per byte on the line: start, eight data bits, stop. At 9600 baud a 10-byte
        // frame takes 10 * 10,000,000 / 9600 = 10416 us.
        return microseconds(baud > 0 ? int64_t(bytes) * 10'000'000 / baud : 0);
    };
    std::this_thread::sleep_until(received + lineTime(frame.length));
    Bytes out;
    Bytes wire;
    milliseconds delay { 0 };
    std::function<Bytes(uint8_t, Bytes)> rewrite;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_readers.find(command.address);
        if (found == m_readers.end() || !found->second.plugged)
            return;
        Reader& reader = found->second;
        delay = reader.delay;
        // Sequence 0 always starts fresh; the same nonzero sequence as last time gets the stored
        // reply back without carrying the command out again.
        if (command.sequence != 0 && reader.haveLast && command.sequence == reader.lastSequence) {
            ++reader.counters.repeats;
            out = reader.lastReply;
        } else if (command.sequence != 0 && reader.haveLast
            && command.sequence != nextSequence(reader.lastSequence)) {
            // Example: last sequence 2, command sequence 1: nextSequence(2) is 3, so this NAK.
            // Sequence NAKs do not update the last sequence, so the panel can still send the
            // expected one.
            out = osdp::encode(nak(reader, command, osdp::NakReason::SequenceNumber));
        } else if (command.sequence != 0 && !reader.haveLast) {
            out = osdp::encode(nak(reader, command, osdp::NakReason::SequenceNumber));
        } else {
            if (command.sequence == 0)
                reader.secure.close();
            if (command.hasMac()) {
                Packet plain;
                // A MAC is only accepted inside an open session; on a failed check the session is
                // dropped and the NAK goes in the clear.
                if (reader.secure.isOpen()
                    && reader.secure.open(command, frame.signedBytes, plain)) {
                    ++reader.counters.securedCommands;
                    out = answer(reader, plain, true);
                } else {
                    reader.secure.close();
                    out = osdp::encode(nak(reader, command, osdp::NakReason::SecurityBlock));
                }
            } else {
                const bool handshake = command.hasSecurityBlock
                    && (isCode(command, osdp::Command::Challenge)
                        || isCode(command, osdp::Command::ServerCryptogram));
                // A clear command other than the two handshake steps ends the session; the
                // handshake steps keep it so that the challenge and server cryptogram can follow
                // each other.
                if (!handshake)
                    reader.secure.close();
                out = answer(reader, command, false);
            }
            reader.haveLast = true;
            reader.lastSequence = command.sequence;
            // The clean reply is stored before any corruption, which is applied to the wire copy
            // only, so a repeat gets the uncorrupted bytes.
            reader.lastReply = out;
        }
        // Counted for every frame that reaches a plugged reader, repeats and NAKs included; a
        // missing or unplugged reader gets no reply and no count.
        ++reader.counters.commands;
        wire = out;
        if (reader.corruption && osdp::decode(out).packet.code == reader.corruptedCode) {
            switch (*reader.corruption) {
            case Corruption::BadCheck:
                wire.back() ^= 0x5A;
                break;
            case Corruption::WrongAddress:
                // Byte 1 is the address with the reply bit. Example: 0x85 (reader 5) becomes 0x80
                // | 0x06, reader 6; reader 127 wraps to 0.
                wire[1] = uint8_t(osdp::ReplyBit | ((wire[1] + 1) & 0x7F));
                break;
            case Corruption::CutShort:
                wire.resize(wire.size() / 2);
                break;
            case Corruption::OldSequence: {
                Packet stale = osdp::decode(out).packet;
                // One step back modulo 4: 1 becomes 0, 2 becomes 1, 0 becomes 3. Re-encoding keeps
                // the check bytes valid so only the sequence is wrong.
                stale.sequence = uint8_t((stale.sequence + 3) % 4);
                wire = osdp::encode(stale);
                break;
            }
            }
            reader.corruption.reset();
        }
        // Copied so it can be called after the lock is released; a rewrite that calls back into
        // this object would otherwise deadlock on the non-recursive mutex.
        rewrite = m_rewrite;
    }
    if (rewrite)
        wire = rewrite(command.address, std::move(wire));
    // The reply delay is counted from the end of the command's line time, and the reply's own line
    // time comes after it.
    std::this_thread::sleep_until(
        received + lineTime(frame.length) + delay + lineTime(wire.size()));
    send(wire);
}

Packet SimulatedReaders::reply(
    const Reader& reader, const Packet& command, uint8_t code, Bytes data)
{
    Packet packet;
    packet.address = reader.address;
    packet.reply = true;
    packet.sequence = command.sequence;
    // The reply keeps the command's sequence and checksum mode, so the panel can match it.
    packet.useCrc = command.useCrc;
    packet.code = code;
    packet.data = std::move(data);
    return packet;
}

Packet SimulatedReaders::nak(Reader& reader, const Packet& command, osdp::NakReason reason)
{
    ++reader.counters.naks;
    return reply(reader, command, uint8_t(osdp::Reply::Nak), { uint8_t(reason) });
}

Bytes SimulatedReaders::answer(Reader& reader, const Packet& command, bool secured)
{
    const auto sealed = [&](Packet packet) {
        // Inside a session the reply is sealed with the session's keys; otherwise it is encoded
        // plain.
        return secured ? reader.secure.seal(std::move(packet)) : osdp::encode(packet);
    };
    // Refusals for a reader that requires the secure channel always go in the clear.
    const bool refusedInClear = reader.requireSecure && !secured;
    switch (osdp::Command(command.code)) {
    case osdp::Command::Poll: {
        // Polls are counted even when refused.
        ++reader.counters.polls;
        if (refusedInClear)
            return osdp::encode(nak(reader, command, osdp::NakReason::EncryptionRequired));
        if (reader.cards.empty())
            return sealed(reply(reader, command, uint8_t(osdp::Reply::Ack)));
        const CardRead card = reader.cards.front();
        reader.cards.pop_front();
        if (!secured)
            ++reader.counters.clearCards;
        if (card.text) {
            // Formatted card data: two zero bytes, the text length as one byte, then the text.
            Bytes data { 0, 0, uint8_t(card.bytes.size()) };
            data.insert(data.end(), card.bytes.begin(), card.bytes.end());
            return sealed(reply(reader, command, uint8_t(osdp::Reply::FormattedCard), data));
        }
        // Raw card data: a zero byte, the format, the bit count low byte first, then the bits.
        // Example: 26 bits gives 0x1A, 0x00.
        Bytes data { 0, osdp::RawFormatUnspecified, uint8_t(card.bitCount & 0xFF),
            uint8_t(card.bitCount >> 8) };
        data.insert(data.end(), card.bytes.begin(), card.bytes.end());
        return sealed(reply(reader, command, uint8_t(osdp::Reply::RawCard), data));
    }
    case osdp::Command::Id: {
        // Example: reader 5 gets 0x1005, sent low byte first as 05 10 00 00.
        const uint32_t serial = 0x1000u + reader.address;
        return sealed(reply(reader, command, uint8_t(osdp::Reply::Identification),
            { 0x0A, 0x1B, 0x2C, 1, 2, uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16),
                uint8_t(serial >> 24), 1, 2, 3 }));
    }
    case osdp::Command::Capabilities:
        // The entries for functions 4 and 5 carry the LED and buzzer flags in both following
        // bytes; the one starting with 9 carries the secure channel flag. ID and capabilities are
        // answered even to readers that require the secure channel.
        return sealed(reply(reader, command, uint8_t(osdp::Reply::Capabilities),
            { 1, 1, 4, 2, 1, 4, 3, 1, 0, 4, uint8_t(reader.ledSupported ? 1 : 0),
                uint8_t(reader.ledSupported ? 1 : 0), 5, uint8_t(reader.buzzerSupported ? 1 : 0),
                uint8_t(reader.buzzerSupported ? 1 : 0), 8, 1, 0, 9,
                uint8_t(reader.secureSupported ? 1 : 0), 1, 10, 0x00, 0x04 }));
    case osdp::Command::Output: {
        if (refusedInClear)
            return osdp::encode(nak(reader, command, osdp::NakReason::EncryptionRequired));
        // Each output record is four bytes; an empty or partial record NAKs the whole command
        // before anything is recorded.
        if (command.data.empty() || command.data.size() % 4)
            return sealed(nak(reader, command, osdp::NakReason::CommandLength));
        for (size_t i = 0; i < command.data.size(); i += 4) {
            // Example record 01 01 0A 00: output 1, control 1, timer 10. Each record takes the
            // next number from the counter shared with indications.
            const Output output { reader.address, command.data[i], command.data[i + 1],
                uint16_t(command.data[i + 2] | command.data[i + 3] << 8), steady_clock::now(),
                ++m_carriedOut };
            m_outputs.push_back(output);
            if (m_onOutput)
                m_onOutput(output);
        }
        return sealed(reply(reader, command, uint8_t(osdp::Reply::Ack)));
    }
    case osdp::Command::Led:
    case osdp::Command::Buzzer:
        if (refusedInClear)
            return osdp::encode(nak(reader, command, osdp::NakReason::EncryptionRequired));
        // The command data is recorded as received, without a length check.
        m_indications.push_back(
            Indication { reader.address, command.code, command.data, ++m_carriedOut });
        return sealed(reply(reader, command, uint8_t(osdp::Reply::Ack)));
    case osdp::Command::Challenge: {
        // A first security byte of 0 asks for the default key, which a reader with its own base
        // key refuses.
        const bool defaultKey = !command.securityData.empty() && command.securityData[0] == 0;
        if (!reader.secureSupported || !command.hasSecurityBlock || command.data.size() != 8
            || (defaultKey && reader.key))
            return osdp::encode(nak(reader, command, osdp::NakReason::SecurityBlock));
        osdp::Nonce panelRandom;
        osdp::Nonce ownRandom;
        std::copy(command.data.begin(), command.data.end(), panelRandom.begin());
        // The challenge is answered in the clear even for readers that require the secure channel,
        // since the session cannot open otherwise.
        osdp::Crypto::randomBytes(ownRandom);
        const osdp::Block cryptogram = reader.secure.answerChallenge(
            reader.key.value_or(osdp::SecureChannel::defaultKey()), panelRandom, ownRandom);
        Packet packet = reply(reader, command, uint8_t(osdp::Reply::ClientCryptogram));
        packet.hasSecurityBlock = true;
        packet.securityType = uint8_t(osdp::SecurityBlockType::ClientCryptogram);
        // The panel's security data is echoed so the reply names the same key choice.
        packet.securityData = command.securityData;
        const uint32_t serial = 0x1000u + reader.address;
        // Identification bytes carry the serial's low two bytes, then come the reader's random and
        // its cryptogram.
        packet.data = { 0x0A, 0x1B, 0x2C, 1, uint8_t(serial), uint8_t(serial >> 8), 0, 0 };
        packet.data.insert(packet.data.end(), ownRandom.begin(), ownRandom.end());
        packet.data.insert(packet.data.end(), cryptogram.begin(), cryptogram.end());
        return osdp::encode(packet);
    }
    case osdp::Command::ServerCryptogram: {
        osdp::Block serverCryptogram {};
        // Anything but exactly one block leaves the cryptogram unused and gets a security NAK.
        if (command.data.size() == serverCryptogram.size())
            std::copy(command.data.begin(), command.data.end(), serverCryptogram.begin());
        const auto rmac = command.data.size() == serverCryptogram.size()
            ? reader.secure.acceptServerCryptogram(serverCryptogram)
            : std::nullopt;
        if (!rmac)
            return osdp::encode(nak(reader, command, osdp::NakReason::SecurityBlock));
        // Counted only once the server cryptogram has been accepted.
        ++reader.counters.sessions;
        Packet packet = reply(
            reader, command, uint8_t(osdp::Reply::InitialRmac), Bytes(rmac->begin(), rmac->end()));
        packet.hasSecurityBlock = true;
        packet.securityType = uint8_t(osdp::SecurityBlockType::InitialRmac);
        packet.securityData = { 0x01 };
        return osdp::encode(packet);
    }
    case osdp::Command::KeySet: {
        // A key is only taken inside a session; in the clear it is NAKed.
        if (!secured)
            return osdp::encode(nak(reader, command, osdp::NakReason::EncryptionRequired));
        // Expects the base key type, the length 16 and sixteen key bytes, 18 in all.
        if (command.data.size() != 18 || command.data[0] != osdp::SecureChannelBaseKey
            || command.data[1] != 16)
            return sealed(nak(reader, command, osdp::NakReason::CommandLength));
        osdp::Block key;
        std::copy(command.data.begin() + 2, command.data.end(), key.begin());
        // The new key applies to the next challenge; this reply is still sealed with the current
        // session.
        reader.key = key;
        reader.counters.installedKey = key;
        return sealed(reply(reader, command, uint8_t(osdp::Reply::Ack)));
    }
    default:
        // Sealed when secured, like other replies inside a session.
        return sealed(nak(reader, command, osdp::NakReason::UnknownCommand));
    }
}

void SimulatedReaders::send(Bytes frame)
{
    size_t done = 0;
    while (done < frame.size() && !m_stopping) {
        // Partial writes are continued from where they stopped.
        const ssize_t written = ::write(m_master, frame.data() + done, frame.size() - done);
        if (written > 0) {
            done += size_t(written);
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // A full terminal buffer or an interrupted or empty write waits up to 50 ms for room;
            // any other error drops the rest of the frame.
            pollfd waiting { m_master, POLLOUT, 0 };
            ::poll(&waiting, 1, 50);
        }
    }
}

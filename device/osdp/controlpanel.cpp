/*
 * Runs one bus thread that takes turns among the readers while the station's calls (read,
 * deleteCard, relay) run on other threads, sharing the readers' presence, cards and outputs under
 * m_mutex and waking each other through m_changed. nextReader picks whom to serve: queued output
 * commands first, then grant LED and beep signals, then polls in address order as each reader's
 * nextAttempt comes due. turn either brings a reader up (osdp_ID, capabilities and, where a key
 * applies, the secure channel handshake) or sends one output, signal or poll through transact,
 * which resends the same frame and tracks sequence numbers and missed replies. Card replies become
 * text queued per reader; read hands out the front card and deleteCard removes it. start must
 * succeed before the thread exists, and the destructor stops and joins it.
 */
#include "controlpanel.h"

#include "cardformat.h"
#include "grantsignal.h"
#include "osdpcodes.h"
#include "readerinfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace std::chrono;
using osdp::Bytes;
using osdp::Packet;

namespace {

// 100 characters, the most cardNumber gives, plus the terminating zero.
constexpr size_t CardBufferSize = 101;
// How long the first read of a reader waits for the bus thread to decide whether it answers.
constexpr milliseconds FirstAnswerWait { 3000 };
constexpr milliseconds NextPollWait { 1000 };
constexpr milliseconds SilentReaderWait { 200 };
constexpr milliseconds PortRetry { 1000 };
// osdp_POLL and its osdp_ACK, 8 bytes each with a CRC.
constexpr size_t PollExchangeBytes = 16;

// Sequence numbers run 1, 2, 3, 1, ...: after 3 comes 1, never 0, which only bringUp sends to
// start a reader afresh.
uint8_t nextSequence(uint8_t sequence) { return sequence >= 3 ? 1 : uint8_t(sequence + 1); }

std::string nakText(const Packet& reply)
{
    // A NAK without data is reported as reason 0.
    const int reason = reply.data.empty() ? 0 : reply.data[0];
    switch (osdp::NakReason(reason)) {
    case osdp::NakReason::CheckCharacter:
        return "check character error";
    case osdp::NakReason::CommandLength:
        return "command length error";
    case osdp::NakReason::UnknownCommand:
        return "unknown command";
    case osdp::NakReason::SequenceNumber:
        return "unexpected sequence number";
    case osdp::NakReason::SecurityBlock:
        return "security block not supported or conditions not met";
    case osdp::NakReason::EncryptionRequired:
        return "encrypted communication required";
    default:
        return "reason " + std::to_string(reason);
    }
}

// True only for a NAK whose first data byte is the given reason.
bool isNak(const Packet& reply, osdp::NakReason reason)
{
    return reply.code == uint8_t(osdp::Reply::Nak) && !reply.data.empty()
        && reply.data[0] == uint8_t(reason);
}

} // namespace

// m_device and m_log are both taken from m_settings, so they depend on m_settings being
// constructed before them.
ControlPanel::ControlPanel(LibrarySettings settings, int port, int baudRate)
    : m_settings(std::move(settings))
    , m_port(port)
    , m_baudRate(baudRate)
    , m_device(m_settings.portDevice(port))
    , m_log(m_settings.logPath())
{
}

// m_stopping is set under the lock so every waiting predicate sees it; the notify wakes the bus
// thread in nextReader or recoverPort and any caller waiting in read. The join can last as long as
// the exchange in progress.
ControlPanel::~ControlPanel()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Gives an empty string on success or the port's reason otherwise. The BusLine and the thread are
// created only after the port opened, so a failed start leaves no thread for the destructor to
// join.
std::string ControlPanel::start()
{
    const std::string why = m_serial.open(m_device, m_baudRate);
    if (!why.empty()) {
        m_log.write("port " + std::to_string(m_port) + " not opened: " + why);
        return why;
    }
    for (const std::string& problem : m_settings.problems())
        m_log.write("osdp.ini: " + problem);
    m_log.write("port " + std::to_string(m_port) + " (" + m_device + ") opened at "
        + std::to_string(m_baudRate) + " baud");
    m_line = std::make_unique<BusLine>(m_serial, m_baudRate);
    m_thread = std::thread([this] { run(); });
    return {};
}

// The caller must hold m_mutex. A reader comes into being the first time the station asks for it;
// the notify wakes nextReader so the new reader is polled without waiting out the current wait.
ControlPanel::Reader& ControlPanel::readerLocked(int address)
{
    auto& slot = m_readers[address];
    if (!slot) {
        slot = std::make_unique<Reader>(address);
        m_changed.notify_all();
    }
    return *slot;
}

// An address outside 0..MaxReaderAddress counts as off the bus and is checked before the buffer.
int32_t ControlPanel::read(int reader, char* buffer)
{
    if (reader < 0 || reader > osdp::MaxReaderAddress)
        return ReaderOffline;
    if (!buffer)
        return BadArgument;
    std::unique_lock lock(m_mutex);
    Reader& r = readerLocked(reader);
    // Only a reader the bus thread has not judged yet waits, up to FirstAnswerWait, for its first
    // verdict.
    if (r.presence == Presence::Unknown)
        m_changed.wait_for(
            lock, FirstAnswerWait, [&] { return r.presence != Presence::Unknown || m_stopping; });
    // The front card is copied but stays queued until deleteCard, so reading again without
    // deleting gives the same card.
    const auto deliver = [&] {
        if (r.cards.empty())
            return false;
        const std::string& card = r.cards.front();
        const size_t length = std::min(card.size(), CardBufferSize - 1);
        std::memcpy(buffer, card.data(), length);
        buffer[length] = '\0';
        r.delivered = true;
        return true;
    };
    // cardsSeen takes the global count so the next empty read of this reader knows whether any
    // card came since.
    if (r.presence == Presence::Online && deliver()) {
        r.cardsSeen = m_cardsQueued;
        return Ok;
    }
    // Nothing waiting here. A caller that reads the readers in a ring must not sit on this one
    // while a guest waits at another: when a card came anywhere since this reader was last
    // read, answer at once, so the caller goes on round the ring to it. Otherwise follow the
    // bus until this reader's next turn or the next card, so that the caller does not spin.
    if (r.cardsSeen == m_cardsQueued) {
        // turns changes when the bus thread finishes a turn for this reader, which bounds the wait
        // by one poll; a silent reader waits only SilentReaderWait.
        const uint64_t seen = r.turns;
        m_changed.wait_for(lock, r.presence == Presence::Online ? NextPollWait : SilentReaderWait,
            [&] { return r.turns != seen || r.cardsSeen != m_cardsQueued || m_stopping; });
    }
    // An online reader with no card answers Ok with an empty string; any other reader answers
    // ReaderOffline even when cards are still queued.
    r.cardsSeen = m_cardsQueued;
    if (r.presence != Presence::Online)
        return ReaderOffline;
    if (!deliver())
        buffer[0] = '\0';
    return Ok;
}

// A card is removed only if read delivered it, so a card that arrived after an empty read is not
// lost; clearing delivered makes a second delete without a read do nothing. A reader never read is
// off the bus.
int32_t ControlPanel::deleteCard(int reader)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_readers.find(reader);
    if (found == m_readers.end())
        return ReaderOffline;
    Reader& r = *found->second;
    if (r.delivered && !r.cards.empty())
        r.cards.pop_front();
    r.delivered = false;
    return r.presence == Presence::Online ? Ok : ReaderOffline;
}

// Outputs queue only for online readers; the notify wakes nextReader, which serves outputs before
// anything else.
int32_t ControlPanel::relay(int reader, int relay)
{
    if (relay < 0 || relay > 255)
        return BadArgument;
    std::lock_guard lock(m_mutex);
    const auto found = m_readers.find(reader);
    if (found == m_readers.end() || found->second->presence != Presence::Online)
        return ReaderOffline;
    found->second->outputs.push_back(uint8_t(relay));
    m_changed.notify_all();
    return Ok;
}

// Ends when nextReader gives nullptr, which happens only once m_stopping is set.
void ControlPanel::run()
{
    while (Reader* reader = nextReader()) {
        turn(*reader);
        if (m_line->failed())
            recoverPort();
    }
}

// Reader pointers are collected under the lock and marked offline outside it, because markOffline
// locks m_mutex itself; the unique_ptr slots keep each Reader at a fixed address.
void ControlPanel::recoverPort()
{
    const std::string name = "port " + std::to_string(m_port) + " (" + m_device + ")";
    m_log.write(name + " lost: " + m_serial.lastError() + "; opening it again every second");
    m_serial.close();
    std::vector<Reader*> readers;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [address, reader] : m_readers)
            readers.push_back(reader.get());
    }
    for (Reader* reader : readers)
        markOffline(*reader, "port lost");

    std::string lastWhy;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // The predicate form returns true when stopping was set, ending recovery at once;
            // otherwise the port is tried again every PortRetry.
            if (m_changed.wait_for(lock, PortRetry, [&] { return m_stopping; }))
                return;
        }
        const std::string why = m_serial.open(m_device, m_baudRate);
        if (why.empty())
            break;
        // A reason is logged only when it changes, so a long outage writes one line.
        if (why != lastWhy)
            m_log.write(name + " not opened yet: " + why);
        lastWhy = why;
    }
    m_log.write(name + " open again at " + std::to_string(m_baudRate) + " baud");
    // Every reader is started afresh at once, as when the port was first opened.
    std::lock_guard lock(m_mutex);
    // markOffline put every nextAttempt OfflineRetry ahead; this brings them back to now.
    for (auto& [address, reader] : m_readers)
        reader->nextAttempt = steady_clock::now();
}

// Holds m_mutex throughout, releasing it only inside the waits; any notify makes the whole choice
// again.
ControlPanel::Reader* ControlPanel::nextReader()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping)
            return nullptr;
        // Output commands go first: a guest is waiting at the turnstile. Then the grant's LED
        // and beep, so the guest sees it while the turnstile opens.
        for (auto& [address, reader] : m_readers)
            if (!reader->outputs.empty() && reader->presence == Presence::Online && reader->ready) {
                // Serving an output ends the hold a new card set, since the hold only exists to
                // let that output through first.
                m_holdFor = {};
                return reader.get();
            }
        for (auto& [address, reader] : m_readers)
            if (!reader->grantSignals.empty() && reader->presence == Presence::Online
                && reader->ready)
                return reader.get();
        const auto now = steady_clock::now();
        // A card has just come: a caller that answers it at once gets its output command on
        // the line next instead of behind a poll. The line idles at most as long as that poll.
        if (now < m_holdFor) {
            m_changed.wait_until(lock, m_holdFor);
            continue;
        }
        auto earliest = now + milliseconds(100);
        // Polls resume after the address last polled and wrap round: with readers 1, 2 and 5 and
        // cursor 2, the order tried is 5, 1, 2. Outputs and signals leave the cursor alone.
        auto next = m_readers.upper_bound(m_cursor);
        for (size_t i = 0; i < m_readers.size(); ++i, ++next) {
            if (next == m_readers.end())
                next = m_readers.begin();
            if (next->second->nextAttempt <= now) {
                m_cursor = next->first;
                return next->second.get();
            }
            earliest = std::min(earliest, next->second->nextAttempt);
        }
        // Sleeps until the earliest reader falls due, but at most 100 ms; with no readers at all
        // it just waits 100 ms.
        m_changed.wait_until(lock, earliest);
    }
}

// Every turn sends at most one kind of command: a bring-up, one output, one grant signal or one
// poll.
void ControlPanel::turn(Reader& reader)
{
    if (!reader.ready) {
        bringUp(reader);
    } else {
        std::optional<uint8_t> output;
        {
            // Outputs are pushed by relay on the station's threads, so they are taken under the
            // lock; grantSignals are only changed on the bus thread.
            std::lock_guard lock(m_mutex);
            if (!reader.outputs.empty()) {
                output = reader.outputs.front();
                reader.outputs.pop_front();
            }
        }
        if (output) {
            sendOutput(reader, *output);
        } else if (!reader.grantSignals.empty()) {
            const uint8_t code = reader.grantSignals.front();
            reader.grantSignals.pop_front();
            sendSignal(reader, code);
        } else {
            poll(reader);
        }
    }
    // finishTurn runs after bring-ups too, so a read waiting on this reader's turn is woken either
    // way.
    finishTurn(reader);
}

void ControlPanel::finishTurn(Reader& reader)
{
    {
        std::lock_guard lock(m_mutex);
        ++reader.turns;
    }
    m_changed.notify_all();
}

// Handshake messages carry their own security block and go in the clear even while a session is
// open; everything else is sealed whenever the channel is open.
ControlPanel::Answer ControlPanel::transact(Reader& reader, uint8_t code, Bytes data, int sends,
    const Bytes* securityBlock, uint8_t securityType)
{
    Packet command;
    command.address = reader.address;
    command.sequence = reader.sequence;
    command.code = code;
    command.data = std::move(data);
    if (securityBlock) {
        command.hasSecurityBlock = true;
        command.securityType = securityType;
        command.securityData = *securityBlock;
    }
    const bool secured = reader.secure.isOpen() && !securityBlock;
    // A retry sends the very same bytes, so the reader can tell it from a new command.
    const Bytes frame = secured ? reader.secure.seal(command) : osdp::encode(command);

    Answer answer;
    for (int attempt = 0; attempt < sends; ++attempt) {
        std::optional<BusLine::Reply> reply = m_line->exchange(frame, reader.address);
        // A port failure ends the exchange without counting a miss; run then calls recoverPort.
        if (m_line->failed())
            break;
        // No reply, or one to an earlier frame arriving late: this frame's reply was missed.
        if (!reply || reply->packet.sequence != reader.sequence) {
            // missed counts across transact calls, so a reader that already missed some replies
            // gets fewer sends before giving up.
            if (++reader.missed >= MissedRepliesOffline)
                break;
            continue;
        }
        reader.missed = 0;
        // A matching reply advances the sequence: a bring-up sending 0 goes on with 1.
        reader.sequence = nextSequence(reader.sequence);
        answer.replied = true;
        answer.packet = reply->packet;
        // A MAC reply is verified and decrypted into answer.packet; a plain NAK is accepted; any
        // other plain reply to a sealed command is a security failure.
        if (secured) {
            if (reply->packet.hasMac()) {
                if (!reader.secure.open(reply->packet, reply->signedBytes, answer.packet)) {
                    log(reader, "reply failed its MAC check; starting the secure channel again");
                    answer.securityFailed = true;
                }
            } else if (reply->packet.code != uint8_t(osdp::Reply::Nak)) {
                log(reader, "reply outside the secure channel; starting it again");
                answer.securityFailed = true;
            }
            // A reader that lost the session says so with a NAK in the clear.
            if (answer.securityFailed || reply->packet.code == uint8_t(osdp::Reply::Nak)) {
                // Closing the session and clearing ready makes the next turn run bringUp.
                reader.secure.close();
                reader.ready = false;
            }
        }
        return answer;
    }
    return answer;
}

// presence is read under the lock because markOnline, markOffline and refuse change it under the
// lock while read and relay look at it.
void ControlPanel::bringUp(Reader& reader)
{
    Presence presence;
    {
        std::lock_guard lock(m_mutex);
        presence = reader.presence;
    }
    // Sequence number 0 tells the reader that the panel starts afresh. osdp_ID opens, not
    // osdp_POLL: its reply never carries a card, which a reader with a key must only give
    // through the secure channel.
    reader.sequence = 0;
    reader.secure.close();
    // A reader already off the bus or refused gets a single osdp_ID send, so checking on it costs
    // the bus little.
    const bool silent = presence == Presence::Offline || presence == Presence::Refused;
    Answer answer
        = transact(reader, uint8_t(osdp::Command::Id), { 0 }, silent ? 1 : MissedRepliesOffline);
    if (!answer.replied)
        return markOffline(reader);
    // Identification and capabilities are logged only when the reader was not online, so a restart
    // after a sequence NAK stays quiet.
    if (presence != Presence::Online) {
        if (answer.packet.code == uint8_t(osdp::Reply::Identification))
            log(reader, "identification: " + ReaderInfo::identification(answer.packet.data));
        else
            log(reader, "no identification (" + nakText(answer.packet) + ")");
    }
    answer = transact(reader, uint8_t(osdp::Command::Capabilities), { 0 });
    if (!answer.replied)
        return markOffline(reader);
    const bool capabilitiesKnown = answer.packet.code == uint8_t(osdp::Reply::Capabilities);
    // A reader that NAKs osdp_CAP is assumed to support the secure channel; LED and buzzer are
    // then assumed absent.
    const bool secureSupported
        = !capabilitiesKnown || ReaderInfo::supportsSecureChannel(answer.packet.data);
    reader.hasLed = capabilitiesKnown && ReaderInfo::hasLed(answer.packet.data);
    reader.hasBuzzer = capabilitiesKnown && ReaderInfo::hasBuzzer(answer.packet.data);
    if (presence != Presence::Online)
        log(reader,
            "capabilities: "
                + (capabilitiesKnown ? ReaderInfo::capabilities(answer.packet.data)
                                     : "none given (" + nakText(answer.packet) + ")"));

    const auto key = m_settings.readerKey(reader.address);
    // A key that is present but malformed refuses the reader rather than dropping to the clear.
    if (key && !key->valid)
        return refuse(reader, "its key in osdp.ini is not 32 hexadecimal digits");
    // Capabilities come in the clear, so anyone on the line can rewrite them: a reader with a
    // key is driven through the secure channel whatever they say, or not at all.
    if (!secureSupported && !key) {
        if (m_settings.requireSecure())
            return refuse(reader, "it does not support the secure channel");
        return markOnline(reader, "in the clear (no secure channel on this reader)");
    }
    if (!key) {
        if (m_settings.installMode()) {
            // In install mode a keyless reader is tried with the default key first; a refused or
            // failed handshake falls through to the clear or to RequireSecure.
            const Handshake result = handshake(reader, osdp::SecureChannel::defaultKey(), true);
            if (result == Handshake::Opened)
                return markOnline(reader, "secure channel with the default key (install mode)");
            if (result == Handshake::NoReply)
                return markOffline(reader);
        }
        if (m_settings.requireSecure())
            return refuse(reader, "it has no key in osdp.ini and RequireSecure=1");
        return markOnline(reader, "in the clear (no key in osdp.ini)");
    }

    // In install mode a reader holding another key is tried with the default key, given the
    // configured key by osdp_KEYSET, then handshaken with that key. When the default handshake or
    // the install fails, result stays KeyRefused.
    Handshake result = handshake(reader, key->key, false);
    if (result == Handshake::KeyRefused && m_settings.installMode()) {
        log(reader, "its key differs from osdp.ini; trying the default key (install mode)");
        if (handshake(reader, osdp::SecureChannel::defaultKey(), true) == Handshake::Opened
            && installKey(reader, key->key))
            result = handshake(reader, key->key, false);
    }
    const std::string claim = secureSupported
        ? ""
        : " (its capabilities say it has no secure channel; a reader with a key in osdp.ini is "
          "never driven in the clear)";
    switch (result) {
    case Handshake::Opened:
        return markOnline(reader, "secure channel");
    case Handshake::NoReply:
        return markOffline(reader);
    case Handshake::KeyRefused:
        return refuse(
            reader, "the secure channel did not open: the reader holds another key" + claim);
    case Handshake::Failed:
        return refuse(reader, "the secure channel did not open" + claim);
    }
}

// The single security block byte tells the reader which key to use: 0 for the default key, 1 for
// the configured one. Each message is sent up to 3 times.
ControlPanel::Handshake ControlPanel::handshake(
    Reader& reader, const osdp::Block& key, bool defaultKey)
{
    const Bytes keySelector { uint8_t(defaultKey ? 0 : 1) };
    const osdp::Nonce panelRandom = reader.secure.begin(key);
    Answer answer = transact(reader, uint8_t(osdp::Command::Challenge),
        Bytes(panelRandom.begin(), panelRandom.end()), 3, &keySelector,
        uint8_t(osdp::SecurityBlockType::Challenge));
    if (!answer.replied)
        return Handshake::NoReply;
    const Bytes& data = answer.packet.data;
    // Of the 32 bytes, 8 to 15 are the reader's random and 16 to 31 its cryptogram; the first 8
    // are not used here.
    if (answer.packet.code != uint8_t(osdp::Reply::ClientCryptogram) || data.size() != 32) {
        log(reader, "osdp_CHLNG not answered with a cryptogram (" + nakText(answer.packet) + ")");
        return Handshake::Failed;
    }
    osdp::Nonce readerRandom;
    osdp::Block clientCryptogram;
    std::copy_n(data.begin() + 8, 8, readerRandom.begin());
    std::copy_n(data.begin() + 16, 16, clientCryptogram.begin());
    // A cryptogram that does not match means the reader derived it from another key.
    if (!reader.secure.acceptClientCryptogram(readerRandom, clientCryptogram))
        return Handshake::KeyRefused;

    const osdp::Block serverCryptogram = reader.secure.serverCryptogram();
    answer = transact(reader, uint8_t(osdp::Command::ServerCryptogram),
        Bytes(serverCryptogram.begin(), serverCryptogram.end()), 3, &keySelector,
        uint8_t(osdp::SecurityBlockType::ServerCryptogram));
    if (!answer.replied)
        return Handshake::NoReply;
    osdp::Block rmac;
    if (answer.packet.code != uint8_t(osdp::Reply::InitialRmac)
        || answer.packet.data.size() != rmac.size()) {
        log(reader, "osdp_SCRYPT not answered with an R-MAC (" + nakText(answer.packet) + ")");
        return Handshake::Failed;
    }
    std::copy(answer.packet.data.begin(), answer.packet.data.end(), rmac.begin());
    if (!reader.secure.acceptInitialRmac(rmac)) {
        log(reader, "the initial R-MAC does not match");
        return Handshake::Failed;
    }
    return Handshake::Opened;
}

bool ControlPanel::installKey(Reader& reader, const osdp::Block& key)
{
    // Key type, key length (16 for a Block of 16 bytes), then the key. The command is sealed with
    // the default-key session open.
    Bytes data { osdp::SecureChannelBaseKey, uint8_t(key.size()) };
    data.insert(data.end(), key.begin(), key.end());
    const Answer answer = transact(reader, uint8_t(osdp::Command::KeySet), data);
    // The session is closed whatever the outcome, since its keys came from the key just replaced;
    // ready is already false, so the next turn brings the reader up again.
    reader.secure.close();
    const bool installed = answer.replied && answer.packet.code == uint8_t(osdp::Reply::Ack);
    log(reader,
        installed ? "its key from osdp.ini was installed"
                  : "the key from osdp.ini was not taken ("
                + (answer.replied ? nakText(answer.packet) : std::string("no reply")) + ")");
    return installed;
}

// A missed poll leaves the reader online until MissedRepliesOffline replies in a row were missed;
// a port failure is left to recoverPort.
void ControlPanel::poll(Reader& reader)
{
    const Answer answer = transact(reader, uint8_t(osdp::Command::Poll), {});
    if (!answer.replied) {
        if (reader.missed >= MissedRepliesOffline)
            markOffline(reader);
        return;
    }
    if (!answer.securityFailed)
        handleReply(reader, answer.packet);
}

void ControlPanel::sendOutput(Reader& reader, uint8_t output)
{
    // The pulse goes in 100 ms units, rounded up and clamped to 1..65535: PulseMs 250 gives 3 (300
    // ms), 0 gives 1. The timer is sent low byte first.
    const int timer = std::clamp((m_settings.pulseMs() + 99) / 100, 1, 0xFFFF);
    const Answer answer = transact(reader, uint8_t(osdp::Command::Output),
        { output, osdp::OutputPulseOn, uint8_t(timer & 0xFF), uint8_t(timer >> 8) });
    if (!answer.replied) {
        log(reader, "output " + std::to_string(output) + " not pulsed: no reply");
        if (reader.missed >= MissedRepliesOffline)
            markOffline(reader);
        return;
    }
    // Grant signals are queued only on an ACK whose session held, and only those the settings ask
    // for and the reader's capabilities allow.
    if (answer.packet.code != uint8_t(osdp::Reply::Ack))
        log(reader,
            "output " + std::to_string(output) + " refused (" + nakText(answer.packet) + ")");
    else if (!answer.securityFailed && reader.ready) {
        // A new grant replaces what is left of the one before.
        reader.grantSignals.clear();
        if (m_settings.grantLed() && reader.hasLed)
            reader.grantSignals.push_back(uint8_t(osdp::Command::Led));
        if (m_settings.grantBeep() && reader.hasBuzzer)
            reader.grantSignals.push_back(uint8_t(osdp::Command::Buzzer));
    }
    // handleReply still sees NAKs, so a sequence or encryption NAK restarts the reader.
    if (!answer.securityFailed)
        handleReply(reader, answer.packet);
}

void ControlPanel::sendSignal(Reader& reader, uint8_t code)
{
    const bool led = code == uint8_t(osdp::Command::Led);
    const Answer answer = transact(
        reader, code, led ? GrantSignal::led(m_settings.pulseMs()) : GrantSignal::beep());
    const std::string what = led ? "grant LED" : "grant beep";
    if (!answer.replied) {
        log(reader, what + " not shown: no reply");
        if (reader.missed >= MissedRepliesOffline)
            markOffline(reader);
        return;
    }
    // Only sequence and encryption-required NAKs go to handleReply, which restarts the reader;
    // other refusals are logged and the signal is not tried again.
    if (answer.securityFailed || answer.packet.code == uint8_t(osdp::Reply::Ack))
        return;
    if (isNak(answer.packet, osdp::NakReason::SequenceNumber)
        || isNak(answer.packet, osdp::NakReason::EncryptionRequired))
        handleReply(reader, answer.packet);
    else
        log(reader, what + " refused (" + nakText(answer.packet) + ")");
}

void ControlPanel::handleReply(Reader& reader, const Packet& reply)
{
    switch (osdp::Reply(reply.code)) {
    case osdp::Reply::RawCard: {
        const Bytes& data = reply.data;
        if (data.size() < 4) {
            log(reader, "card read malformed");
            return;
        }
        // Bytes 2 and 3 give the bit count, low byte first, and the bits start at byte 4: 26 bits
        // arrive as 26, 0 followed by 4 bytes. Bytes 0 and 1 are not used here.
        const size_t bits = size_t(data[2]) | size_t(data[3]) << 8;
        const auto card
            = cardNumber(m_settings.cardFormat(), std::span<const uint8_t>(data).subspan(4), bits);
        if (card)
            enqueueCard(reader, *card);
        else
            log(reader, "card read of " + std::to_string(bits) + " bits not usable");
        return;
    }
    case osdp::Reply::FormattedCard: {
        const Bytes& data = reply.data;
        // Byte 2 is the character count, and it must not run past the data.
        if (data.size() < 3 || data.size() - 3 < data[2]) {
            log(reader, "formatted card read malformed");
            return;
        }
        std::string card;
        // Only visible ASCII (0x21 to 0x7E) is kept, at most 100 characters; a read that leaves
        // nothing is dropped without a log line.
        for (size_t i = 3; i < 3 + size_t(data[2]) && card.size() < CardBufferSize - 1; ++i)
            if (data[i] > 0x20 && data[i] < 0x7F)
                card.push_back(char(data[i]));
        if (!card.empty())
            enqueueCard(reader, card);
        return;
    }
    case osdp::Reply::Nak:
        // Clearing ready makes the next turn run bringUp, which starts again from sequence 0.
        if (isNak(reply, osdp::NakReason::SequenceNumber)) {
            // The reader lost count (it restarted): start it afresh from sequence number 0.
            reader.ready = false;
        } else if (isNak(reply, osdp::NakReason::EncryptionRequired)) {
            // A reader with a configured key, or any reader in install mode, gets the handshake
            // again; any other reader is refused.
            if (m_settings.readerKey(reader.address) || m_settings.installMode())
                reader.ready = false; // start the secure channel again
            else
                refuse(reader, "it requires the secure channel; give it a key in osdp.ini");
        } else {
            log(reader, "NAK: " + nakText(reply));
        }
        return;
    default:
        return;
    }
}

void ControlPanel::enqueueCard(Reader& reader, std::string card)
{
    {
        std::lock_guard lock(m_mutex);
        // A full queue drops the new card, keeping the ones waiting.
        if (reader.cards.size() < MaxWaitingCards) {
            reader.cards.push_back(std::move(card));
            // m_cardsQueued counts every queued card; read compares it with cardsSeen to tell that
            // a card came anywhere.
            ++m_cardsQueued;
            // The hold lasts one poll exchange on the line: 16 bytes at 9600 baud is about 16.7
            // ms.
            m_holdFor = steady_clock::now() + m_line->lineTime(PollExchangeBytes);
            return;
        }
    }
    log(reader, "card " + card + " dropped: " + std::to_string(MaxWaitingCards) + " waiting");
}

void ControlPanel::markOnline(Reader& reader, const std::string& how)
{
    // ready and missed belong to the bus thread; only presence, which callers read, is changed
    // under the lock.
    reader.ready = true;
    reader.missed = 0;
    Presence before;
    {
        std::lock_guard lock(m_mutex);
        before = reader.presence;
        reader.presence = Presence::Online;
    }
    if (before != Presence::Online)
        log(reader, "on the bus, " + how);
}

// Outputs and grant signals are dropped, but queued cards stay and are handed out once the reader
// is online again.
void ControlPanel::markOffline(Reader& reader, const std::string& why)
{
    reader.ready = false;
    reader.secure.close();
    reader.grantSignals.clear();
    Presence before;
    {
        std::lock_guard lock(m_mutex);
        before = reader.presence;
        reader.presence = Presence::Offline;
        reader.outputs.clear();
        // The reader is not tried again before OfflineRetry passes, unless recoverPort brings the
        // port back sooner.
        reader.nextAttempt = steady_clock::now() + OfflineRetry;
    }
    if (before != Presence::Offline)
        log(reader, "off the bus (" + why + ")");
}

// Like markOffline, but the reader waits RefusedRetry, and bringUp then tries it with a single
// osdp_ID send.
void ControlPanel::refuse(Reader& reader, const std::string& why)
{
    reader.ready = false;
    reader.secure.close();
    reader.grantSignals.clear();
    Presence before;
    {
        std::lock_guard lock(m_mutex);
        before = reader.presence;
        reader.presence = Presence::Refused;
        reader.outputs.clear();
        reader.nextAttempt = steady_clock::now() + RefusedRetry;
    }
    if (before != Presence::Refused)
        log(reader, "refused: " + why);
}

void ControlPanel::log(const Reader& reader, const std::string& text)
{
    m_log.write("reader " + std::to_string(reader.address) + ": " + text);
}

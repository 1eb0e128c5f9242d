#pragma once

#include "osdpcodes.h"
#include "packet.h"
#include "securechannel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// OSDP readers (peripheral devices) simulated on a pseudo-terminal pair: the library under
// test opens devicePath() as its serial port; a thread here answers the frames addressed to
// the readers that were added. Each reader answers osdp_POLL (with its waiting card reads as
// osdp_RAW or osdp_FMT), osdp_ID, osdp_CAP, osdp_OUT, osdp_LED and osdp_BUZ (all three recorded, in
// the order carried out), and the
// secure channel (osdp_CHLNG, osdp_SCRYPT, osdp_KEYSET) with its own base key or, while it has
// none, the default key. Sequence numbers are checked: a repeated one gets the last reply
// again without the command being carried out twice.
//
// Tests can unplug and plug readers, delay replies, make a reader require the secure channel,
// take its LED or buzzer away, corrupt the next reply, rewrite replies on the line as a man in
// the middle would, and pace replies at a baud rate so that the line time is spent as on a real
// bus. All methods may be called from any thread.
class SimulatedReaders {
public:
    struct Output {
        uint8_t reader = 0;
        uint8_t output = 0;
        uint8_t control = 0;
        uint16_t timer = 0; // in units of 100 ms
        std::chrono::steady_clock::time_point at;
        uint64_t order = 0; // place among all outputs and indications carried out
    };

    // An osdp_LED or osdp_BUZ command carried out.
    struct Indication {
        uint8_t reader = 0;
        uint8_t code = 0; // osdp::Command::Led or Buzzer
        osdp::Bytes data;
        uint64_t order = 0;
    };

    struct Counters {
        int polls = 0;
        int commands = 0; // every command carried out (a repeated one counts once)
        int repeats = 0; // commands answered again from the last reply
        int sessions = 0; // secure channels opened
        int securedCommands = 0;
        int naks = 0;
        int clearCards = 0; // card reads given outside the secure channel
        std::optional<osdp::Block> installedKey; // the last key received by osdp_KEYSET
    };

    enum class Corruption { BadCheck, WrongAddress, CutShort, OldSequence };

    SimulatedReaders();
    ~SimulatedReaders();
    SimulatedReaders(const SimulatedReaders&) = delete;
    SimulatedReaders& operator=(const SimulatedReaders&) = delete;

    // The pseudo-terminal's device path for osdp.ini's [Ports].
    std::string devicePath() const { return m_devicePath; }

    // Adds a reader at `address` (0..126). `key`: its base key, or nothing while it accepts
    // only the default key.
    void addReader(uint8_t address, std::optional<osdp::Block> key = std::nullopt);
    void setSecureSupported(uint8_t address, bool supported);
    // Whether osdp_CAP reports an LED (function 4) and a buzzer (function 5); both by default.
    void setLedSupported(uint8_t address, bool supported);
    void setBuzzerSupported(uint8_t address, bool supported);
    // A reader that requires the secure channel answers only osdp_ID and osdp_CAP in the clear
    // and NAKs every other command there (encrypted communication required).
    void setRequireSecure(uint8_t address, bool required);
    void unplug(uint8_t address);
    void plug(uint8_t address);
    void setReplyDelay(uint8_t address, std::chrono::milliseconds delay);
    // Corrupts the next reply with this code (osdp_RAW: 0x50) once, on the line only: a
    // repeated command gets the reply as it should have been.
    void corruptNextReply(uint8_t address, Corruption corruption, uint8_t replyCode);
    // Every reply frame goes through `rewrite` (reader address, the bytes as they would go on
    // the line) just before it is sent; what it returns goes instead. Called on the simulator's
    // thread, without its lock held; an empty function ends the rewriting.
    void rewriteReplies(std::function<osdp::Bytes(uint8_t address, osdp::Bytes frame)> rewrite);
    // 0: reply at once; otherwise spend the line time of each command (before it is carried
    // out) and of each reply (before it is sent) at this rate.
    void setBaudRate(int baudRate);

    // A card read of `bitCount` bits, most significant bit first in `bytes`.
    void presentBits(uint8_t address, osdp::Bytes bytes, uint16_t bitCount);
    // `number` as a card read of `bitCount` bits (at most 64).
    void presentNumber(uint8_t address, uint64_t number, uint16_t bitCount);
    // A card read as text (osdp_FMT).
    void presentText(uint8_t address, const std::string& text);
    size_t waitingCards(uint8_t address) const;

    std::vector<Output> outputs() const;
    std::vector<Indication> indications() const;
    Counters counters(uint8_t address) const;
    // Called on the simulator's thread for every output command carried out.
    void onOutput(std::function<void(const Output&)> callback);

    // Waits until `condition` holds (checked after every frame) or `timeout` passes.
    bool waitUntil(const std::function<bool()>& condition,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

private:
    struct CardRead {
        bool text = false;
        osdp::Bytes bytes;
        uint16_t bitCount = 0;
    };
    struct Reader {
        uint8_t address = 0;
        std::optional<osdp::Block> key;
        bool secureSupported = true;
        bool ledSupported = true;
        bool buzzerSupported = true;
        bool requireSecure = false;
        bool plugged = true;
        std::chrono::milliseconds delay { 0 };
        std::optional<Corruption> corruption;
        uint8_t corruptedCode = 0;
        std::deque<CardRead> cards;
        osdp::SecureChannel secure { osdp::SecureChannel::Side::Reader };
        bool haveLast = false;
        uint8_t lastSequence = 0;
        osdp::Bytes lastReply;
        Counters counters;
    };

    void run();
    void handleFrame(const osdp::Decoded& frame);
    osdp::Bytes answer(Reader& reader, const osdp::Packet& command, bool secured);
    osdp::Packet reply(
        const Reader& reader, const osdp::Packet& command, uint8_t code, osdp::Bytes data = {});
    osdp::Packet nak(Reader& reader, const osdp::Packet& command, osdp::NakReason reason);
    void send(osdp::Bytes frame);

    int m_master = -1;
    int m_slave = -1;
    std::string m_devicePath;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_baudRate { 0 };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint8_t, Reader> m_readers;
    std::vector<Output> m_outputs;
    std::vector<Indication> m_indications;
    uint64_t m_carriedOut = 0;
    std::function<void(const Output&)> m_onOutput;
    std::function<osdp::Bytes(uint8_t, osdp::Bytes)> m_rewrite;
    std::thread m_thread;
};

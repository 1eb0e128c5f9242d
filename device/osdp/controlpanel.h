#pragma once

#include "busline.h"
#include "eventlog.h"
#include "librarysettings.h"
#include "securechannel.h"
#include "serialport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The OSDP control panel on one serial port. Its bus thread polls every reader it has been
// asked about, one frame on the line at a time: identification and capabilities when a reader
// first answers (both logged), the secure channel where its key and the settings call for it
// (a reader with a key is driven through it or not at all), then osdp_POLL in turn. An output
// command is the very next frame on the line; the grant's LED and beep follow it, before the
// next poll. A reader that misses three replies in a row is off the bus; it is tried again
// every second and started afresh when it answers. Card reads wait in a small queue per
// reader. When the serial device fails, every reader is off the bus and the same device is
// opened again every second; once it opens, the readers are started afresh.
//
// read(), deleteCard() and relay() are the library's calls: any thread may make them; they
// never touch the line. read() returns at once with a waiting card, or when a card came at
// another reader since this one was last read; otherwise it waits at most for this reader's
// next poll. The destructor stops the bus thread and closes the port.
class ControlPanel {
public:
    enum Result : int32_t {
        Ok = 0,
        PortNotOpen = 1,
        BadPort = 2,
        BadBaudRate = 3,
        ReaderOffline = 4,
        BadArgument = 5,
        PortUnavailable = 6,
    };

    static constexpr size_t MaxWaitingCards = 16;
    static constexpr int MissedRepliesOffline = 3;
    static constexpr std::chrono::milliseconds OfflineRetry { 1000 };
    static constexpr std::chrono::milliseconds RefusedRetry { 10000 };

    ControlPanel(LibrarySettings settings, int port, int baudRate);
    ~ControlPanel();
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // Opens the port and starts the bus thread; empty on success, otherwise why not.
    std::string start();

    int port() const { return m_port; }
    int baudRate() const { return m_baudRate; }

    // 0 and the oldest waiting card (or an empty text) for a reader that answers;
    // ReaderOffline for one that does not answer or is refused; BadArgument without a buffer.
    // The buffer receives at most 101 bytes.
    int32_t read(int reader, char* buffer);
    // Drops the card that the last read of this reader delivered.
    int32_t deleteCard(int reader);
    // Queues osdp_OUT pulsing output `relay` (0..255) of the reader for PulseMs.
    int32_t relay(int reader, int relay);

private:
    enum class Presence { Unknown, Online, Offline, Refused };
    enum class Handshake { Opened, NoReply, KeyRefused, Failed };

    struct Answer {
        bool replied = false;
        bool securityFailed = false;
        osdp::Packet packet;
    };

    // One reader's state. The fields above the line are shared with the callers (m_mutex);
    // the ones below belong to the bus thread alone.
    struct Reader {
        explicit Reader(int address)
            : address(uint8_t(address))
        {
        }
        const uint8_t address;
        Presence presence = Presence::Unknown;
        std::deque<std::string> cards;
        bool delivered = false;
        std::deque<uint8_t> outputs;
        uint64_t turns = 0;
        std::chrono::steady_clock::time_point nextAttempt {};
        uint64_t cardsSeen = 0; // m_cardsQueued when this reader was last read
        // ----
        bool ready = false;
        uint8_t sequence = 0;
        int missed = 0;
        osdp::SecureChannel secure { osdp::SecureChannel::Side::ControlPanel };
        bool hasLed = false;
        bool hasBuzzer = false;
        std::deque<uint8_t> grantSignals; // osdp_LED, osdp_BUZ of a grant, still to be sent
    };

    void run();
    void recoverPort();
    Reader* nextReader();
    void turn(Reader& reader);
    void bringUp(Reader& reader);
    Handshake handshake(Reader& reader, const osdp::Block& key, bool defaultKey);
    bool installKey(Reader& reader, const osdp::Block& key);
    void poll(Reader& reader);
    void sendOutput(Reader& reader, uint8_t output);
    void sendSignal(Reader& reader, uint8_t code);
    void handleReply(Reader& reader, const osdp::Packet& reply);
    Answer transact(Reader& reader, uint8_t code, osdp::Bytes data, int sends = 3,
        const osdp::Bytes* securityBlock = nullptr, uint8_t securityType = 0);

    void markOnline(Reader& reader, const std::string& how);
    void markOffline(Reader& reader, const std::string& why = "no reply");
    void refuse(Reader& reader, const std::string& why);
    void enqueueCard(Reader& reader, std::string card);
    void finishTurn(Reader& reader);
    void log(const Reader& reader, const std::string& text);
    Reader& readerLocked(int address);

    const LibrarySettings m_settings;
    const int m_port;
    const int m_baudRate;
    const std::string m_device;
    EventLog m_log;
    SerialPort m_serial;
    std::unique_ptr<BusLine> m_line;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, std::unique_ptr<Reader>> m_readers;
    int m_cursor = -1;
    bool m_stopping = false;
    uint64_t m_cardsQueued = 0; // every card read queued so far, at any reader
    // After a card came, the next poll holds back this long for the caller's output command.
    std::chrono::steady_clock::time_point m_holdFor {};
    std::thread m_thread;
};

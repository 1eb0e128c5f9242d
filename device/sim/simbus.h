#pragma once

#include "busjournal.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace contasim {

// Results of the library's calls. 0 is success; the station only tells 0 from the rest.
enum Result : int32_t {
    Ok = 0,
    PortNotOpen = 1, // a call before a successful ContA_OpenPort
    BadPort = 2, // port number outside 1..255
    BadBaudRate = 3, // not a standard serial rate
    NoAnswer = 4, // reader off the bus: outside 0..255, taken offline, or made to fail a call
    BadArgument = 5, // relay outside 0..3, or no card buffer
    PortUnavailable = 6, // the bus's socket could not be served (e.g. another bus holds the port)
};

// The simulated bus behind one opened port: readers 0..255, each with a queue of presented
// cards, an online flag and the relay pulses it was given. The library's calls (read,
// deleteCard, relay) come from the host's threads and take the time the frames would take on
// the line (frametiming.h), sleeping, one exchange at a time. Commands from the socket
// (handleCommand) come from the server thread. Both may run at once; the state is locked.
class SimBus {
public:
    static constexpr std::chrono::milliseconds PulseLength { 500 };
    static constexpr std::size_t KeptPulses = 1000;

    SimBus(int port, int32_t baudRate);

    int port() const { return m_port; }
    void setBaudRate(int32_t baudRate);

    int32_t read(int32_t reader, char* cardBuffer);
    int32_t deleteCard(int32_t reader);
    int32_t relay(int32_t reader, int32_t relay);

    // Runs one command line (see protocol.h) and returns the whole reply, newline-terminated.
    // A malformed command changes nothing and gets an "ERR" reply.
    std::string handleCommand(std::string_view line);

private:
    struct Reader {
        std::deque<std::string> cards;
        bool delivered = false; // the front card went out with the last read
        bool offline = false;
        // The next this many relay or delete calls get no answer while reads still do: a
        // reader that drops off the bus between a read and its pulse, or a delete that is lost.
        uint64_t failRelays = 0;
        uint64_t failDeletes = 0;
    };
    struct Pulse {
        uint64_t seq;
        int reader;
        int relay;
        int64_t startMs; // since 1970-01-01 UTC
        int64_t startUs; // monotonic clock, as presented cards are stamped
        std::chrono::steady_clock::time_point ends;
    };
    struct Counters {
        uint64_t reads = 0;
        uint64_t cardsDelivered = 0;
        uint64_t deletes = 0;
        uint64_t relays = 0;
        uint64_t unanswered = 0;
        uint64_t relaysFailed = 0; // made to fail by relayfail (also counted as unanswered)
        uint64_t deletesFailed = 0; // made to fail by deletefail (also counted as unanswered)
        std::chrono::microseconds lineTime { 0 };
    };

    Reader* onBus(int32_t reader);
    // One exchange of frames with `reader`: holds the line, counts the call in `counter`, and
    // when the reader is on the bus runs `answer` (state lock held), which returns the
    // answer's size in bytes; a reader off the bus, or one whose `failures` (when given) are
    // above 0, costs the longest answer's time instead and runs `failed` (state lock held).
    // Sleeps until the frames' time has passed. Ok or NoAnswer.
    template <typename Answer, typename Failed>
    int32_t exchange(int32_t reader, int requestBytes, uint64_t Counters::*counter, Answer answer,
        uint64_t Reader::*failures, Failed failed);
    template <typename Answer>
    int32_t exchange(int32_t reader, int requestBytes, uint64_t Counters::*counter, Answer answer)
    {
        return exchange(reader, requestBytes, counter, answer, nullptr, [](Reader&) {});
    }
    // The time a call with `bytes` of frames takes, added to the busy time. State lock held.
    std::chrono::microseconds charge(int bytes);

    std::string present(const std::vector<std::string_view>& args);
    std::string setOffline(const std::vector<std::string_view>& args, bool offline);
    std::string setFailures(
        const std::vector<std::string_view>& args, uint64_t Reader::*failures, const char* usage);
    std::string queue(const std::vector<std::string_view>& args);
    std::string pulses(const std::vector<std::string_view>& args);
    std::string stats();
    std::string reset();

    const int m_port;
    std::mutex m_lineMutex; // one frame exchange on the line at a time; held while sleeping
    std::mutex m_stateMutex; // everything below
    int32_t m_baudRate;
    std::array<Reader, 256> m_readers;
    std::deque<Pulse> m_pulses;
    uint64_t m_nextPulse = 1;
    Counters m_counters;
    const std::chrono::steady_clock::time_point m_openedAt;
    BusJournal m_journal; // opt-in journal file and the longest read gaps, locked by itself
};

} // namespace contasim

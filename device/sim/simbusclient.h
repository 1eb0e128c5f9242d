#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by SimBusClient when no bus serves the port, the bus went away, or it refused a command
// (what() then holds the bus's reason).
class SimBusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One relay pulse the bus was given. Pulses are numbered from 1 in the order they were given.
struct SimPulse {
    uint64_t seq = 0;
    int reader = 0;
    int relay = 0;
    int64_t startMs = 0; // milliseconds since 1970-01-01 UTC
    int durationMs = 0;
    bool active = false; // still switched on when the bus answered
    // The start again, in microseconds on the system's monotonic clock (the clock of
    // SimBusClient::present's result); 0 from a bus that does not say.
    int64_t startMonotonicUs = 0;
};

struct SimBusStats {
    int port = 0;
    int baudRate = 0;
    int64_t uptimeMs = 0;
    uint64_t reads = 0; // ContA_Read calls
    uint64_t cardsDelivered = 0; // reads that delivered a card
    uint64_t deletes = 0;
    uint64_t relays = 0;
    uint64_t unanswered = 0; // calls to readers off the bus (and the failures below)
    uint64_t relaysFailed = 0; // relay calls made to fail by failRelays
    uint64_t deletesFailed = 0; // delete calls made to fail by failDeletes
    int64_t busyMs = 0; // time the calls spent on the line
    uint64_t waiting = 0; // cards waiting at all readers
    int offline = 0; // readers taken off the bus
};

// Talks to the simulated bus that a process opened with ContA_OpenPort(port, ...), through its
// socket (see socketPath()). Each call is one request on a fresh connection, so a client can be
// used before the bus starts and after it restarts; it never blocks for more than a few seconds.
// Plain C++, no Qt. Not shared between threads without a lock.
class SimBusClient {
public:
    explicit SimBusClient(int port = 1);

    int port() const { return m_port; }
    std::string socketPath() const;
    // True when a bus serves the port.
    bool isRunning() const;

    // Queues `card` at `reader`; the next reads of that reader deliver it until it is deleted.
    // Returns the moment the bus queued it, in microseconds on the system's monotonic clock
    // (std::chrono::steady_clock on Linux), 0 from a bus that does not say.
    int64_t present(int reader, const std::string& card);
    // Takes the reader off the bus (its calls fail) or puts it back; its cards stay queued.
    void offline(int reader);
    void online(int reader);
    // The next `count` relay (or delete) calls to `reader` get no answer (result 4) while its
    // reads still answer; 0 clears. A failed delete leaves the delivered card queued.
    void failRelays(int reader, uint64_t count = 1);
    void failDeletes(int reader, uint64_t count = 1);
    // Cards waiting at `reader`, oldest first.
    std::vector<std::string> queue(int reader);
    // Relay pulses numbered above `afterSeq` (the bus keeps its last 1000).
    std::vector<SimPulse> pulses(uint64_t afterSeq = 0);
    SimBusStats stats();
    // Empties every queue, puts every reader back, forgets pulses and counters.
    void reset();

    // Sends one command line (without newline) and returns the reply's data lines.
    std::vector<std::string> command(const std::string& line) const;

private:
    int m_port;
};

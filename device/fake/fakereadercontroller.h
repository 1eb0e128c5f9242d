#pragma once

#include "readercontroller.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// An in-process reader bus for tests of the code that drives a ReaderController. It behaves like
// the simulated bus (device/sim): every reader number answers unless it was set offline; a reader
// holds a queue of presented cards and Read reports the oldest one (or an empty text) until
// Delete drops the card just delivered. It records every call in order, and can be told to fail
// or throw.
//
// Not thread-safe; use it from the test's thread, as the station uses its controller.
class FakeReaderController : public ReaderController {
public:
    enum class Op { OpenPort, Read, Delete, Relay };

    struct Call {
        Op op;
        int32_t first; // port for OpenPort, reader number otherwise
        int32_t second; // baud rate for OpenPort, relay for Relay, 0 otherwise
        int32_t result;
        bool operator==(const Call&) const = default;
    };

    // Result of every following OpenPort (0 by default).
    void setOpenPortResult(int32_t result) { m_openPortResult = result; }
    // Queues a card at the reader. Up to CardBuffer::Size characters are written by Read; a card
    // of exactly that length fills the buffer with no NUL, as a library may do.
    void present(int32_t reader, const std::string& card);
    // An offline reader does not answer: Read, Delete and Relay return NotAnswering. Cards
    // presented meanwhile stay queued.
    void setOffline(int32_t reader, bool offline = true);
    // The next call of `op` (for any reader, or only for `reader`) throws StationError(message)
    // instead of answering. The call is still recorded, with result -1.
    void throwOnNext(Op op, const QString& message, std::optional<int32_t> reader = std::nullopt);
    // The next `times` calls of `op` (Delete or Relay; for any reader, or only for `reader`)
    // return `result` and do nothing, as a reader that dropped off the bus for a moment.
    void failNext(
        Op op, int32_t result, int times = 1, std::optional<int32_t> reader = std::nullopt);
    // When set, a Read that finds no card returns success without writing the buffer, as a
    // library may do: whatever the buffer held stays there.
    void setLeavesBufferUntouched(bool untouched) { m_leavesBufferUntouched = untouched; }
    // Runs after every recorded call, e.g. to stop a scanning loop after so many reads.
    void setCallHook(std::function<void(const Call&)> hook) { m_hook = std::move(hook); }

    static constexpr int32_t NotAnswering = 4;

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> calls(Op op) const;
    // Reader numbers of every Read / Delete, in call order.
    std::vector<int32_t> reads() const;
    std::vector<int32_t> deletes() const;
    // (reader, relay) of every Relay, in call order.
    std::vector<std::pair<int32_t, int32_t>> relays() const;
    // (reader, relay) of every Relay that answered 0: the turnstiles that really opened.
    std::vector<std::pair<int32_t, int32_t>> pulses() const;
    // Cards still queued at the reader, oldest first.
    std::vector<std::string> waiting(int32_t reader) const;
    void clearCalls() { m_calls.clear(); }

    int32_t OpenPort(int32_t port, int32_t baudRate) override;
    int32_t Read(int32_t readerId, char* cardBuffer) override;
    int32_t Delete(int32_t readerId) override;
    int32_t Relay(int32_t readerId, int32_t relay) override;

private:
    struct Reader {
        std::deque<std::string> cards;
        bool delivered = false;
    };
    struct PlannedFailure {
        Op op;
        int32_t result;
        std::optional<int32_t> reader;
    };
    struct PlannedThrow {
        Op op;
        QString message;
        std::optional<int32_t> reader;
    };

    int32_t record(Op op, int32_t first, int32_t second, int32_t result);
    void throwIfPlanned(Op op, int32_t first, int32_t second);
    // The result of a planned failure of this call, used up; nullopt when none is planned.
    std::optional<int32_t> plannedFailure(Op op, int32_t reader);

    int32_t m_openPortResult = 0;
    std::map<int32_t, Reader> m_readers;
    std::set<int32_t> m_offline;
    std::vector<PlannedThrow> m_throws;
    std::vector<PlannedFailure> m_failures;
    bool m_leavesBufferUntouched = false;
    std::vector<Call> m_calls;
    std::function<void(const Call&)> m_hook;
};

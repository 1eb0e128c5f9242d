/*
 * Implements the simulated reader bus behind one port. The library calls (read, deleteCard, relay)
 * go through exchange, which does three things in turn: it serialises calls on the line mutex,
 * updates reader state and counters under the state mutex, and then sleeps for the time the frames
 * would take at the current baud rate. Text commands from the socket arrive through handleCommand,
 * which splits the line into words, takes the state mutex and hands off to one handler per
 * command; each handler returns a complete OK or ERR reply. A read marks the front card as
 * delivered, and a delete removes the front card only when the last read delivered it, so a card
 * stays queued until it has been both read and deleted.
 */
#include "simbus.h"

#include "frametiming.h"
#include "protocol.h"

#include <cstring>
#include <sys/prctl.h>
#include <thread>

namespace contasim {

using std::chrono::steady_clock;
using Words = std::vector<std::string_view>;

namespace {

    // Builds the success reply: "OK", the number of data lines, then each line, so ok({"a","b"})
    // gives "OK 2\na\nb\n"; the client reads exactly that many lines after the status.
    std::string ok(const std::vector<std::string>& lines = {})
    {
        std::string reply = "OK " + std::to_string(lines.size()) + "\n";
        for (const std::string& line : lines)
            reply += line + "\n";
        return reply;
    }

    // Error replies are always one line; the client makes the text after "ERR " its exception
    // message.
    std::string error(const std::string& message) { return "ERR " + message + "\n"; }

    // Gives the command handlers the same reader range that onBus applies to library calls.
    bool parseReader(std::string_view text, int& reader)
    {
        long long value = 0;
        if (!parseNumber(text, MinReader, MaxReader, value))
            return false;
        reader = int(value);
        return true;
    }

    // Microseconds on steady_clock, which is CLOCK_MONOTONIC on Linux: one clock for every
    // process of the machine, so a client can compare the bus's stamps with its own.
    int64_t monotonicUs(steady_clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    }

    // Shared message for every handler that rejects a reader argument, built from the same limits
    // parseReader checks.
    const std::string BadReader = "reader number must be a whole number from "
        + std::to_string(MinReader) + " to " + std::to_string(MaxReader);

} // namespace

// m_openedAt is the start of the uptime that stats reports; the journal is given the same port.
SimBus::SimBus(int port, int32_t baudRate)
    : m_port(port)
    , m_baudRate(baudRate)
    , m_openedAt(steady_clock::now())
    , m_journal(port)
{
}

// Takes the state lock because charge reads m_baudRate under that lock while exchanges may be
// running; a new rate applies from the next exchange on.
void SimBus::setBaudRate(int32_t baudRate)
{
    std::lock_guard state(m_stateMutex);
    m_baudRate = baudRate;
}

// Returns null for a reader outside the range or taken offline, and exchange treats null as no
// answer; the range test comes first, so m_readers is indexed only within its bounds. The caller
// holds the state lock.
SimBus::Reader* SimBus::onBus(int32_t reader)
{
    if (reader < MinReader || reader > MaxReader || m_readers[reader].offline)
        return nullptr;
    return &m_readers[reader];
}

// Frame time for the bytes at the current baud rate, per timing::callTime; it is accumulated so
// stats can report busy_ms.
std::chrono::microseconds SimBus::charge(int bytes)
{
    const auto cost = timing::callTime(bytes, m_baudRate);
    m_counters.lineTime += cost;
    return cost;
}

template <typename Answer, typename Failed>
int32_t SimBus::exchange(int32_t reader, int requestBytes, uint64_t Counters::*counter,
    Answer answer, uint64_t Reader::*failures, Failed failed)
{
    // Every exchange takes the line mutex before the state mutex. handleCommand takes only the
    // state mutex, so a command never waits for an exchange's sleep.
    std::lock_guard line(m_lineMutex);
    // start is read after the line is held, so a call queued behind another waits for that call
    // and then takes its own full frame time.
    const auto start = steady_clock::now();
    int32_t result = Ok;
    std::chrono::microseconds cost {};
    {
        std::lock_guard state(m_stateMutex);
        ++(m_counters.*counter);
        Reader* r = onBus(reader);
        // Forced failures are checked first and use up one count per call. With failRelays at 2,
        // the next two relay calls to that reader return NoAnswer and the third is answered. Reads
        // pass nullptr for failures, so they never fail this way.
        if (r && failures && (*r).*failures > 0) {
            --((*r).*failures);
            failed(*r);
            ++m_counters.unanswered;
            result = NoAnswer;
            // A call without an answer is charged the longest possible answer, so it takes at
            // least as long as any answered call of the same kind.
            cost = charge(requestBytes + timing::longestAnswerBytes());
        } else if (r) {
            cost = charge(requestBytes + answer(*r, start));
        } else {
            ++m_counters.unanswered;
            result = NoAnswer;
            cost = charge(requestBytes + timing::longestAnswerBytes());
        }
    }
    // A serial line's frame ends on time. The kernel lets a sleeping thread oversleep by its
    // timer slack (50 us by default), which on a fast line would add a tenth of a poll to every
    // call; the calling thread's slack is set to the least once.
    static thread_local const bool precise = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
    // Sleeps with only the line lock held, so calls are spaced by their frame time while socket
    // commands still run.
    std::this_thread::sleep_until(start + cost);
    return result;
}

int32_t SimBus::read(int32_t reader, char* cardBuffer)
{
    if (!cardBuffer)
        return BadArgument;
    // The journal notes the read before it waits for the line, so the moment the read was issued
    // is recorded even when another exchange holds the line.
    m_journal.readStarted(reader);
    return exchange(reader, timing::readRequestBytes(), &Counters::reads,
        [&](Reader& r, steady_clock::time_point) {
            // Each read sets delivered afresh; reading an empty queue clears it, so a delete after
            // that read removes nothing. The buffer gets the card NUL-terminated, or an empty
            // string when no card waits, and the answer size follows the card's length.
            r.delivered = !r.cards.empty();
            const std::string card = r.delivered ? r.cards.front() : std::string();
            std::memcpy(cardBuffer, card.data(), card.size());
            cardBuffer[card.size()] = '\0';
            if (r.delivered)
                ++m_counters.cardsDelivered;
            return timing::readAnswerBytes(int(card.size()));
        });
}

int32_t SimBus::deleteCard(int32_t reader)
{
    return exchange(
        reader, timing::deleteRequestBytes(), &Counters::deletes,
        [&](Reader& r, steady_clock::time_point) {
            // Only a card the last read delivered is removed and journaled as taken; a delete with
            // nothing delivered still answers Ok.
            if (r.delivered) {
                m_journal.cardTaken(reader, r.cards.front());
                r.cards.pop_front();
                r.delivered = false;
            }
            return timing::deleteAnswerBytes();
        },
        &Reader::failDeletes,
        [&](Reader& r) {
            // A forced failure leaves the queue and the delivered flag untouched, so a later
            // delete can still take the card. The journal gets the front card if it was delivered,
            // otherwise "-".
            ++m_counters.deletesFailed;
            m_journal.deleteFailed(
                reader, r.delivered ? std::string_view(r.cards.front()) : std::string_view("-"));
        });
}

int32_t SimBus::relay(int32_t reader, int32_t relay)
{
    // The relay number is checked before the line is taken, so a bad relay returns BadArgument at
    // once, without line time or a count.
    if (relay < MinRelay || relay > MaxRelay)
        return BadArgument;
    return exchange(
        reader, timing::relayRequestBytes(), &Counters::relays,
        [&](Reader&, steady_clock::time_point start) {
            // Each pulse is stamped twice: wall-clock milliseconds for display, and the monotonic
            // start in microseconds for comparison with the stamps on presented cards. ends is
            // start plus PulseLength, and pulses uses it to tell active from ended.
            const auto startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            m_pulses.push_back({ m_nextPulse++, reader, relay, startMs.count(), monotonicUs(start),
                start + PulseLength });
            // Drops the oldest pulse beyond KeptPulses. Sequence numbers keep rising, so a client
            // asking for pulses after a dropped seq just gets those still kept.
            if (m_pulses.size() > KeptPulses)
                m_pulses.pop_front();
            m_journal.pulse(m_pulses.back().seq, reader, relay, m_pulses.back().startMs);
            return timing::relayAnswerBytes();
        },
        &Reader::failRelays,
        [&](Reader&) {
            ++m_counters.relaysFailed;
            m_journal.relayFailed(reader, relay);
        });
}

std::string SimBus::handleCommand(std::string_view line)
{
    // The trailing '\r' is removed before the length check, so a CRLF line is measured without it.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() > MaxLineLength)
        return error("line too long (at most " + std::to_string(MaxLineLength) + " bytes)");
    const Words words = splitWords(line);
    if (words.empty())
        return error("empty command");
    const std::string_view command = words.front();
    const Words args(words.begin() + 1, words.end());

    // Parsing happens before the lock; every handler below runs under the state lock and none
    // takes the line lock.
    std::lock_guard state(m_stateMutex);
    if (command == "present") {
        std::string reply = present(args);
        int reader = 0;
        // present returns OK only with exactly two arguments, so args[0] and args[1] exist when
        // the journal records the card.
        if (reply.starts_with("OK") && parseReader(args[0], reader))
            m_journal.cardPresented(reader, args[1]);
        return reply;
    }
    if (command == "offline")
        return setOffline(args, true);
    if (command == "online")
        return setOffline(args, false);
    if (command == "relayfail")
        return setFailures(args, &Reader::failRelays, "usage: relayfail READER [COUNT]");
    if (command == "deletefail")
        return setFailures(args, &Reader::failDeletes, "usage: deletefail READER [COUNT]");
    if (command == "queue")
        return queue(args);
    if (command == "pulses")
        return pulses(args);
    if (command == "stats" && args.empty())
        return stats();
    if (command == "reset" && args.empty())
        return reset();
    // stats and reset take no arguments; with extra words they get a usage error instead of
    // "unknown command".
    if (command == "stats" || command == "reset")
        return error("usage: " + std::string(command));
    return error("unknown command");
}

std::string SimBus::present(const Words& args)
{
    if (args.size() != 2)
        return error("usage: present READER CARD");
    int reader = 0;
    if (!parseReader(args[0], reader))
        return error(BadReader);
    if (const std::string why = checkCard(args[1]); !why.empty())
        return error(why);
    Reader& r = m_readers[reader];
    // Each reader's queue is capped at MaxWaitingCards. The OK reply carries the monotonic
    // microsecond time at which the card was queued.
    if (r.cards.size() >= MaxWaitingCards)
        return error("reader " + std::to_string(reader) + " already holds "
            + std::to_string(MaxWaitingCards) + " cards");
    r.cards.emplace_back(args[1]);
    return ok({ std::to_string(monotonicUs(steady_clock::now())) });
}

std::string SimBus::setOffline(const Words& args, bool offline)
{
    if (args.size() != 1)
        return error(offline ? "usage: offline READER" : "usage: online READER");
    int reader = 0;
    if (!parseReader(args[0], reader))
        return error(BadReader);
    // Only flips the flag: cards queued at an offline reader stay and can be read once it is back
    // online.
    m_readers[reader].offline = offline;
    return ok();
}

std::string SimBus::setFailures(const Words& args, uint64_t Reader::*failures, const char* usage)
{
    // COUNT defaults to 1 and replaces any pending failures instead of adding to them, so
    // "relayfail 5 0" clears reader 5. A bad count reports usage before the reader is checked.
    long long count = 1;
    int reader = 0;
    if (args.empty() || args.size() > 2
        || (args.size() == 2 && !parseNumber(args[1], 0, 1'000'000'000, count)))
        return error(usage);
    if (!parseReader(args[0], reader))
        return error(BadReader);
    m_readers[reader].*failures = uint64_t(count);
    return ok();
}

std::string SimBus::queue(const Words& args)
{
    if (args.size() != 1)
        return error("usage: queue READER");
    int reader = 0;
    if (!parseReader(args[0], reader))
        return error(BadReader);
    const auto& cards = m_readers[reader].cards;
    // Lists the queue front first; the first line is the card the next read returns.
    return ok({ cards.begin(), cards.end() });
}

std::string SimBus::pulses(const Words& args)
{
    long long after = 0;
    // AFTER is exclusive: "pulses 3" returns seq 4 and up. With no argument after stays 0, and
    // since seqs start at 1, every kept pulse is listed.
    if (args.size() > 1 || (args.size() == 1 && !parseNumber(args[0], 0, INT64_MAX, after)))
        return error("usage: pulses [AFTER], AFTER a pulse number");
    const auto now = steady_clock::now();
    std::vector<std::string> lines;
    for (const Pulse& p : m_pulses) {
        if (p.seq <= uint64_t(after))
            continue;
        // Fields in order: seq, reader, relay, wall-clock start in ms, length in ms, active or
        // ended, monotonic start in µs.
        lines.push_back(std::to_string(p.seq) + " " + std::to_string(p.reader) + " "
            + std::to_string(p.relay) + " " + std::to_string(p.startMs) + " "
            + std::to_string(PulseLength.count()) + (now < p.ends ? " active " : " ended ")
            + std::to_string(p.startUs));
    }
    return ok(lines);
}

std::string SimBus::stats()
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // waiting and offline are totals over all 256 readers at the moment of the call.
    size_t waiting = 0;
    int offline = 0;
    for (const Reader& r : m_readers) {
        waiting += r.cards.size();
        offline += r.offline ? 1 : 0;
    }
    const auto uptime = duration_cast<milliseconds>(steady_clock::now() - m_openedAt);
    std::vector<std::string> lines {
        "port " + std::to_string(m_port),
        "baud " + std::to_string(m_baudRate),
        "uptime_ms " + std::to_string(uptime.count()),
        "reads " + std::to_string(m_counters.reads),
        "cards_delivered " + std::to_string(m_counters.cardsDelivered),
        "deletes " + std::to_string(m_counters.deletes),
        "relays " + std::to_string(m_counters.relays),
        "unanswered " + std::to_string(m_counters.unanswered),
        "relays_failed " + std::to_string(m_counters.relaysFailed),
        "deletes_failed " + std::to_string(m_counters.deletesFailed),
        "busy_ms " + std::to_string(duration_cast<milliseconds>(m_counters.lineTime).count()),
        "waiting " + std::to_string(waiting),
        "offline " + std::to_string(offline),
    };
    // The journal's longest-gaps line goes last; its format belongs to BusJournal.
    lines.push_back(m_journal.longestGapsLine());
    return ok(lines);
}

std::string SimBus::reset()
{
    // Value-initialising the array empties every queue and clears delivered, offline and forced
    // failures. m_nextPulse is left as is, so pulse numbers keep rising across a reset.
    m_readers = {};
    m_pulses.clear();
    m_counters = {};
    m_journal.forgetGaps();
    return ok();
}

} // namespace contasim

/*
 * Plays a traffic plan as a single-threaded event loop. The next arrival comes from exponentially
 * distributed gaps and the next departure from a min-heap of exits; the loop sleeps until the
 * earlier of the two, and an exit that is due goes before an arrival. Each card is either in the
 * outside pool or in the heap, and it moves between them on entry and exit. All random draws come
 * from one generator seeded with plan.seed.
 */
#include "guesttraffic.h"

#include "simbusclient.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <ostream>
#include <queue>
#include <random>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Operator> lets std::greater turn the priority_queue into a min-heap, so top() is the earliest
// departure.
struct Exit {
    Clock::time_point at;
    std::string card;
    bool operator>(const Exit& other) const { return at > other.at; }
};

// Local wall-clock time with milliseconds padded to three digits, for example "14:03:07.045".
std::string timeOfDay()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    std::ostringstream text;
    text << std::put_time(&local, "%H:%M:%S") << '.' << std::setw(3) << std::setfill('0')
         << millis.count();
    return text.str();
}

} // namespace

GuestTraffic::GuestTraffic(TrafficPlan plan)
    : m_plan(std::move(plan))
{
}

void GuestTraffic::run(SimBusClient& bus, std::ostream& log, const std::atomic<bool>& stop)
{
    std::mt19937_64 random(m_plan.seed);
    // The rate is per second, so perMinute 6 gives 0.1 and a mean gap of 10 s;
    // exponential_distribution needs a positive rate.
    std::exponential_distribution<double> gap(m_plan.perMinute / 60.0);
    // Stays are drawn in whole milliseconds, both bounds inclusive.
    std::uniform_int_distribution<long long> stay(m_plan.minStay.count(), m_plan.maxStay.count());
    // Items must not be empty, because the upper bound is size() - 1.
    auto pick = [&](const auto& items) {
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random)];
    };
    auto nextGap = [&] {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(gap(random)));
    };

    std::vector<std::string> outside = m_plan.cards;
    std::priority_queue<Exit, std::vector<Exit>, std::greater<>> inside;
    const Clock::time_point start = Clock::now();
    const auto end = m_plan.duration ? std::optional(start + *m_plan.duration) : std::nullopt;
    Clock::time_point nextArrival = start + nextGap();
    uint64_t entered = 0;
    // Arrivals count as done only when a guest bound is set.
    auto arrivalsDone = [&] { return m_plan.guests && entered >= *m_plan.guests; };

    while (!stop) {
        if (arrivalsDone() && inside.empty())
            return;
        // Once arrivals are done, the time point max() leaves only pending exits to drive the
        // loop.
        Clock::time_point next = arrivalsDone() ? Clock::time_point::max() : nextArrival;
        if (!inside.empty())
            next = std::min(next, inside.top().at);
        // Reaching the duration ends the run with no further presentations, even while guests are
        // inside.
        if (end && next >= *end) {
            std::this_thread::sleep_until(*end);
            return;
        }
        // Sleep in short steps so that a stop request is seen promptly.
        const Clock::time_point now = Clock::now();
        // Sleeps at most 100 ms at a time and re-evaluates on each pass.
        if (now < next) {
            std::this_thread::sleep_until(std::min(next, now + std::chrono::milliseconds(100)));
            continue;
        }

        // When an exit and an arrival are both due, the exit is handled first, so its card can go
        // back to the pool.
        if (!inside.empty() && inside.top().at <= now) {
            const Exit guest = inside.top();
            inside.pop();
            const int reader = pick(m_plan.exitReaders);
            bus.present(reader, guest.card);
            log << timeOfDay() << " exit  reader " << reader << " card " << guest.card << std::endl;
            outside.push_back(guest.card);
            continue;
        }
        // The gap is drawn before the card check, so a guest who finds no card still uses up an
        // arrival slot.
        nextArrival = now + nextGap();
        if (outside.empty())
            continue; // every card is inside: this guest finds none and goes away
        // Takes a uniformly random outside card; erase keeps the pool's order.
        const size_t index = std::uniform_int_distribution<size_t>(0, outside.size() - 1)(random);
        const std::string card = outside[index];
        outside.erase(outside.begin() + std::ptrdiff_t(index));
        const int reader = pick(m_plan.entryReaders);
        bus.present(reader, card);
        log << timeOfDay() << " entry reader " << reader << " card " << card << std::endl;
        ++entered;
        // Entered counts only guests who got a card, which is what the guest bound compares
        // against.
        inside.push({ now + std::chrono::milliseconds(stay(random)), card });
    }
}

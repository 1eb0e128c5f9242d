#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class SimBusClient;

// Random guest traffic on a simulated bus: guests arrive at random (a Poisson stream at
// `perMinute`), each takes a card that is not inside already and presents it at a random entry
// reader, stays for a random time within [minStay, maxStay] and presents the same card at a
// random exit reader. A card is only reused once its guest has left.
struct TrafficPlan {
    std::vector<int> entryReaders { 1 };
    std::vector<int> exitReaders { 2 };
    std::vector<std::string> cards;
    double perMinute = 6.0;
    std::chrono::milliseconds minStay { 10'000 };
    std::chrono::milliseconds maxStay { 60'000 };
    // Ends when either bound is reached: after `duration` (guests still inside stay inside), or
    // once `guests` guests have entered and left. Without either it runs until stopped.
    std::optional<std::chrono::milliseconds> duration;
    std::optional<uint64_t> guests;
    uint64_t seed = 0;
};

class GuestTraffic {
public:
    explicit GuestTraffic(TrafficPlan plan);
    // Presents the cards through `bus`, writing one line per presentation to `log`, until the
    // plan's bound is reached or `stop` is set. Throws SimBusError when the bus fails.
    void run(SimBusClient& bus, std::ostream& log, const std::atomic<bool>& stop);

private:
    TrafficPlan m_plan;
};

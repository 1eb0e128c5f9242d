// readersim: drives the simulated reader bus that a station (or a test) opened with
// ContA_OpenPort. Exit status: 0 done, 1 the bus is not there or refused the command,
// 2 the command line is malformed.

#include "guesttraffic.h"
#include "protocol.h"
#include "simbusclient.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* Usage = R"(usage: readersim [--port N] COMMAND [ARGS]

Drives the simulated reader bus opened with port N (default 1).

commands:
  present READER CARD   present CARD at READER (it waits there until the station deletes it)
  offline READER        take READER off the bus: its calls fail until it is back
  online READER         put READER back on the bus
  relayfail READER [N]  the next N relay calls to READER get no answer (result 4) while its
                        reads still answer: a reader that drops off between a read and its
                        pulse (N default 1; 0 clears)
  deletefail READER [N] the same for delete calls: the card stays in the reader
  queue READER          list the cards waiting at READER
  pulses                list the relay pulses the bus was given
  stats                 show the bus's counters
  reset                 empty every reader, put every reader back, forget pulses and counters
  traffic [OPTIONS]     random guest traffic: each guest presents a card at an entry reader
                        and, after a stay, the same card at an exit reader
    --entry R[,R...]      entry readers (default 1)
    --exit R[,R...]       exit readers (default 2)
    --cards C[,C...]      cards to use (default 1001 to 1020)
    --card-file FILE      cards to use, one a line (blank lines and # comments skipped)
    --rate N              guests arriving per minute on average (default 6)
    --stay MIN[-MAX]      seconds a guest stays inside (default 10-60)
    --duration SECONDS    stop after this long
    --count N             stop once N guests have entered and left
    --seed N              seed of the random choices (default: from the clock)
    Without --duration or --count it runs until interrupted.

READER is a whole number from 0 to 255; CARD is 1 to 100 characters without blanks.
)";

struct UsageError {
    std::string message;
};

std::atomic<bool> g_stop { false };

void requestStop(int) { g_stop = true; }

long long number(const std::string& text, long long min, long long max, const std::string& what)
{
    long long value = 0;
    if (!contasim::parseNumber(text, min, max, value))
        throw UsageError { what + " must be a whole number from " + std::to_string(min) + " to "
            + std::to_string(max) + ", not '" + text + "'" };
    return value;
}

int reader(const std::string& text)
{
    return int(number(text, contasim::MinReader, contasim::MaxReader, "READER"));
}

std::string card(const std::string& text)
{
    if (const std::string why = contasim::checkCard(text); !why.empty())
        throw UsageError { "CARD: " + why };
    return text;
}

double seconds(const std::string& text, const std::string& what)
{
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && value >= 0 && value < 1e9)
            return value;
    } catch (const std::exception&) {
    }
    throw UsageError { what + " must be a number of seconds, not '" + text + "'" };
}

std::chrono::milliseconds millis(double seconds)
{
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

std::vector<int> readerList(const std::string& text)
{
    std::vector<int> readers;
    for (const std::string& part : split(text, ','))
        readers.push_back(reader(part));
    if (readers.empty())
        throw UsageError { "a reader list needs at least one reader" };
    return readers;
}

std::vector<std::string> cardFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw UsageError { "cannot read the card file " + path };
    std::vector<std::string> cards;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto words = contasim::splitWords(line);
        if (words.empty() || words.front().front() == '#')
            continue;
        if (words.size() != 1)
            throw UsageError { "card file " + path + ": one card a line, not '" + line + "'" };
        cards.push_back(card(std::string(words.front())));
    }
    return cards;
}

TrafficPlan trafficPlan(const std::vector<std::string>& args)
{
    TrafficPlan plan;
    bool seeded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size())
            throw UsageError { "traffic: " + option + " needs a value" };
        const std::string& value = args[++i];
        if (option == "--entry") {
            plan.entryReaders = readerList(value);
        } else if (option == "--exit") {
            plan.exitReaders = readerList(value);
        } else if (option == "--cards") {
            plan.cards.clear();
            for (const std::string& c : split(value, ','))
                plan.cards.push_back(card(c));
        } else if (option == "--card-file") {
            plan.cards = cardFile(value);
        } else if (option == "--rate") {
            plan.perMinute = seconds(value, "--rate");
            if (plan.perMinute <= 0)
                throw UsageError { "--rate must be above 0" };
        } else if (option == "--stay") {
            const auto dash = value.find('-');
            const double low = seconds(value.substr(0, dash), "--stay");
            const double high
                = dash == std::string::npos ? low : seconds(value.substr(dash + 1), "--stay");
            if (high < low)
                throw UsageError { "--stay: MIN is above MAX" };
            plan.minStay = millis(low);
            plan.maxStay = millis(high);
        } else if (option == "--duration") {
            plan.duration = millis(seconds(value, "--duration"));
        } else if (option == "--count") {
            plan.guests = uint64_t(number(value, 1, 1'000'000'000, "--count"));
        } else if (option == "--seed") {
            plan.seed = uint64_t(number(value, 0, INT64_MAX, "--seed"));
            seeded = true;
        } else {
            throw UsageError { "traffic: unknown option " + option };
        }
    }
    if (plan.cards.empty()) {
        for (int c = 1001; c <= 1020; ++c)
            plan.cards.push_back(std::to_string(c));
    }
    if (!seeded)
        plan.seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return plan;
}

std::string localTime(int64_t msSinceEpoch)
{
    const std::time_t seconds = std::time_t(msSinceEpoch / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    std::ostringstream text;
    text << std::put_time(&local, "%Y-%m-%d %H:%M:%S") << '.' << std::setw(3) << std::setfill('0')
         << msSinceEpoch % 1000;
    return text.str();
}

void expectArgs(const std::vector<std::string>& args, size_t count, const char* usage)
{
    if (args.size() != count)
        throw UsageError { std::string("usage: readersim [--port N] ") + usage };
}

int run(int port, const std::string& command, const std::vector<std::string>& args)
{
    SimBusClient bus(port);
    if (command == "present") {
        expectArgs(args, 2, "present READER CARD");
        bus.present(reader(args[0]), card(args[1]));
    } else if (command == "offline") {
        expectArgs(args, 1, "offline READER");
        bus.offline(reader(args[0]));
    } else if (command == "online") {
        expectArgs(args, 1, "online READER");
        bus.online(reader(args[0]));
    } else if (command == "relayfail" || command == "deletefail") {
        if (args.empty() || args.size() > 2)
            throw UsageError { "usage: readersim [--port N] " + command + " READER [N]" };
        const int r = reader(args[0]);
        const uint64_t count
            = args.size() == 2 ? uint64_t(number(args[1], 0, 1'000'000'000, "N")) : 1;
        if (command == "relayfail")
            bus.failRelays(r, count);
        else
            bus.failDeletes(r, count);
    } else if (command == "queue") {
        expectArgs(args, 1, "queue READER");
        for (const std::string& c : bus.queue(reader(args[0])))
            std::cout << c << '\n';
    } else if (command == "pulses") {
        expectArgs(args, 0, "pulses");
        std::cout << "seq reader relay started duration_ms state\n";
        for (const SimPulse& p : bus.pulses())
            std::cout << p.seq << ' ' << p.reader << ' ' << p.relay << ' ' << localTime(p.startMs)
                      << ' ' << p.durationMs << ' ' << (p.active ? "active" : "ended") << '\n';
    } else if (command == "stats") {
        expectArgs(args, 0, "stats");
        for (const std::string& line : bus.command("stats"))
            std::cout << line << '\n';
    } else if (command == "reset") {
        expectArgs(args, 0, "reset");
        bus.reset();
    } else if (command == "traffic") {
        const TrafficPlan plan = trafficPlan(args);
        bus.stats(); // fails at once, with the reason, when no bus runs
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        GuestTraffic(plan).run(bus, std::cout, g_stop);
    } else {
        throw UsageError { "unknown command '" + command + "'" };
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        int port = 1;
        size_t i = 0;
        for (; i < words.size() && words[i].rfind("-", 0) == 0; ++i) {
            if (words[i] == "--help" || words[i] == "-h") {
                std::cout << Usage;
                return 0;
            }
            if (words[i] != "--port")
                throw UsageError { "unknown option " + words[i] };
            if (i + 1 >= words.size())
                throw UsageError { "--port needs a number" };
            port = int(number(words[++i], contasim::MinPort, contasim::MaxPort, "--port"));
        }
        if (i >= words.size())
            throw UsageError { "no command given" };
        const std::string command = words[i];
        return run(port, command, { words.begin() + std::ptrdiff_t(i) + 1, words.end() });
    } catch (const UsageError& error) {
        std::cerr << "readersim: " << error.message << "\n(readersim --help lists the commands)\n";
        return 2;
    } catch (const SimBusError& error) {
        std::cerr << "readersim: " << error.what() << '\n';
        return 1;
    }
}

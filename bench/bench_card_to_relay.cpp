// The time a guest feels: from the moment a card is held to a reader until the turnstile's relay
// pulse starts, measured from outside the station through the simulated bus. Twelve entry
// readers with the control statements of the demo's entry reader, no holds, the whole station
// (main window on the offscreen platform) scanning; a driver thread presents one card at a time
// at a random reader after a random pause, and reads the pulse's start. The bus stamps both
// moments on the monotonic clock, so no socket round trip enters the figures.
//
// The floor is what the bus itself costs in the worst case: the card arrives just after its
// reader was polled, waits one whole ring of twelve empty polls, then its own read and its
// delete; the pulse starts with the relay frame. Figures: p50, p99 and max per round and over all
// rounds, the floor from the bus's documented frame timing (frametiming.h), and p99 / floor;
// beside them the same guests against a bare ring of reads on the same bus (listed as 0 cards).
//
// Options (before Google Benchmark's own): --presentations=N per round (default 300),
// --rounds=N (default 3). The 1 000 000-card database is shared with bench_passage
// (facilitydatabase.h); do not run the two at once.

#include "busyoperator.h"
#include "facilitydatabase.h"
#include "frametiming.h"
#include "percentile.h"
#include "printeddialogs.h"
#include "privateruntime.h"

#include <cardbuffer.h>
#include <conta100library.h>
#include <simbusclient.h>
#include <station.h>
#include <stationapp.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace timing = contasim::timing;
using Clock = std::chrono::steady_clock;

constexpr int Port = 1;
constexpr int Readers = 12;
constexpr int CardLength = 8; // "%08d"

int presentationsPerRound = 300;
int rounds = 3;

// The demo's entry reader (demo/seed.cpp): an unknown card is refused, and so is a card that is
// already inside.
const QString CardKnown
    = QStringLiteral("SELECT GIRISKARTID FROM GIRISKART WHERE KARTNO = XCARDID");
const QString InsideNow = QStringLiteral("SELECT PTURNIKEGCID FROM PTURNIKEGC WHERE KARTNO = "
                                         "XCARDID AND ICERIDE = 'E' AND GDEPKODU = XDEPARTMAN");

double ms(std::chrono::microseconds t) { return double(t.count()) / 1000.0; }

std::chrono::microseconds emptyPoll(int baud)
{
    return timing::callTime(timing::readRequestBytes() + timing::readAnswerBytes(0), baud);
}

// The station's card-to-relay p99 may be this much above the floor: on a slow line the bus's
// frames are nearly all of it, on a fast one the station's handling weighs more.
double goalOverFloor(int baud) { return baud <= 19200 ? 1.03 : 1.10; }

// Worst case on a bus with nothing else to do, up to the relay frame's first bit.
double floorMs(int baud)
{
    const auto cardRead
        = timing::callTime(timing::readRequestBytes() + timing::readAnswerBytes(CardLength), baud);
    const auto cardDelete
        = timing::callTime(timing::deleteRequestBytes() + timing::deleteAnswerBytes(), baud);
    return ms(emptyPoll(baud) * Readers + cardRead + cardDelete);
}

int64_t monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// The library, with a way for another thread to end the scanning loop: the loop's next read
// (on the engine's thread, between two visits) stops it. It also stamps, on the bus's
// clock, the start of the read that delivered the last card, the end of its delete and the
// relay call, so each passage's time splits into the wait for the poll, the card's frames and
// the station's handling before the relay.
class StoppableController : public ReaderController {
public:
    explicit StoppableController(const QString& library)
        : m_library(library)
    {
    }

    std::atomic<bool> stopRequested { false };
    std::function<void()> onStop;

    int32_t OpenPort(int32_t port, int32_t baudRate) override
    {
        return m_library.OpenPort(port, baudRate);
    }
    int32_t Read(int32_t readerId, char* cardBuffer) override
    {
        if (stopRequested.exchange(false) && onStop)
            onStop();
        const int64_t start = monotonicUs();
        const int32_t result = m_library.Read(readerId, cardBuffer);
        if (result == 0 && cardBuffer[0] != '\0')
            cardReadUs = start;
        return result;
    }
    int32_t Delete(int32_t readerId) override
    {
        const int32_t result = m_library.Delete(readerId);
        deletedUs = monotonicUs();
        return result;
    }
    int32_t Relay(int32_t readerId, int32_t relay) override
    {
        relayCalledUs = monotonicUs();
        return m_library.Relay(readerId, relay);
    }

    std::atomic<int64_t> cardReadUs { 0 };
    std::atomic<int64_t> deletedUs { 0 };
    std::atomic<int64_t> relayCalledUs { 0 };

private:
    ContA100Library m_library;
};

struct Round {
    std::vector<double> latenciesMs;
    // The parts of each latency: until the poll that took the card began, the card's read and
    // delete, the station's handling until it called the relay.
    std::vector<double> waitMs, framesMs, handlingMs;
    int refused = 0; // no pulse within the time allowed
    std::string error;
};

// Runs on its own thread while the station scans: presents `cards` one at a time, each after a
// random pause of up to one ring, and waits for its pulse.
Round drive(
    int baud, const std::vector<int>& cards, std::mt19937& random, StoppableController& stamps)
{
    Round round;
    try {
        SimBusClient bus(Port);
        // Scanning is under way once the ring has been walked twice.
        const uint64_t readsBefore = bus.stats().reads;
        while (bus.stats().reads < readsBefore + 2 * Readers)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<SimPulse> known = bus.pulses();
        uint64_t lastSeq = known.empty() ? 0 : known.back().seq;

        const auto ring = emptyPoll(baud) * Readers;
        std::uniform_int_distribution<int64_t> pause(0, ring.count());
        std::uniform_int_distribution<int> reader(1, Readers);
        const auto firstPossible = std::chrono::microseconds(int64_t(floorMs(baud) * 1000))
            - ring; // a card read and deleted at once
        for (const int card : cards) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            const int at = reader(random);
            char number[16];
            std::snprintf(number, sizeof number, "%08d", card);
            const int64_t presentedUs = bus.present(at, number);
            const auto presented = Clock::now();
            std::this_thread::sleep_for(firstPossible);
            std::vector<SimPulse> pulses;
            while ((pulses = bus.pulses(lastSeq)).empty()
                && Clock::now() - presented < std::chrono::seconds(3))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (pulses.empty()) {
                ++round.refused;
                continue;
            }
            lastSeq = pulses.back().seq;
            if (pulses.size() != 1 || pulses[0].reader != at) {
                round.error = "a pulse at another reader than the card's";
                break;
            }
            round.latenciesMs.push_back(double(pulses[0].startMonotonicUs - presentedUs) / 1000.0);
            const int64_t read = stamps.cardReadUs, deleted = stamps.deletedUs,
                          relay = stamps.relayCalledUs;
            round.waitMs.push_back(double(read - presentedUs) / 1000.0);
            round.framesMs.push_back(double(deleted - read) / 1000.0);
            round.handlingMs.push_back(double(relay - deleted) / 1000.0);
        }
    } catch (const std::exception& error) {
        round.error = error.what();
    }
    return round;
}

struct Figures {
    std::vector<double> all;
    std::vector<double> wait, frames, handling;
    std::vector<std::string> roundLines;
};
// One configuration: the bare ring has 0 cards.
struct Setup {
    int cards = 0;
    int baud = 0;
    bool busyWindow = false; // an operator moving the mouse over the window
    bool journal = true; // the engine records its events
    auto operator<=>(const Setup&) const = default;
};
std::map<Setup, Figures> figures;

// Adds one round's figures to its configuration's and reports its mean as the iteration time.
void record(benchmark::State& state, Figures& result, const Round& round)
{
    const double meanMs = std::accumulate(round.latenciesMs.begin(), round.latenciesMs.end(), 0.0)
        / double(std::max<size_t>(1, round.latenciesMs.size()));
    state.SetIterationTime(meanMs / 1000.0);
    char line[200];
    std::snprintf(line, sizeof line,
        "round %d: %zu passages, %d without pulse: p50 %.1f  p99 %.1f  max %.1f ms",
        int(result.roundLines.size()) + 1, round.latenciesMs.size(), round.refused,
        percentile(round.latenciesMs, 0.5), percentile(round.latenciesMs, 0.99),
        percentile(round.latenciesMs, 1.0));
    result.roundLines.emplace_back(line);
    result.all.insert(result.all.end(), round.latenciesMs.begin(), round.latenciesMs.end());
    result.wait.insert(result.wait.end(), round.waitMs.begin(), round.waitMs.end());
    result.frames.insert(result.frames.end(), round.framesMs.begin(), round.framesMs.end());
    result.handling.insert(result.handling.end(), round.handlingMs.begin(), round.handlingMs.end());
}

void cardToRelay(benchmark::State& state)
{
    const int cards = int(state.range(0));
    const int baud = int(state.range(1));
    const long long passages = state.range(2);
    const bool busyWindow = state.range(3) != 0;
    const bool journal = state.range(4) != 0;

    QTemporaryDir folder;
    const QString database = facility::databaseFile(cards);
    const bool fresh = !QFile::exists(database);
    {
        QFile ini(folder.path() + QStringLiteral("/gatestation.Ini"));
        if (!ini.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the settings file");
            return;
        }
        ini.write(QStringLiteral("[SQL Server Params]\nDatabase Name=%1\n[Ayarlar]\nCom Port=%2\n"
                                 "Com Port Baud Rate=%3\nKisa Sure Bekleme=0\n")
                      .arg(database)
                      .arg(Port)
                      .arg(baud)
                      .toUtf8());
    }
    auto stoppable = std::make_unique<StoppableController>(QStringLiteral(SIM_LIBRARY_FILE));
    StoppableController& controller = *stoppable;
    StationApp::Options options;
    options.controller = std::move(stoppable);
    options.dialogs = printedDialogs();
    options.recordEvents = journal;
    StationApp station(folder.path() + QStringLiteral("/gatestation"), std::move(options));
    QSqlDatabase& db = station.connection().DB();
    if (fresh)
        facility::fill(db, cards, passages);
    // Nobody inside: a card that an earlier run left inside would be refused.
    facility::run(db, QStringLiteral("DELETE FROM PTURNIKEGC WHERE ICERIDE = 'E'"));
    facility::run(db, QStringLiteral("DELETE FROM PREADER"));
    for (int rid = 1; rid <= Readers; ++rid) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO PREADER (RID, DEPKODU, GC, SQL1, KAYITDONSUN1, "
                                      "MSG1, SQL2, KAYITDONSUN2, MSG2) VALUES (?, '10', 'G', ?, 0, "
                                      "'Kart tanımlı değil.', ?, 1, 'Bu kart zaten içeride.')"));
        insert.addBindValue(rid);
        insert.addBindValue(CardKnown);
        insert.addBindValue(InsideNow);
        if (!insert.exec())
            qFatal("PREADER: %s", qPrintable(insert.lastError().text()));
    }

    station.mainWindow().show();
    QTest::mouseClick(station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("Button1")),
        Qt::LeftButton);
    station.settle();
    if (station.station().readers().size() != Readers) {
        state.SkipWithError("the station did not load twelve readers");
        return;
    }
    controller.onStop = [&station] { station.station().stopScanning(); };

    std::mt19937 random(uint32_t(cards * 7 + baud));
    std::vector<int> deck(static_cast<size_t>(cards));
    std::iota(deck.begin(), deck.end(), 1);
    Figures& result = figures[{ cards, baud, busyWindow, journal }];
    BusyOperator hand(station.mainWindow());
    if (busyWindow)
        hand.start();
    for (auto _ : state) {
        // Each round lets its guests in afresh, so no card is refused as already inside.
        facility::run(db, QStringLiteral("DELETE FROM PTURNIKEGC WHERE ICERIDE = 'E'"));
        std::shuffle(deck.begin(), deck.end(), random);
        const std::vector<int> guests(
            deck.begin(), deck.begin() + std::min<size_t>(deck.size(), presentationsPerRound));

        Round round;
        std::thread driver([&] {
            round = drive(baud, guests, random, controller);
            controller.stopRequested = true;
        });
        QTest::mouseClick(
            station.mainWindow().findChild<QAbstractButton*>(QStringLiteral("btnTarama")),
            Qt::LeftButton);
        station.settle();
        driver.join();
        if (!round.error.empty()) {
            state.SkipWithError(round.error.c_str());
            break;
        }
        record(state, result, round);
        if (round.refused > 0) {
            state.SkipWithError("cards were refused: see the reading log");
            break;
        }
    }
    facility::run(db, QStringLiteral("DELETE FROM PTURNIKEGC WHERE ICERIDE = 'E'"));

    const double p99 = percentile(result.all, 0.99);
    state.counters["p50_ms"] = percentile(result.all, 0.5);
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"]
        = result.all.empty() ? 0 : *std::max_element(result.all.begin(), result.all.end());
    state.counters["floor_ms"] = floorMs(baud);
    state.counters["p99_ratio"] = p99 / floorMs(baud);
}

// The same guests against a bare ring on the same bus: twelve reads, and for a card its delete
// and the relay, nothing else. What it shows on this machine at this moment is what the bus and
// the operating system's wake-ups allow; the station is compared with it as well as with the
// floor. Its figures are listed under 0 cards.
void bareRingToRelay(benchmark::State& state)
{
    const int baud = int(state.range(0));
    StoppableController bus(QStringLiteral(SIM_LIBRARY_FILE));
    if (bus.OpenPort(Port, baud) != 0) {
        state.SkipWithError("the simulated bus could not open port 1");
        return;
    }
    bool stop = false;
    bus.onStop = [&stop] { stop = true; };
    std::mt19937 random { uint32_t(baud) };
    std::vector<int> deck(1000);
    std::iota(deck.begin(), deck.end(), 1);
    Figures& result = figures[{ 0, baud, false, true }];
    for (auto _ : state) {
        std::shuffle(deck.begin(), deck.end(), random);
        const std::vector<int> guests(
            deck.begin(), deck.begin() + std::min<size_t>(deck.size(), presentationsPerRound));
        Round round;
        std::thread driver([&] {
            round = drive(baud, guests, random, bus);
            bus.stopRequested = true;
        });
        CardBuffer buffer;
        stop = false;
        while (!stop) {
            for (int reader = 1; reader <= Readers && !stop; ++reader) {
                if (bus.Read(reader, buffer.data) == 0 && buffer.data[0] != '\0') {
                    bus.Delete(reader);
                    bus.Relay(reader, 0);
                }
            }
        }
        driver.join();
        if (!round.error.empty()) {
            state.SkipWithError(round.error.c_str());
            break;
        }
        record(state, result, round);
    }
    state.counters["p50_ms"] = percentile(result.all, 0.5);
    state.counters["p99_ms"] = percentile(result.all, 0.99);
    state.counters["floor_ms"] = floorMs(baud);
}

void registerRuns()
{
    for (const int baud : { 19200, 115200 })
        benchmark::RegisterBenchmark("bareRingToRelay", bareRingToRelay)
            ->ArgName("baud")
            ->Arg(baud)
            ->UseManualTime()
            ->Iterations(rounds)
            ->Unit(benchmark::kMillisecond);
    // With 1 000 cards: the window idle, an operator moving the mouse over it, and the journal
    // off; with 1 000 000 cards the window idle.
    struct Run {
        int cards;
        long long passages;
        int busyWindow;
        int journal;
    };
    for (const Run run : { Run { 1000, 10000LL, 0, 1 }, Run { 1000, 10000LL, 1, 1 },
             Run { 1000, 10000LL, 0, 0 }, Run { 1000000, 10000000LL, 0, 1 } })
        for (const int baud : { 19200, 115200 })
            benchmark::RegisterBenchmark("cardToRelay", cardToRelay)
                ->ArgNames({ "cards", "baud", "passages", "busy", "journal" })
                ->Args({ run.cards, baud, run.passages, run.busyWindow, run.journal })
                ->UseManualTime()
                ->Iterations(rounds)
                ->Unit(benchmark::kMillisecond);
}

// Takes this program's own options out of argv.
void readOptions(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--presentations=", 16) == 0)
            presentationsPerRound = std::max(1, std::atoi(argv[i] + 16));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv)
{
    const PrivateRuntimeDir runtime("bench_card_to_relay");
    if (!runtime.ok())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    readOptions(argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        registerRuns();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        std::printf("\ncard presented to relay pulse start, %d presentations a round\n",
            presentationsPerRound);
        for (const auto& [key, figure] : figures) {
            const auto [cards, baud, busyWindow, journal] = key;
            const double floor = floorMs(baud);
            const double p99 = percentile(figure.all, 0.99);
            // The station's goal; the bare ring must sit on the floor, or the machine is measured.
            const double goal = cards == 0 ? 1.02 : goalOverFloor(baud);
            std::printf("%7d cards, %6d baud, window %s, journal %s: p50 %.1f  p99 %.1f  max %.1f "
                        "ms, floor %.1f ms, p99/floor %.3f (%s %.2f)\n",
                cards, baud, busyWindow ? "busy" : "idle", journal ? "on" : "off",
                percentile(figure.all, 0.5), p99,
                figure.all.empty() ? 0.0 : *std::max_element(figure.all.begin(), figure.all.end()),
                floor, p99 / floor, p99 / floor <= goal ? "within" : "ABOVE", goal);
            for (const std::string& line : figure.roundLines)
                std::printf("    %s\n", line.c_str());
            std::printf("    parts (p50 / p99 / max ms): waiting for the poll %.1f / %.1f / %.1f "
                        "(ring %.1f); read and delete %.1f / %.1f / %.1f; handling before the "
                        "relay %.2f / %.2f / %.2f\n",
                percentile(figure.wait, 0.5), percentile(figure.wait, 0.99),
                percentile(figure.wait, 1.0), ms(emptyPoll(baud) * Readers),
                percentile(figure.frames, 0.5), percentile(figure.frames, 0.99),
                percentile(figure.frames, 1.0), percentile(figure.handling, 0.5),
                percentile(figure.handling, 0.99), percentile(figure.handling, 1.0));
            if (cards > 0) {
                const auto bare = figures.find({ 0, baud, false, true });
                if (bare != figures.end() && !bare->second.all.empty())
                    std::printf("    beside the bare ring: p50 %.2fx, p99 %.2fx\n",
                        percentile(figure.all, 0.5) / percentile(bare->second.all, 0.5),
                        p99 / percentile(bare->second.all, 0.99));
                if (p99 / floor > goal)
                    result = 1;
            }
        }
    }
    return result;
}

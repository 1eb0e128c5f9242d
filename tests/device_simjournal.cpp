// The simulated bus's journal and read-gap counter, which the fault script relies on: every
// presented, taken and pulsed card is in the journal, each line whole even when the host
// process is killed, and `stats` tells each reader's longest gap between two reads.

#include "busjournal.h"
#include "cardbuffer.h"
#include "conta100library.h"
#include "simbusclient.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::vector<std::string>> journalLines(const std::string& path)
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        lines.push_back(fields);
    }
    return lines;
}

// The journal's lines of the given kinds, without their times.
std::vector<std::string> events(const std::string& path, const std::vector<std::string>& kinds)
{
    std::vector<std::string> found;
    for (const auto& fields : journalLines(path)) {
        if (fields.size() < 2 || std::find(kinds.begin(), kinds.end(), fields[0]) == kinds.end())
            continue;
        std::string text = fields[0];
        for (size_t i = 2; i < fields.size(); ++i)
            text += " " + fields[i];
        found.push_back(text);
    }
    return found;
}

class BusJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A death test's child runs the test again from the start: it keeps its parent's file.
        if (const char* given = std::getenv(contasim::BusJournal::PathVariable)) {
            journal = given;
            return;
        }
        dir.emplace();
        ASSERT_TRUE(dir->isValid());
        journal = dir->filePath(QStringLiteral("bus.journal")).toStdString();
        ::setenv(contasim::BusJournal::PathVariable, journal.c_str(), 1);
    }
    void TearDown() override { ::unsetenv(contasim::BusJournal::PathVariable); }

    std::optional<QTemporaryDir> dir;
    std::string journal;
};

TEST_F(BusJournalTest, EachPresentedTakenAndPulsedCardIsJournalled)
{
    constexpr int Port = 21;
    ContA100Library library;
    ASSERT_EQ(library.OpenPort(Port, 115200), 0);
    SimBusClient bus(Port);
    CardBuffer buffer;

    ASSERT_EQ(library.Relay(3, 0), 0); // nothing taken at reader 3 yet
    bus.present(3, "1001");
    bus.present(3, "1002");
    EXPECT_THROW(bus.present(3, "bad card"), SimBusError);
    ASSERT_EQ(library.Read(3, buffer.data), 0);
    ASSERT_EQ(library.Read(3, buffer.data), 0); // the same card again, not taken twice
    ASSERT_EQ(library.Delete(3), 0);
    ASSERT_EQ(library.Delete(3), 0); // nothing delivered since: nothing taken
    ASSERT_EQ(library.Read(4, buffer.data), 0);
    ASSERT_EQ(library.Delete(4), 0); // an empty reader
    ASSERT_EQ(library.Relay(3, 1), 0);
    ASSERT_EQ(library.Relay(4, 0), 0);

    EXPECT_EQ(events(journal, { "open", "present", "take", "pulse" }),
        (std::vector<std::string> {
            "open " + std::to_string(::getpid()) + " " + std::to_string(Port),
            "pulse 3 0 1 -",
            "present 3 1001",
            "present 3 1002",
            "take 3 1001",
            "pulse 3 1 2 1001",
            "pulse 4 0 3 -",
        }));
}

// The fault script makes a reader drop off between a read and its pulse, or lose a delete:
// the calls fail with "no answer" as often as asked, the card of a failed delete stays, and
// each failure is journalled with its card.
TEST_F(BusJournalTest, RelaysAndDeletesMadeToFailAnswerNothingAndAreJournalled)
{
    constexpr int Port = 24;
    ContA100Library library;
    ASSERT_EQ(library.OpenPort(Port, 115200), 0);
    SimBusClient bus(Port);
    CardBuffer buffer;

    bus.present(2, "3001");
    bus.failDeletes(2);
    ASSERT_EQ(library.Read(2, buffer.data), 0);
    EXPECT_EQ(library.Delete(2), 4);
    ASSERT_EQ(library.Read(2, buffer.data), 0);
    EXPECT_STREQ(buffer.data, "3001") << "the card of a failed delete stays in the reader";
    EXPECT_EQ(library.Delete(2), 0);

    bus.failRelays(2, 2);
    EXPECT_EQ(library.Relay(2, 0), 4);
    EXPECT_EQ(library.Read(2, buffer.data), 0) << "reads still answer";
    EXPECT_EQ(library.Relay(2, 0), 4);
    EXPECT_EQ(library.Relay(2, 0), 0);
    EXPECT_EQ(library.Relay(3, 0), 0) << "only the reader named fails";

    bus.failRelays(3, 5);
    bus.failRelays(3, 0);
    EXPECT_EQ(library.Relay(3, 0), 0) << "a count of 0 clears the failures still to come";

    const SimBusStats stats = bus.stats();
    EXPECT_EQ(stats.relaysFailed, 2u);
    EXPECT_EQ(stats.deletesFailed, 1u);
    EXPECT_THROW(bus.command("relayfail 2 x"), SimBusError);
    EXPECT_EQ(events(journal, { "take", "pulse", "relayfail", "deletefail" }),
        (std::vector<std::string> {
            "deletefail 2 3001",
            "take 2 3001",
            "relayfail 2 0 3001",
            "relayfail 2 0 3001",
            "pulse 2 0 1 3001",
            "pulse 3 0 2 -",
            "pulse 3 0 3 -",
        }));
}

TEST_F(BusJournalTest, TheLinesWrittenSurviveAKillOfTheHostProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int Port = 22;
            ContA100Library library;
            if (library.OpenPort(Port, 115200) != 0)
                std::_Exit(1);
            SimBusClient(Port).present(1, "2001");
            CardBuffer buffer;
            library.Read(1, buffer.data);
            library.Delete(1);
            library.Relay(1, 0);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(events(journal, { "present", "take", "pulse" }),
        (std::vector<std::string> { "present 1 2001", "take 1 2001", "pulse 1 0 1 2001" }));
}

TEST_F(BusJournalTest, StatsTellEachReadersLongestGapBetweenReads)
{
    constexpr int Port = 23;
    ContA100Library library;
    ASSERT_EQ(library.OpenPort(Port, 115200), 0);
    SimBusClient bus(Port);
    CardBuffer buffer;
    const auto gapsLine = [&] {
        for (const std::string& line : bus.command("stats"))
            if (line.rfind("longest_read_gap_ms", 0) == 0)
                return line;
        return std::string("(none)");
    };
    EXPECT_EQ(gapsLine(), "longest_read_gap_ms");

    library.Read(5, buffer.data);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    library.Read(5, buffer.data);
    library.Read(5, buffer.data); // a shorter gap leaves the longest as it is
    bus.offline(6);
    library.Read(6, buffer.data); // read once only: no gap yet
    library.Read(300, buffer.data); // outside the bus: not counted

    const std::string line = gapsLine();
    ASSERT_EQ(line.rfind("longest_read_gap_ms 5:", 0), 0u) << line;
    EXPECT_GE(std::stoi(line.substr(line.find(':') + 1)), 150) << line;
    EXPECT_EQ(line.find(" 6:"), std::string::npos) << line;
    const auto grew = events(journal, { "gap" });
    ASSERT_FALSE(grew.empty());
    EXPECT_EQ(grew.back().rfind("gap 5 ", 0), 0u);
    EXPECT_EQ(grew.back().substr(6), line.substr(line.find(':') + 1));

    bus.reset();
    EXPECT_EQ(gapsLine(), "longest_read_gap_ms");
}

}

// The readersim tool, run as a process against a bus this test opened through the binding.

#include "cardbuffer.h"
#include "conta100library.h"
#include "simbusclient.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr int Port = 3;

// exitCode stays -1 when the tool did not finish in time or did not exit normally, so it matches
// none of the codes the tests expect.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs readersim as its own process and waits up to 60 seconds. On a timeout it kills the process,
// records a failure and returns the default run. Otherwise it collects the exit code and both
// output streams, decoded from the local 8-bit encoding.
ToolRun readersim(const QStringList& args)
{
    QProcess process;
    process.start(READERSIM_EXECUTABLE, args);
    ToolRun run;
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "readersim did not finish: " << args.join(' ').toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Prepends "--port 3" so the tool talks to the bus that the fixture opened.
QStringList onPort(const QStringList& args)
{
    return QStringList { "--port", QString::number(Port) } + args;
}

class ReadersimTest : public ::testing::Test {
protected:
    // Opening the port through the binding gives the test a bus. Resetting it then clears cards,
    // offline readers, pulses and stats left over from an earlier test.
    void SetUp() override
    {
        ASSERT_EQ(library.OpenPort(Port, 115200), 0);
        bus.reset();
    }

    // Returns the card text, or "<result N>" when the read fails.
    QString read(int reader)
    {
        CardBuffer buffer;
        const int32_t result = library.Read(reader, buffer.data);
        return result == 0 ? buffer.text() : QStringLiteral("<result %1>").arg(result);
    }

    ContA100Library library;
    SimBusClient bus { Port };
};

TEST_F(ReadersimTest, PresentOfflineAndOnlineReachTheStation)
{
    // Each command runs in its own process, so the bus itself must keep what the command changed
    // between runs. The card presented here is still waiting after reader 2 goes offline and comes
    // back.
    ToolRun run = readersim(onPort({ "present", "2", "4711" }));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(read(2), "4711");

    run = readersim(onPort({ "offline", "2" }));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_NE(library.Read(2, CardBuffer().data), 0);

    run = readersim(onPort({ "online", "2" }));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(read(2), "4711");
}

TEST_F(ReadersimTest, PulsesAndStatsShowWhatTheStationDid)
{
    ASSERT_EQ(library.Relay(4, 0), 0);
    read(1);

    // The output has two lines, and the one for the single pulse begins with 1, then reader 4 and
    // relay 0, as passed to Relay.
    const ToolRun pulses = readersim(onPort({ "pulses" }));
    EXPECT_EQ(pulses.exitCode, 0) << pulses.err.toStdString();
    const QStringList lines = pulses.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << pulses.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("1 4 0 ")) << lines[1].toStdString();

    const ToolRun stats = readersim(onPort({ "stats" }));
    EXPECT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    // MultilineOption lets ^ and $ match at each line, so "baud 115200" and "reads 1" must each be
    // a whole line. The one read of reader 1 is counted even though that reader had no card.
    EXPECT_TRUE(stats.out.contains(
        QRegularExpression("^baud 115200$", QRegularExpression::MultilineOption)))
        << stats.out.toStdString();
    EXPECT_TRUE(
        stats.out.contains(QRegularExpression("^reads 1$", QRegularExpression::MultilineOption)))
        << stats.out.toStdString();
}

TEST_F(ReadersimTest, NoBusOnThePortFailsWithAClearMessage)
{
    // Nothing opened port 9, so the tool must fail with exit code 1. This keeps it apart from exit
    // code 2, which means a refused command line.
    const ToolRun run = readersim({ "--port", "9", "present", "1", "1001" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no simulated bus runs on port 9")) << run.err.toStdString();

    const ToolRun traffic = readersim({ "--port", "9", "traffic", "--count", "1" });
    EXPECT_EQ(traffic.exitCode, 1);
    EXPECT_TRUE(traffic.err.contains("no simulated bus")) << traffic.err.toStdString();
}

TEST_F(ReadersimTest, AMalformedCommandLineIsRefusedAndChangesNothing)
{
    // The cases cover missing or unknown commands and options, bad ports and reader numbers (0,
    // negative, 256), card numbers of 101 characters or containing a space, extra arguments, and
    // malformed traffic options.
    const QStringList cases[] = {
        {},
        { "bogus" },
        { "--verbose", "stats" },
        { "--port" },
        { "--port", "0", "stats" },
        { "--port", "x", "stats" },
        { "present", "1" },
        { "present", "x", "1001" },
        { "present", "-1", "1001" },
        { "present", "1", QString(101, '5') },
        { "present", "1", "10 01" },
        { "present", "1", "1001", "1002" },
        { "offline" },
        { "online", "256" },
        { "stats", "now" },
        { "traffic", "--rate", "0" },
        { "traffic", "--entry" },
        { "traffic", "--exit", "1,,2" },
        { "traffic", "--stay", "5-1" },
        { "traffic", "--count", "-3" },
        { "traffic", "--card-file", "/nonexistent/cards.txt" },
        { "traffic", "--bogus", "1" },
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // Cases that begin with --port keep their own port. All others get the fixture's port
        // prepended, so each fails only for the malformation under test.
        const bool hasPort = !args.isEmpty() && args[0] == "--port";
        const ToolRun run = readersim(hasPort ? args : onPort(args));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("readersim: ")) << run.err.toStdString();
    }
    // None of the refused runs may have left a card waiting or a reader offline.
    const SimBusStats stats = bus.stats();
    EXPECT_EQ(stats.waiting, 0u);
    EXPECT_EQ(stats.offline, 0);
}

// Each guest presents a card at an entry reader and later the same card at an exit reader; a
// card goes in again only after it came out.
TEST_F(ReadersimTest, TrafficSendsEachGuestInAndOut)
{
    // Five guests share only two cards, so each card has to come out before it can be used again.
    // The order check below enforces this.
    const ToolRun run = readersim(onPort({ "traffic", "--entry", "1,3", "--exit", "2", "--cards",
        "A1,A2", "--rate", "1200", "--stay", "0-0.2", "--count", "5", "--seed", "7" }));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Each output line is a first token, then "entry" or "exit", the reader number and the card.
    const QRegularExpression event(R"(^\S+ (entry|exit) +reader (\d+) card (\S+)$)");
    std::map<QString, bool> inside;
    int entries = 0;
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = event.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const bool entry = match.captured(1) == "entry";
        const int reader = match.captured(2).toInt();
        const QString card = match.captured(3);
        EXPECT_TRUE(card == "A1" || card == "A2") << line.toStdString();
        EXPECT_TRUE(entry ? (reader == 1 || reader == 3) : reader == 2) << line.toStdString();
        // inside[card] starts as false, so a card's first event must be an entry and its events
        // must then alternate.
        EXPECT_NE(inside[card], entry) << "out of order: " << line.toStdString();
        inside[card] = entry;
        entries += entry ? 1 : 0;
    }
    EXPECT_EQ(entries, 5);
    EXPECT_FALSE(inside["A1"] || inside["A2"]) << "every guest left";
    // Nothing reads from the bus during the run, so every presented card stays queued: five
    // entries spread over readers 1 and 3, and five exits at reader 2.
    EXPECT_EQ(bus.queue(1).size() + bus.queue(3).size(), 5u);
    EXPECT_EQ(bus.queue(2).size(), 5u);
}

TEST_F(ReadersimTest, TrafficTakesCardsFromAFileAndStopsAfterItsDuration)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("cards.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a comment line, a blank line, a line ending in CRLF and a padded line.
    // Getting back only C-77 and C-78 shows that comments and blanks are skipped and that
    // whitespace and the carriage return are trimmed.
    file.write("# guests of the day\n\nC-77\r\n  C-78  \n");
    file.close();

    // No --entry or --exit is given, and the checks below find the entries at reader 1 and nothing
    // at reader 2. The 60 stay against a 0.5 duration means the run stops before any guest leaves.
    const ToolRun run = readersim(onPort({ "traffic", "--card-file", file.fileName(), "--rate",
        "6000", "--stay", "60", "--duration", "0.5", "--seed", "1" }));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::vector<std::string> entered = bus.queue(1);
    std::sort(entered.begin(), entered.end());
    EXPECT_EQ(entered, (std::vector<std::string> { "C-77", "C-78" }))
        << "both cards go in and, staying a minute, neither comes out";
    EXPECT_TRUE(bus.queue(2).empty());
}

} // namespace

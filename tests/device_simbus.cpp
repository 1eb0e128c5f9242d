// The simulated bus's socket: where it lives, who may use it, and what a malformed or hostile
// client gets (an error reply, no change, a bus that keeps running).

#include "cardbuffer.h"
#include "conta100library.h"
#include "frametiming.h"
#include "protocol.h"
#include "simbusclient.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int Port = 4;

// A raw connection to a bus socket that sends bytes as given and reads the reply lines.
class RawConnection {
public:
    // A failed connect is recorded rather than thrown, and tests check connected(). strncpy leaves
    // the last byte of sun_path as the zeroed terminator. The 5-second receive timeout makes
    // line() return empty instead of hanging when the bus never answers.
    explicit RawConnection(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_connected
            = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        const timeval timeout { 5, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~RawConnection() { ::close(m_fd); }

    bool connected() const { return m_connected; }

    // Loops because send may write only part of the bytes. MSG_NOSIGNAL makes writing to a closed
    // peer fail instead of raising SIGPIPE, and the ASSERT returns from this function on such a
    // failure.
    void send(const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += size_t(n);
        }
    }

    // The next reply line, without its newline; empty when the bus closed the connection.
    std::string line()
    {
        // Buffered lines are returned first. Bytes after the newline stay in m_pending for the
        // next call. A recv of 0, an error or a timeout ends with an empty string.
        for (;;) {
            const size_t newline = m_pending.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                return line;
            }
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return {};
            m_pending.append(buffer, size_t(n));
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::string m_pending;
};

class BusSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(library.OpenPort(Port, 115200), 0);
        bus.reset();
    }

    ContA100Library library;
    SimBusClient bus { Port };
};

TEST_F(BusSocketTest, TheSocketLivesInAFolderOnlyTheUserCanEnter)
{
    // The bus's socket for port N is expected at $XDG_RUNTIME_DIR/readersim/portN.sock. lstat is
    // used so that a symlink in place of the folder would be examined itself and fail the mode
    // check.
    const std::string dir = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/readersim";
    EXPECT_EQ(bus.socketPath(), dir + "/port4.sock");
    struct stat info { };
    ASSERT_EQ(::lstat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    ASSERT_EQ(::lstat(bus.socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

TEST_F(BusSocketTest, AMalformedCommandGetsAnErrorAndChangesNothing)
{
    // Sets a known state of one card at reader 1 and reader 9 offline. Every check after the
    // hostile commands compares against it.
    bus.present(1, "1001");
    bus.offline(9);
    // Commands are case-sensitive. Reader numbers must be plain decimal from 0 to 255, with no
    // sign, hex or overflow. Card numbers are at most 100 characters and may contain no control
    // byte, NUL or DEL. The "10\x01" literal is split so the escape stops before "02", and the NUL
    // case gives the length 14 explicitly so the NUL is kept.
    const std::string hostile[] = {
        "garbage",
        "",
        "   ",
        "PRESENT 1 1002",
        "present",
        "present 1",
        "present 1 1002 1003",
        "present -1 1002",
        "present 256 1002",
        "present 99999999999999999999999 1002",
        "present 0x1 1002",
        "present +1 1002",
        "present 1 " + std::string(101, '5'),
        "present 1 10\x01"
        "02",
        std::string("present 1 10\0"
                    "02",
            14),
        "present 1 \x7f",
        "offline",
        "offline -3",
        "online abc",
        "online 9 10",
        "queue",
        "pulses -1",
        "pulses x",
        "stats now",
        "reset everything",
        "\xff\xfe\x00\x01",
    };
    RawConnection connection(bus.socketPath());
    ASSERT_TRUE(connection.connected());
    for (const std::string& command : hostile) {
        SCOPED_TRACE(command);
        connection.send(command + "\n");
        // rfind at position 0 tests that the reply begins with "ERR ".
        EXPECT_EQ(connection.line().rfind("ERR ", 0), 0u);
    }

    EXPECT_EQ(bus.queue(1), std::vector<std::string> { "1001" });
    const SimBusStats stats = bus.stats();
    EXPECT_EQ(stats.waiting, 1u);
    EXPECT_EQ(stats.offline, 1);
    connection.send("queue 1\n");
    // queue answers "OK" with the count, then one line per waiting card.
    EXPECT_EQ(connection.line(), "OK 1") << "the connection stays usable";
    EXPECT_EQ(connection.line(), "1001");
}

TEST_F(BusSocketTest, AHugeLineIsRefusedAndTheRestOfTheStreamStillServed)
{
    RawConnection connection(bus.socketPath());
    ASSERT_TRUE(connection.connected());
    // A 1 MiB line and two valid commands go out in a single write. The long line is refused, and
    // the present and queue that follow still get their normal replies. present answers "OK 1" and
    // then a line holding the moment the card was queued.
    connection.send("present 1 " + std::string(1 << 20, '5') + "\npresent 1 1001\nqueue 1\n");
    EXPECT_EQ(connection.line().rfind("ERR line too long", 0), 0u);
    EXPECT_EQ(connection.line(), "OK 1");
    EXPECT_FALSE(connection.line().empty()) << "the moment the card was queued";
    EXPECT_EQ(connection.line(), "OK 1");
    EXPECT_EQ(connection.line(), "1001");
}

TEST_F(BusSocketTest, ACommandCutOffByAVanishingClientIsNotRun)
{
    // Each connection sends a command with no newline and closes when it is destroyed. The bus
    // must drop each partial command and keep serving the binding afterwards.
    for (int i = 0; i < 3 * 32; ++i) {
        RawConnection connection(bus.socketPath());
        connection.send("present 1 10");
    }
    EXPECT_TRUE(bus.queue(1).empty());
    bus.present(2, "2001");
    CardBuffer buffer;
    ASSERT_EQ(library.Read(2, buffer.data), 0);
    EXPECT_EQ(buffer.text(), "2001");
}

TEST_F(BusSocketTest, TooManyCardsAtOneReaderAreRefused)
{
    // Fills reader 1 up to MaxWaitingCards. One more card is refused with SimBusError, and the
    // waiting count stays at the cap.
    for (size_t i = 0; i < contasim::MaxWaitingCards; ++i)
        bus.present(1, std::to_string(i));
    EXPECT_THROW(bus.present(1, "one-more"), SimBusError);
    EXPECT_EQ(bus.stats().waiting, contasim::MaxWaitingCards);
}

// The stamps of a presented card and of a pulse are on the caller's own monotonic clock, so a
// benchmark can subtract them: a card read, deleted and answered with a relay shows at least
// the frames' time between the two.
TEST_F(BusSocketTest, PresentedCardsAndPulsesAreStampedOnTheMonotonicClock)
{
    namespace timing = contasim::timing;
    // Microseconds on steady_clock, the clock the bus's stamps are compared against.
    const auto nowUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = nowUs();
    const int64_t presented = bus.present(3, "1001");
    EXPECT_GE(presented, before);
    EXPECT_LE(presented, nowUs());

    CardBuffer buffer;
    ASSERT_EQ(library.Read(3, buffer.data), 0);
    ASSERT_EQ(library.Delete(3), 0);
    const int64_t relayCalled = nowUs();
    ASSERT_EQ(library.Relay(3, 0), 0);
    const int64_t relayDone = nowUs();

    const std::vector<SimPulse> pulses = bus.pulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_GE(pulses[0].startMonotonicUs, relayCalled) << "the pulse starts with its frame";
    EXPECT_LE(pulses[0].startMonotonicUs, relayDone);
    // The least time needed to carry a read request and its answer for the 4-character card, plus
    // a delete request and its answer, at 115200 baud. The pulse must start at least that long
    // after the card was presented.
    const auto frames
        = timing::callTime(timing::readRequestBytes() + timing::readAnswerBytes(4), 115200)
        + timing::callTime(timing::deleteRequestBytes() + timing::deleteAnswerBytes(), 115200);
    EXPECT_GE(pulses[0].startMonotonicUs - presented, frames.count());
}

TEST(BusSocketFolderTest, ASocketLeftBehindIsReplaced)
{
    constexpr int OtherPort = Port + 10;
    ContA100Library library;
    // Putting this process's bus on Port first means no live bus here holds OtherPort's socket
    // path.
    ASSERT_EQ(library.OpenPort(Port, 19200), 0) << "this process's bus must not hold OtherPort";
    const std::string path = contasim::socketPath(OtherPort);
    ::unlink(path.c_str());
    // A socket file whose bus is gone, as a crashed station leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the socket file, and closing without unlinking leaves that file with nothing
    // listening on it.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);

    // Opening OtherPort must replace the stale file with a working bus that a client can reach.
    ASSERT_EQ(library.OpenPort(OtherPort, 19200), 0);
    EXPECT_TRUE(SimBusClient(OtherPort).isRunning());
}

TEST(BusSocketFolderTest, AFolderOthersCanEnterIsRefused)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const std::string dir = runtime.path().toStdString() + "/readersim";
    // mkdir's mode is reduced by the umask, so chmod sets exactly 0755, which lets others enter
    // the folder.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);

    // XDG_RUNTIME_DIR points at the temporary folder only while the port is opened and the client
    // looks for its bus. It is restored before the result is checked.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    ContA100Library library;
    const int32_t result = library.OpenPort(Port + 1, 19200);
    SimBusClient client(Port + 1);
    EXPECT_THROW(client.stats(), SimBusError);
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);

    EXPECT_NE(result, 0);
}

TEST(SimBusClientTest, NoBusIsAClearError)
{
    // Nothing in these tests opens port 99.
    SimBusClient client(99);
    EXPECT_FALSE(client.isRunning());
    try {
        client.present(1, "1001");
        FAIL() << "no error without a bus";
    } catch (const SimBusError& error) {
        EXPECT_NE(
            std::string(error.what()).find("no simulated bus runs on port 99"), std::string::npos)
            << error.what();
    }
}

} // namespace

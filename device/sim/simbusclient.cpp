/*
 * Client side of the bus's text protocol. Each command opens a new Unix stream socket to the
 * port's socket path, sends one line, half-closes its write side and reads until the bus closes.
 * It then checks for an "OK count" or "ERR message" status line. The typed methods build the
 * command text and parse the returned lines. Every failure reaches the caller as SimBusError: no
 * bus, a socket directory that fails the privacy check, a timeout, an ERR reply or a malformed
 * answer. No connection is kept between calls.
 */
#include "simbusclient.h"

#include "protocol.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Applied to both send and receive, so a bus that stops answering becomes a "no answer" error
// instead of a hang.
constexpr int TimeoutSeconds = 5;

// Owns one descriptor and closes it on every path out of command, including its throws; copying is
// deleted so the descriptor is closed once.
class Socket {
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Must be called right after the failing call, before anything else can change errno.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Converts the whole string or throws: "12" parses, but "12 ", "" or an out-of-range value such as
// toNumber<int>("3000000000") throw SimBusError.
template <typename Number> Number toNumber(const std::string& text)
{
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw SimBusError("the bus sent a malformed number: " + text);
    return value;
}

} // namespace

SimBusClient::SimBusClient(int port)
    : m_port(port)
{
}

std::string SimBusClient::socketPath() const { return contasim::socketPath(m_port); }

// Any SimBusError from stats counts as not running, an ERR reply as well as no connection.
bool SimBusClient::isRunning() const
{
    try {
        command("stats");
        return true;
    } catch (const SimBusError&) {
        return false;
    }
}

std::vector<std::string> SimBusClient::command(const std::string& line) const
{
    const std::string path = socketPath();
    const std::string noBus
        = "no simulated bus runs on port " + std::to_string(m_port) + " (" + path + ")";
    // The request ends at the newline appended below, so an embedded newline would split it.
    if (line.find('\n') != std::string::npos)
        throw SimBusError("a command is one line");
    // Refuse a socket in a folder that someone else could have planted.
    const std::string dir = contasim::socketDirectory();
    // A missing socket directory is reported with the same message as a refused connection.
    if (::access(dir.c_str(), F_OK) != 0)
        throw SimBusError(noBus);
    if (const std::string why = contasim::checkPrivateDirectory(dir, false); !why.empty())
        throw SimBusError(noBus + ": " + why);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL as well, hence >=; the copy includes the NUL.
    if (path.size() >= sizeof(address.sun_path))
        throw SimBusError("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0)
        throw SimBusError(systemError("cannot create a socket"));
    const timeval timeout { TimeoutSeconds, 0 };
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw SimBusError(noBus);

    const std::string request = line + "\n";
    // send may write only part of the request, so it loops until all is out; MSG_NOSIGNAL turns a
    // closed peer into an error return instead of SIGPIPE.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n
            = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
            throw SimBusError(systemError("cannot send to the bus"));
        sent += size_t(n);
    }
    ::shutdown(socket.fd(), SHUT_WR);

    std::string reply;
    char buffer[4096];
    // The reply is complete only when the bus closes the connection (recv returns 0).
    for (;;) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (n < 0)
            throw SimBusError(systemError("no answer from the bus"));
        if (n == 0)
            break;
        reply.append(buffer, size_t(n));
    }

    std::istringstream in(reply);
    std::string status;
    if (!std::getline(in, status))
        throw SimBusError("the bus closed the connection without an answer");
    if (status.rfind("ERR ", 0) == 0)
        throw SimBusError(status.substr(4));
    if (status.rfind("OK ", 0) != 0)
        throw SimBusError("the bus sent a malformed answer: " + status);
    // Reads exactly count data lines after the status; fewer means a truncated reply, and anything
    // beyond them is ignored.
    const auto count = toNumber<size_t>(status.substr(3));
    std::vector<std::string> lines;
    for (std::string data; lines.size() < count && std::getline(in, data);)
        lines.push_back(data);
    if (lines.size() != count)
        throw SimBusError("the bus's answer was cut short");
    return lines;
}

int64_t SimBusClient::present(int reader, const std::string& card)
{
    const std::vector<std::string> lines
        = command("present " + std::to_string(reader) + " " + card);
    // Returns the monotonic microsecond stamp from present's reply, or 0 when the reply has no
    // line.
    return lines.empty() ? 0 : toNumber<int64_t>(lines.front());
}

void SimBusClient::offline(int reader) { command("offline " + std::to_string(reader)); }

void SimBusClient::online(int reader) { command("online " + std::to_string(reader)); }

void SimBusClient::failRelays(int reader, uint64_t count)
{
    command("relayfail " + std::to_string(reader) + " " + std::to_string(count));
}

void SimBusClient::failDeletes(int reader, uint64_t count)
{
    command("deletefail " + std::to_string(reader) + " " + std::to_string(count));
}

std::vector<std::string> SimBusClient::queue(int reader)
{
    return command("queue " + std::to_string(reader));
}

std::vector<SimPulse> SimBusClient::pulses(uint64_t afterSeq)
{
    std::vector<SimPulse> pulses;
    for (const std::string& line : command("pulses " + std::to_string(afterSeq))) {
        std::istringstream fields(line);
        std::string seq, reader, relay, start, duration, state, startUs;
        // Six fields are required. The seventh, the monotonic start, is optional and becomes 0
        // when absent; any state other than "active" reads as ended.
        if (!(fields >> seq >> reader >> relay >> start >> duration >> state))
            throw SimBusError("the bus sent a malformed pulse: " + line);
        fields >> startUs;
        pulses.push_back({ toNumber<uint64_t>(seq), toNumber<int>(reader), toNumber<int>(relay),
            toNumber<int64_t>(start), toNumber<int>(duration), state == "active",
            startUs.empty() ? 0 : toNumber<int64_t>(startUs) });
    }
    return pulses;
}

SimBusStats SimBusClient::stats()
{
    std::map<std::string, std::string> values;
    for (const std::string& line : command("stats")) {
        // Each line is split at its first blank into key and value. Keys no field asks for, such
        // as the journal's line, are ignored.
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            values[line.substr(0, blank)] = line.substr(blank + 1);
    }
    // Number is deduced from the field's type, so each value is parsed at that field's width; a
    // missing key throws.
    auto value = [&]<typename Number>(const char* key, Number& field) {
        const auto it = values.find(key);
        if (it == values.end())
            throw SimBusError(std::string("the bus's statistics lack ") + key);
        field = toNumber<Number>(it->second);
    };
    SimBusStats stats;
    value("port", stats.port);
    value("baud", stats.baudRate);
    value("uptime_ms", stats.uptimeMs);
    value("reads", stats.reads);
    value("cards_delivered", stats.cardsDelivered);
    value("deletes", stats.deletes);
    value("relays", stats.relays);
    value("unanswered", stats.unanswered);
    value("relays_failed", stats.relaysFailed);
    value("deletes_failed", stats.deletesFailed);
    value("busy_ms", stats.busyMs);
    value("waiting", stats.waiting);
    value("offline", stats.offline);
    return stats;
}

void SimBusClient::reset() { command("reset"); }

/*
 * Runs a poll loop on its own thread that accepts Unix-socket clients, splits each client's byte
 * stream into newline-ended lines, passes each line to the handler and sends the returned text
 * back without blocking. start() binds and listens, creates a self-pipe and launches run(). stop()
 * writes one byte to that pipe, which wakes poll so that run() leaves its loop and closes every
 * client; stop() then joins the thread and unlinks the socket only if the path still names the
 * inode that start() bound. Per-client state exists only inside run(), so the handler is only ever
 * called from the server thread.
 */
#include "busserver.h"

#include "protocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace contasim {

namespace {

    // Cap on a client's unsent reply bytes. handleInput stops running lines once output grows past
    // it, and run() drops a client whose output is still above it.
    constexpr std::size_t MaxPendingReply = 1 << 20;

    // Per-connection state kept by run(). Input holds received bytes not yet consumed as lines,
    // and output holds reply text not yet sent.
    struct Client {
        int fd;
        std::string input;
        std::string output;
        bool skipping = false; // inside an overlong line: drop input up to its newline
        bool closing = false; // the peer is done sending: close once the replies are out
    };

    // Reads the status flags first so that other flags survive the OR. The result is true only if
    // all three fcntl calls succeed, which also sets close-on-exec.
    bool setNonBlocking(int fd)
    {
        const int flags = ::fcntl(fd, F_GETFL);
        return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
            && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
    }

    bool fillAddress(const std::string& path, sockaddr_un& address)
    {
        address = {};
        address.sun_family = AF_UNIX;
        // The path has to fit together with its terminating NUL, so a path of sizeof(sun_path)
        // bytes or more is refused.
        if (path.size() >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    // True when some process accepts connections on the socket at `address`.
    bool isServed(const sockaddr_un& address)
    {
        // A connect to a socket file with no listener behind it fails, so a file left by a process
        // that is gone reports false.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return false;
        const bool served
            = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(probe);
        return served;
    }

    // Reads errno when it is called, so it must run right after the failing call, before anything
    // else can change errno.
    std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

    // Appends the replies to the complete lines in the client's input.
    void handleInput(Client& client, const BusServer::Handler& handler)
    {
        // Begin marks the first unconsumed byte, and the erase after the loop drops all finished
        // lines at once. For example, input "a\nb\nc" runs "a" and "b" and keeps "c".
        size_t begin = 0;
        while (client.output.size() <= MaxPendingReply) {
            const size_t newline = client.input.find('\n', begin);
            if (newline == std::string::npos)
                break;
            // The first newline after an overlong line ends that line's tail, which is dropped
            // rather than run.
            if (client.skipping)
                client.skipping = false;
            else
                client.output
                    += handler(std::string_view(client.input).substr(begin, newline - begin));
            begin = newline + 1;
        }
        client.input.erase(0, begin);
        // An unfinished line already over MaxLineLength gets one ERR reply. Skipping then swallows
        // everything up to its newline, and no second error is sent while skipping is still set.
        if (client.input.size() > MaxLineLength) {
            if (!client.skipping)
                client.output
                    += "ERR line too long (at most " + std::to_string(MaxLineLength) + " bytes)\n";
            client.skipping = true;
            client.input.clear();
        }
    }

    // Sends what it can without blocking; false when the client is gone.
    bool flush(Client& client)
    {
        // Partial sends erase only what was sent. EAGAIN or EINTR keeps the rest for the next
        // POLLOUT, while any other error reports the client gone; MSG_NOSIGNAL turns a closed peer
        // into EPIPE instead of SIGPIPE.
        while (!client.output.empty()) {
            const ssize_t sent
                = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            client.output.erase(0, size_t(sent));
        }
        return true;
    }

} // namespace

// Touches no socket: nothing is served until start().
BusServer::BusServer(std::string path, Handler handler)
    : m_path(std::move(path))
    , m_handler(std::move(handler))
{
}

BusServer::~BusServer() { stop(); }

std::string BusServer::start()
{
    sockaddr_un address;
    if (!fillAddress(m_path, address))
        return "socket path too long: " + m_path;
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return failure("cannot create a socket");
    auto bindSocket = [&] {
        return ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address))
            == 0;
    };
    // Bind fails with EADDRINUSE while a socket file exists at the path. The file is removed and
    // the bind retried only when no process accepts on it, so a live bus keeps its socket.
    bool bound = bindSocket();
    if (!bound && errno == EADDRINUSE && !isServed(address)) {
        ::unlink(m_path.c_str());
        bound = bindSocket();
    }
    std::string why;
    // Records the inode of the file just bound, so that stop() can tell it apart from a file
    // another bus puts at the same path later.
    struct stat info { };
    if (!bound)
        why = errno == EADDRINUSE ? "another bus already serves " + m_path
                                  : failure("cannot bind " + m_path);
    else if (::lstat(m_path.c_str(), &info) != 0)
        why = failure("cannot inspect " + m_path);
    else if (::listen(m_listener, 16) != 0 || !setNonBlocking(m_listener))
        why = failure("cannot listen on " + m_path);
    else if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        why = failure("cannot create a pipe");
    // Any failure removes the file this call bound and closes the listener. Leaving m_listener at
    // -1 makes a later stop() skip them.
    if (!why.empty()) {
        if (bound)
            ::unlink(m_path.c_str());
        ::close(m_listener);
        m_listener = -1;
        return why;
    }
    m_inode = info.st_ino;
    m_thread = std::thread(&BusServer::run, this);
    return {};
}

void BusServer::stop()
{
    if (m_thread.joinable()) {
        // The byte makes fds[0] readable, which run() takes as the stop signal; join then waits
        // for run() to close its clients. A second call does nothing more, because the thread is
        // no longer joinable and the descriptors are -1.
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    if (m_listener >= 0) {
        struct stat info { };
        // Unlinks only when the path still names the inode bound in start(), so a socket that
        // another bus put there stays.
        if (::lstat(m_path.c_str(), &info) == 0 && info.st_ino == m_inode)
            ::unlink(m_path.c_str());
        ::close(m_listener);
        m_listener = -1;
    }
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void BusServer::run()
{
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    char buffer[4096];
    for (;;) {
        // The fds are rebuilt on every pass in a fixed layout: 0 is the wake pipe, 1 the listener
        // and i + 2 the client at clients[i]. The loops below rely on that layout.
        fds.clear();
        fds.push_back({ m_wake[0], POLLIN, 0 });
        // While every client slot is taken, new connections wait in the listen backlog.
        const bool full = clients.size() >= size_t(MaxClients);
        // With events 0 on a full server, accept is never attempted, and pending connections stay
        // queued in the kernel.
        fds.push_back({ m_listener, short(full ? 0 : POLLIN), 0 });
        for (const Client& client : clients) {
            // A closing client is no longer read. POLLOUT is asked for only while replies wait,
            // otherwise poll would return at once on every pass.
            const short events
                = short((client.closing ? 0 : POLLIN) | (client.output.empty() ? 0 : POLLOUT));
            fds.push_back({ client.fd, events, 0 });
        }
        // EINTR retries the poll, and any other poll error ends the thread.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event on the wake pipe stops the loop; the byte is never read.
        if (fds[0].revents)
            break;

        for (size_t i = 0; i < clients.size(); ++i) {
            Client& client = clients[i];
            // Clients are only removed and added after this loop, so clients[i] still matches
            // fds[i + 2] here.
            const short revents = fds[i + 2].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                // POLLHUP and POLLERR also lead to recv, so that end of stream (0) or the error is
                // seen. Each wakeup reads at most 4096 bytes.
                const ssize_t got = ::recv(client.fd, buffer, sizeof(buffer), 0);
                if (got > 0) {
                    client.input.append(buffer, size_t(got));
                    handleInput(client, m_handler);
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // A last line without its newline was cut off: it is not run.
                    client.input.clear();
                    // From now on the client is not polled for input, and it is closed once its
                    // output has drained.
                    client.closing = true;
                }
            }
            // A client that lets its replies pile up is dropped rather than buffered forever.
            const bool flooding = client.output.size() > MaxPendingReply;
            // Marking fd as -1 flags the client for the erase below instead of removing it in the
            // middle of the loop.
            const bool alive
                = !flooding && flush(client) && !(client.closing && client.output.empty());
            if (!alive) {
                ::close(client.fd);
                client.fd = -1;
            }
        }
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });

        // Accepts until every slot is taken or accept fails, which includes EAGAIN on the
        // non-blocking listener once no connection is pending.
        if (fds[1].revents & POLLIN) {
            while (clients.size() < size_t(MaxClients)) {
                const int fd
                    = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                clients.push_back({ fd, {}, {}, false, false });
            }
        }
    }
    // Replies that were not sent yet are dropped on stop.
    for (const Client& client : clients)
        ::close(client.fd);
}

} // namespace contasim

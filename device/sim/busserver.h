#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace contasim {

// Serves one bus's Unix domain socket on a thread of its own: reads command lines from its
// clients (MaxClients at once; later ones wait for a free slot) and writes back what the
// handler returns. The
// handler runs on the server thread. A line longer than MaxLineLength gets an error reply and is
// skipped; a client that stops reading its replies is dropped. Start and stop from one thread.
class BusServer {
public:
    using Handler = std::function<std::string(std::string_view line)>;
    static constexpr int MaxClients = 32;

    BusServer(std::string path, Handler handler);
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;

    // Binds the socket (its folder must be private, see checkPrivateDirectory) and starts the
    // thread. A socket left behind by a bus that is gone is replaced; one that another live bus
    // serves is not. Returns an empty text on success, otherwise why it failed.
    std::string start();
    // Stops the thread and removes the socket. Also done by the destructor.
    void stop();

private:
    void run();

    std::string m_path;
    Handler m_handler;
    int m_listener = -1;
    int m_wake[2] = { -1, -1 };
    ino_t m_inode = 0; // the socket file we bound, so that stop() never removes another's
    std::thread m_thread;
};

} // namespace contasim

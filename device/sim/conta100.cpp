// The simulated reader bus as a drop-in ContA100 library: the four calls of the vendor's
// library, served by a SimBus per opened port, with the bus's socket (protocol.h) served on a
// thread of its own so that readersim and tests can present cards and read relay pulses.
//
// Results: 0 success; 1 port not open; 2 bad port (outside 1..255); 3 not a standard baud rate;
// 4 reader off the bus (outside 0..255 or offline); 5 bad relay (outside 0..3) or no buffer;
// 6 the port's socket cannot be served (e.g. another bus holds that port).
//
// Nothing here may throw across the C boundary: every call catches everything.

#include "busserver.h"
#include "conta100api.h"
#include "frametiming.h"
#include "protocol.h"
#include "simbus.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace contasim;

// The one port this process has open. Reopening the same port keeps its bus (cards, pulses,
// counters) and takes the new baud rate; opening another port closes the previous one.
class OpenedPort {
public:
    ~OpenedPort() { close(); }

    int32_t open(int32_t port, int32_t baudRate)
    {
        std::lock_guard lock(m_mutex);
        if (m_bus && m_bus->port() == port) {
            m_bus->setBaudRate(baudRate);
            return Ok;
        }
        closeLocked();
        std::string why = checkPrivateDirectory(socketDirectory(), true);
        auto bus = std::make_shared<SimBus>(port, baudRate);
        auto server = std::make_unique<BusServer>(
            socketPath(port), [bus](std::string_view line) { return bus->handleCommand(line); });
        if (why.empty())
            why = server->start();
        if (!why.empty()) {
            // The station shows nothing for a port that does not open: say why where a
            // developer or the demo's log will see it.
            std::fprintf(stderr, "ContA100 (simulated bus): port %d not opened: %s\n", int(port),
                why.c_str());
            return PortUnavailable;
        }
        m_bus = std::move(bus);
        m_server = std::move(server);
        return Ok;
    }

    std::shared_ptr<SimBus> bus()
    {
        std::lock_guard lock(m_mutex);
        return m_bus;
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        closeLocked();
    }

private:
    void closeLocked()
    {
        m_server.reset();
        m_bus.reset();
    }

    std::mutex m_mutex;
    std::shared_ptr<SimBus> m_bus;
    std::unique_ptr<BusServer> m_server;
};

OpenedPort& openedPort()
{
    static OpenedPort port;
    return port;
}

template <typename Call> int32_t onOpenBus(Call call) noexcept
{
    try {
        const std::shared_ptr<SimBus> bus = openedPort().bus();
        return bus ? call(*bus) : PortNotOpen;
    } catch (...) {
        return PortNotOpen;
    }
}

} // namespace

extern "C" {

CONTA_EXPORT int32_t CONTA_CALL ContA_OpenPort(int32_t port, int32_t baudRate)
{
    if (port < MinPort || port > MaxPort)
        return BadPort;
    if (!isStandardBaudRate(baudRate))
        return BadBaudRate;
    try {
        // Opening the port takes the controller's turnaround, as every call does.
        const auto done = std::chrono::steady_clock::now() + timing::Turnaround;
        const int32_t result = openedPort().open(port, baudRate);
        std::this_thread::sleep_until(done);
        return result;
    } catch (...) {
        return PortUnavailable;
    }
}

CONTA_EXPORT int32_t CONTA_CALL ContA_Read(int32_t reader, char* cardBuffer)
{
    return onOpenBus([&](SimBus& bus) { return bus.read(reader, cardBuffer); });
}

CONTA_EXPORT int32_t CONTA_CALL ContA_Delete(int32_t reader)
{
    return onOpenBus([&](SimBus& bus) { return bus.deleteCard(reader); });
}

CONTA_EXPORT int32_t CONTA_CALL ContA_Relay(int32_t reader, int32_t relay)
{
    return onOpenBus([&](SimBus& bus) { return bus.relay(reader, relay); });
}

} // extern "C"

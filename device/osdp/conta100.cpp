// The OSDP reader library as a drop-in ContA100: the station's four calls, served by one
// ControlPanel on the opened port. Settings come from osdp.ini beside this library.
//
// Results: 0 success; 1 port not open; 2 bad port (outside 1..255); 3 baud rate not one of
// 9600, 19200, 38400, 57600, 115200, 230400; 4 reader off the bus, refused, or outside 0..126;
// 5 bad relay (outside 0..255) or no buffer; 6 the serial port cannot be opened.
//
// Nothing may throw across the C boundary: every call catches everything.

#include "controlpanel.h"
#include "librarysettings.h"
#include "serialport.h"
#include <conta100api.h>

#include <memory>
#include <mutex>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::string libraryFolder()
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    char path[MAX_PATH] {};
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&libraryFolder), &module)
        && GetModuleFileNameA(module, path, MAX_PATH) > 0) {
        std::string file(path);
        const auto slash = file.find_last_of("\\/");
        return slash == std::string::npos ? "." : file.substr(0, slash);
    }
#else
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) && info.dli_fname) {
        std::string file(info.dli_fname);
        const auto slash = file.find_last_of('/');
        return slash == std::string::npos ? "." : file.substr(0, slash);
    }
#endif
    return ".";
}

// The one port this process has open. Opening the same port at the same rate keeps its bus
// (readers, waiting cards); another port or rate closes it and starts afresh, with the
// settings read again.
class OpenedPort {
public:
    int32_t open(int32_t port, int32_t baudRate)
    {
        std::lock_guard lock(m_mutex);
        if (m_panel && m_panel->port() == port && m_panel->baudRate() == baudRate)
            return ControlPanel::Ok;
        m_panel.reset();
        auto panel
            = std::make_shared<ControlPanel>(LibrarySettings(libraryFolder()), port, baudRate);
        if (!panel->start().empty())
            return ControlPanel::PortUnavailable;
        m_panel = std::move(panel);
        return ControlPanel::Ok;
    }

    std::shared_ptr<ControlPanel> panel()
    {
        std::lock_guard lock(m_mutex);
        return m_panel;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<ControlPanel> m_panel;
};

// Never destroyed: at process exit the bus thread simply ends with the process (joining it
// from a library's exit code is not safe on Windows).
OpenedPort& openedPort()
{
    static OpenedPort* port = new OpenedPort;
    return *port;
}

template <typename Call> int32_t onOpenPort(Call call) noexcept
{
    try {
        const std::shared_ptr<ControlPanel> panel = openedPort().panel();
        return panel ? call(*panel) : ControlPanel::PortNotOpen;
    } catch (...) {
        return ControlPanel::PortNotOpen;
    }
}

} // namespace

extern "C" {

CONTA_EXPORT int32_t CONTA_CALL ContA_OpenPort(int32_t port, int32_t baudRate)
{
    if (port < 1 || port > 255)
        return ControlPanel::BadPort;
    if (!SerialPort::isSupportedBaudRate(baudRate))
        return ControlPanel::BadBaudRate;
    try {
        return openedPort().open(port, baudRate);
    } catch (...) {
        return ControlPanel::PortUnavailable;
    }
}

CONTA_EXPORT int32_t CONTA_CALL ContA_Read(int32_t reader, char* cardBuffer)
{
    return onOpenPort([&](ControlPanel& panel) { return panel.read(reader, cardBuffer); });
}

CONTA_EXPORT int32_t CONTA_CALL ContA_Delete(int32_t reader)
{
    return onOpenPort([&](ControlPanel& panel) { return panel.deleteCard(reader); });
}

CONTA_EXPORT int32_t CONTA_CALL ContA_Relay(int32_t reader, int32_t relay)
{
    return onOpenPort([&](ControlPanel& panel) { return panel.relay(reader, relay); });
}

} // extern "C"

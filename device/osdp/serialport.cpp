/*
 * Wraps one serial port as raw 8-bit bytes with no parity, one stop bit and no flow control, with
 * a Win32 and a POSIX build of the same members. open closes any earlier port first and discards
 * pending input. It returns an empty string on success or a message otherwise. m_handle or m_fd
 * marks the port as open. write returns only once every byte went out or failed; read waits up to
 * the timeout for data and returns the count, 0 when none came, or -1 with m_lastError set.
 */
#include "serialport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// The rates isSupportedBaudRate accepts; speedOf maps the same list.
constexpr int BaudRates[] = { 9600, 19200, 38400, 57600, 115200, 230400 };

#if !defined(_WIN32)
speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    // Any other rate falls through to 230400, so an unlisted rate is not refused here.
    default:
        return B230400;
    }
}
#endif

} // namespace

bool SerialPort::isSupportedBaudRate(int baudRate)
{
    for (int rate : BaudRates)
        if (rate == baudRate)
            return true;
    return false;
}

SerialPort::~SerialPort() { close(); }

#if defined(_WIN32)

std::string SerialPort::open(const std::string& device, int baudRate)
{
    close();
    // COM10 and above need the device namespace prefix; it works for every COM port.
    const std::string path = device.rfind("\\\\.\\", 0) == 0 ? device : "\\\\.\\" + device;
    HANDLE handle = CreateFileA(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return device + ": cannot open (error " + std::to_string(GetLastError()) + ")";
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    // Starts from the port's current settings, so the fields not set below keep their values.
    GetCommState(handle, &dcb);
    dcb.BaudRate = DWORD(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    // DTR and RTS are raised and held, not used for handshaking.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // On failure the handle is closed and m_handle stays null, so the port stays closed.
    if (!SetCommState(handle, &dcb)) {
        CloseHandle(handle);
        return device + ": cannot set " + std::to_string(baudRate) + " baud, 8N1";
    }
    m_handle = handle;
    // Drops bytes the driver buffered before this open.
    discardInput();
    return {};
}

void SerialPort::close()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

bool SerialPort::isOpen() const { return m_handle != nullptr; }

bool SerialPort::write(std::span<const uint8_t> bytes)
{
    COMMTIMEOUTS timeouts {};
    // Writes may block up to 2 s in total; a shorter count afterwards means that limit was hit.
    timeouts.WriteTotalTimeoutConstant = 2000;
    SetCommTimeouts(static_cast<HANDLE>(m_handle), &timeouts);
    DWORD written = 0;
    if (!WriteFile(
            static_cast<HANDLE>(m_handle), bytes.data(), DWORD(bytes.size()), &written, nullptr)) {
        m_lastError = "write failed (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (written != bytes.size()) {
        m_lastError = "write timed out";
        return false;
    }
    return true;
}

int SerialPort::read(std::span<uint8_t> buffer, int timeoutMs)
{
    // Wait up to the timeout for the first byte, then take what follows without waiting.
    COMMTIMEOUTS timeouts {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    // A zero or negative timeout becomes 1 ms, a near-immediate check.
    timeouts.ReadTotalTimeoutConstant = DWORD(timeoutMs > 0 ? timeoutMs : 1);
    SetCommTimeouts(static_cast<HANDLE>(m_handle), &timeouts);
    DWORD read = 0;
    if (!ReadFile(
            static_cast<HANDLE>(m_handle), buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
        m_lastError = "read failed (error " + std::to_string(GetLastError()) + ")";
        return -1;
    }
    // Some USB adapters' drivers time reads out quietly once the adapter is gone; the port's
    // error state tells.
    DWORD errors = 0;
    // ClearCommError failing after a read that got nothing is taken as the device having gone,
    // turning a silent timeout into an error.
    if (read == 0 && !ClearCommError(static_cast<HANDLE>(m_handle), &errors, nullptr)) {
        m_lastError = "the port is gone (error " + std::to_string(GetLastError()) + ")";
        return -1;
    }
    return int(read);
}

void SerialPort::discardInput() { PurgeComm(static_cast<HANDLE>(m_handle), PURGE_RXCLEAR); }

#else

std::string SerialPort::open(const std::string& device, int baudRate)
{
    close();
    // O_NONBLOCK keeps open from waiting on modem lines; O_NOCTTY stops the port from becoming the
    // controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return device + ": " + std::strerror(errno);
    termios settings {};
    if (tcgetattr(fd, &settings) != 0) {
        const std::string why = device + ": not a serial port (" + std::strerror(errno) + ")";
        ::close(fd);
        return why;
    }
    cfmakeraw(&settings);
    // CSIZE is cleared so that CS8 alone sets the size bits; with CRTSCTS off and CLOCAL on,
    // hardware handshake and modem status lines are ignored.
    settings.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CSIZE | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is off, so XON/XOFF byte values in binary frames pass through as data.
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With VMIN and VTIME zero a read returns at once with what is there; poll does all the
    // waiting.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speedOf(baudRate));
    cfsetospeed(&settings, speedOf(baudRate));
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        const std::string why = device + ": cannot set " + std::to_string(baudRate) + " baud, 8N1 ("
            + std::strerror(errno) + ")";
        ::close(fd);
        return why;
    }
    m_fd = fd;
    discardInput();
    return {};
}

void SerialPort::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SerialPort::isOpen() const { return m_fd >= 0; }

bool SerialPort::write(std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // The descriptor is nonblocking, so a short or refused write is resumed after poll reports
        // room.
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += size_t(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            m_lastError = std::string("write failed (") + std::strerror(errno) + ")";
            return false;
        }
        pollfd waiting { m_fd, POLLOUT, 0 };
        // Each wait for room is capped at 1 s; a timeout or an error flag ends the write, and the
        // bytes already written stay sent.
        if (::poll(&waiting, 1, 1000) <= 0 || (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            m_lastError = "write failed (the device does not take bytes)";
            return false;
        }
    }
    return true;
}

int SerialPort::read(std::span<uint8_t> buffer, int timeoutMs)
{
    pollfd waiting { m_fd, POLLIN, 0 };
    // A negative timeout means no wait, rather than poll's wait without end.
    const int ready = ::poll(&waiting, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0) {
        // A signal interrupting the wait reports no data, not an error.
        if (errno == EINTR)
            return 0;
        m_lastError = std::string("read failed (") + std::strerror(errno) + ")";
        return -1;
    }
    if (ready == 0)
        return 0;
    const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        m_lastError = std::string("read failed (") + std::strerror(errno) + ")";
        return -1;
    }
    // A readable descriptor giving zero bytes with a hang-up or error flag means the device went
    // away.
    if (got == 0 && (waiting.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        m_lastError = "read failed (hang-up)";
        return -1;
    }
    return int(got);
}

void SerialPort::discardInput() { tcflush(m_fd, TCIFLUSH); }

#endif

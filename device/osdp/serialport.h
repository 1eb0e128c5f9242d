#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A serial port in raw mode, 8 data bits, no parity, one stop bit, no flow control: termios
// on Linux (also a pseudo-terminal), a Win32 COM port on Windows. Owned and used by one
// thread at a time; closed by the destructor.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Empty on success, otherwise why the port could not be opened.
    std::string open(const std::string& device, int baudRate);
    void close();
    bool isOpen() const;

    // Writes all bytes (blocking); false when the port failed.
    bool write(std::span<const uint8_t> bytes);
    // Reads what has arrived, waiting up to `timeoutMs` for the first byte. Returns the number
    // of bytes read (0 on timeout), or -1 when the port failed.
    int read(std::span<uint8_t> buffer, int timeoutMs);
    // Drops bytes received and not read yet.
    void discardInput();
    // Why the last read or write failed.
    std::string lastError() const { return m_lastError; }

    static bool isSupportedBaudRate(int baudRate);

private:
    std::string m_lastError;
#if defined(_WIN32)
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

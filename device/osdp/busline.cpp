#include "busline.h"

#include <thread>

using namespace std::chrono;

BusLine::BusLine(SerialPort& port, int baudRate)
    : m_port(port)
    , m_baudRate(baudRate)
{
}

microseconds BusLine::lineTime(size_t bytes) const
{
    return microseconds(int64_t(bytes) * 10 * 1'000'000 / m_baudRate);
}

std::optional<BusLine::Reply> BusLine::exchange(const osdp::Bytes& frame, uint8_t address)
{
    // Whatever is left from an earlier, late reply is not this frame's answer.
    m_port.discardInput();
    m_assembler.clear();
    if (!m_port.write(frame)) {
        m_failed = true;
        return std::nullopt;
    }
    m_failed = false;
    const auto started = steady_clock::now();
    auto deadline = started + lineTime(frame.size()) + ReplyTimeout;
    bool extended = false;
    uint8_t buffer[512];
    for (;;) {
        for (;;) {
            osdp::Decoded decoded = m_assembler.next();
            if (decoded.status == osdp::DecodeStatus::Incomplete)
                break;
            if (decoded.status != osdp::DecodeStatus::Ok) {
                ++m_rejected;
                continue;
            }
            const osdp::Packet& packet = decoded.packet;
            if (!packet.reply || packet.address != address)
                continue;
            // A device that answers faster than a line could carry the bytes (a pseudo-terminal)
            // still gets the bus at the line's pace, not as fast as the processor can poll.
            std::this_thread::sleep_until(started + lineTime(frame.size() + decoded.length));
            return Reply { packet,
                osdp::Bytes(decoded.signedBytes.begin(), decoded.signedBytes.end()) };
        }
        auto now = steady_clock::now();
        if (now >= deadline) {
            // A reply that started in time may take longer than the timeout to arrive in full.
            if (extended || m_assembler.buffered() == 0)
                return std::nullopt;
            extended = true;
            deadline = now + lineTime(osdp::MaxFrameLength) + milliseconds(20);
        }
        const int waitMs = int(duration_cast<milliseconds>(deadline - now).count()) + 1;
        const int got = m_port.read(buffer, waitMs);
        if (got < 0) {
            m_failed = true;
            return std::nullopt;
        }
        m_assembler.push(std::span<const uint8_t>(buffer, size_t(got)));
    }
}

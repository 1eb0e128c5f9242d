#pragma once

#include "frameassembler.h"
#include "packet.h"
#include "serialport.h"

#include <chrono>
#include <optional>

// The control panel's side of the RS-485 line: sends one frame and waits for the reply of the
// reader it was addressed to. Frames from other addresses, without the reply bit (an adapter
// that echoes what it sends), or that fail their checks are passed over and counted. Owned and
// used by the bus thread (or osdpcheck); the port must stay open while it is used.
class BusLine {
public:
    struct Reply {
        osdp::Packet packet;
        osdp::Bytes signedBytes; // the bytes the MAC covers, for the secure channel
    };

    // How long a reader may take to start its reply.
    static constexpr std::chrono::milliseconds ReplyTimeout { 200 };

    BusLine(SerialPort& port, int baudRate);

    // Sends `frame` (to `address`) and gives the first valid reply from that address, or
    // nothing when none started within ReplyTimeout after the frame left the line, or at once
    // when the port failed (failed() then holds until the next exchange). Takes at least the
    // line time of both frames at the baud rate.
    std::optional<Reply> exchange(const osdp::Bytes& frame, uint8_t address);

    // Time the line needs for `bytes` bytes (10 bits each).
    std::chrono::microseconds lineTime(size_t bytes) const;
    size_t rejectedFrames() const { return m_rejected; }
    bool failed() const { return m_failed; }

private:
    SerialPort& m_port;
    int m_baudRate;
    osdp::FrameAssembler m_assembler;
    size_t m_rejected = 0;
    bool m_failed = false;
};

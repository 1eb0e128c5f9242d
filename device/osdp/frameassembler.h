#pragma once

#include "packet.h"

#include <cstddef>
#include <deque>
#include <span>

// Cuts a byte stream into frames. Bytes are pushed as they arrive; next() gives the next
// complete frame, or a rejected one (bad length, bad check) after which the search resumes at
// the next start of message, or Incomplete when it needs more bytes. Noise between frames is
// dropped and counted. A frame's signedBytes stay valid until the next call of next().
// Not thread-safe: one reader of the line owns it.
namespace osdp {

class FrameAssembler {
public:
    void push(std::span<const uint8_t> bytes);
    Decoded next();
    void clear();

    size_t buffered() const { return m_buffer.size(); }
    size_t droppedBytes() const { return m_dropped; }

private:
    Bytes m_buffer;
    Bytes m_signed;
    size_t m_dropped = 0;
};

} // namespace osdp

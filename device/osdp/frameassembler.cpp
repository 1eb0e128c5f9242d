/*
 * Keeps pushed bytes in one buffer and cuts frames from its front: next() skips to a
 * start-of-message byte, decodes there, erases what was consumed, and tries again after NotAFrame.
 */
#include "frameassembler.h"

#include <algorithm>

namespace osdp {

void FrameAssembler::push(std::span<const uint8_t> bytes)
{
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

Decoded FrameAssembler::next()
{
    for (;;) {
        const auto start = std::find(m_buffer.begin(), m_buffer.end(), StartOfMessage);
        m_dropped += size_t(start - m_buffer.begin());
        m_buffer.erase(m_buffer.begin(), start);
        Decoded decoded = decode(m_buffer);
        if (decoded.status == DecodeStatus::Incomplete)
            return decoded;
        // The packet holds copies; the signed bytes are handed out as a copy too.
        if (decoded.status == DecodeStatus::Ok) {
            m_signed.assign(decoded.signedBytes.begin(), decoded.signedBytes.end());
            // signedBytes now points into m_signed, which the next call overwrites.
            decoded.signedBytes = m_signed;
        } else {
            m_dropped += decoded.length;
        }
        // A rejected frame's bytes are removed too, so the search moves on past them.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(decoded.length));
        if (decoded.status != DecodeStatus::NotAFrame)
            return decoded;
    }
}

void FrameAssembler::clear() { m_buffer.clear(); }

} // namespace osdp

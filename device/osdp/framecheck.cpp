/*
 * Computes the CRC-16 bit by bit, most significant bit first, and the one-byte checksum.
 */
#include "framecheck.h"

namespace osdp {

uint16_t crc16(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0x1D0F;
    for (uint8_t byte : bytes) {
        crc ^= uint16_t(byte) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint8_t checksum(std::span<const uint8_t> bytes)
{
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = uint8_t(sum + byte);
    // Bytes summing to 0x54 give 0xAC, so a frame plus its checksum sums to zero modulo 256.
    return uint8_t(-sum);
}

} // namespace osdp

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The two check values that close an OSDP frame: the 16-bit CRC (CCITT polynomial 0x1021,
// initial value 0x1D0F, no reflection, sent least significant byte first) and the one-byte
// checksum (the two's complement of the sum of the bytes) that older devices use.
namespace osdp {

uint16_t crc16(std::span<const uint8_t> bytes);
uint8_t checksum(std::span<const uint8_t> bytes);

} // namespace osdp

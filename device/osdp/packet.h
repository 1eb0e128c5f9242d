#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// One OSDP frame as values, and its encoding on the wire:
//
//   SOM 0x53 | address (bit 7 set in replies) | length, LSB first (the whole frame) |
//   control (sequence number in bits 0-1, bit 2 CRC, bit 3 security block) |
//   [security block: its length, type, data] | command or reply code | data |
//   [4-byte MAC] | CRC-16 LSB first, or a one-byte checksum
//
// Pure functions on bytes, no I/O: the control panel, the simulated reader, osdpcheck and the
// fuzz target all use the same ones.
namespace osdp {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 4>;

constexpr uint8_t StartOfMessage = 0x53;
constexpr uint8_t ReplyBit = 0x80;
// Longest frame this library sends or accepts; longer announced lengths are taken as noise.
constexpr size_t MaxFrameLength = 1440;

struct Packet {
    uint8_t address = 0; // 0..127, without the reply bit
    bool reply = false;
    uint8_t sequence = 0; // 0..3
    bool useCrc = true; // false: one-byte checksum
    bool hasSecurityBlock = false;
    uint8_t securityType = 0;
    Bytes securityData;
    uint8_t code = 0;
    Bytes data;
    Mac mac {}; // only when the security block type carries one

    // Security block types 0x15 to 0x18 put a MAC after the data.
    bool hasMac() const { return hasSecurityBlock && securityType >= 0x15 && securityType <= 0x18; }
};

// Computes the MAC of a frame from its bytes before the MAC (SOM up to the last data byte).
using MacSigner = std::function<Mac(std::span<const uint8_t> signedBytes)>;

// The frame's bytes. A packet with a MAC needs `sign`, which is called with the bytes the MAC
// covers; without it the packet's own `mac` is sent.
Bytes encode(const Packet& packet, const MacSigner& sign = {});

enum class DecodeStatus {
    Ok,
    Incomplete, // more bytes are needed
    NotAFrame, // the first byte is not a start of message
    BadLength, // the length (of the frame or its security block) cannot be right
    BadCheck, // CRC or checksum mismatch
};

struct Decoded {
    DecodeStatus status = DecodeStatus::Incomplete;
    size_t length = 0; // bytes of the frame (status Ok), or bytes to skip (errors)
    Packet packet;
    // The bytes the MAC covers, within the decoded input (valid while the input is).
    std::span<const uint8_t> signedBytes;
};

// Decodes the frame at the start of `bytes`. Never reads past `bytes`.
Decoded decode(std::span<const uint8_t> bytes);

} // namespace osdp

/*
 * Turns a Packet into the bytes of one OSDP frame and back. encode lays out the header, the
 * optional security block, the code, the data, the optional MAC and the check bytes. It patches
 * the length field before the MAC is computed, so the signer sees the final length. decode works
 * on the front of a receive buffer and reports through Decoded.length how many bytes to consume or
 * skip. A caller can therefore feed it a growing stream and get back in step after noise.
 */
#include "packet.h"

#include "framecheck.h"

namespace osdp {

namespace {

    constexpr uint8_t SequenceMask = 0x03;
    constexpr uint8_t CrcFlag = 0x04;
    constexpr uint8_t SecurityBlockFlag = 0x08;
    constexpr size_t HeaderLength = 5; // SOM, address, length (2), control

} // namespace

Bytes encode(const Packet& packet, const MacSigner& sign)
{
    Bytes frame;
    frame.reserve(HeaderLength + 2 + packet.securityData.size() + 1 + packet.data.size() + 6);
    frame.push_back(StartOfMessage);
    // Masking keeps the address to seven bits, so an address value alone can never set the reply
    // bit.
    frame.push_back(uint8_t((packet.address & 0x7F) | (packet.reply ? ReplyBit : 0)));
    frame.push_back(0); // length, filled in below
    frame.push_back(0);
    frame.push_back(uint8_t((packet.sequence & SequenceMask) | (packet.useCrc ? CrcFlag : 0)
        | (packet.hasSecurityBlock ? SecurityBlockFlag : 0)));
    if (packet.hasSecurityBlock) {
        // The block's length byte counts itself and the type byte, so a block with no data has
        // length 2.
        frame.push_back(uint8_t(2 + packet.securityData.size()));
        frame.push_back(packet.securityType);
        frame.insert(frame.end(), packet.securityData.begin(), packet.securityData.end());
    }
    frame.push_back(packet.code);
    frame.insert(frame.end(), packet.data.begin(), packet.data.end());

    // Total frame length including MAC and check bytes. Example: a CRC frame with no security
    // block and no data is 5 + 1 + 2 = 8 bytes, sent as 0x08 0x00.
    const size_t total
        = frame.size() + (packet.hasMac() ? packet.mac.size() : 0) + (packet.useCrc ? 2 : 1);
    frame[2] = uint8_t(total & 0xFF);
    frame[3] = uint8_t(total >> 8);
    // The length bytes are already final here, so the MAC covers them; a MAC computed before the
    // length was written could not be reproduced by the receiver.
    if (packet.hasMac()) {
        const Mac mac = sign ? sign(frame) : packet.mac;
        frame.insert(frame.end(), mac.begin(), mac.end());
    }
    // The check covers everything written so far, MAC included.
    if (packet.useCrc) {
        const uint16_t crc = crc16(frame);
        frame.push_back(uint8_t(crc & 0xFF));
        frame.push_back(uint8_t(crc >> 8));
    } else {
        frame.push_back(checksum(frame));
    }
    return frame;
}

Decoded decode(std::span<const uint8_t> bytes)
{
    Decoded result;
    // Empty input stays Incomplete with length 0: nothing to skip, only more bytes to wait for.
    if (bytes.empty())
        return result;
    if (bytes[0] != StartOfMessage) {
        result.status = DecodeStatus::NotAFrame;
        result.length = 1;
        return result;
    }
    if (bytes.size() < HeaderLength)
        return result;

    const size_t length = size_t(bytes[2]) | size_t(bytes[3]) << 8;
    const uint8_t control = bytes[4];
    const bool useCrc = control & CrcFlag;
    const size_t checkLength = useCrc ? 2 : 1;
    // Skipping only the start byte lets the caller find a real frame inside a false one.
    const auto reject = [&](DecodeStatus status) {
        result.status = status;
        result.length = 1;
        return result;
    };
    // The smallest frame is the header, the code and the check bytes: 8 bytes with CRC, 7 with a
    // checksum.
    if (length < HeaderLength + 1 + checkLength || length > MaxFrameLength)
        return reject(DecodeStatus::BadLength);
    if (bytes.size() < length)
        return result;

    const std::span<const uint8_t> frame = bytes.first(length);
    const std::span<const uint8_t> checked = frame.first(length - checkLength);
    if (useCrc) {
        const uint16_t received = uint16_t(frame[length - 2] | frame[length - 1] << 8);
        if (crc16(checked) != received)
            return reject(DecodeStatus::BadCheck);
    } else if (checksum(checked) != frame[length - 1]) {
        return reject(DecodeStatus::BadCheck);
    }

    Packet& packet = result.packet;
    packet.address = frame[1] & 0x7F;
    packet.reply = frame[1] & ReplyBit;
    packet.sequence = control & SequenceMask;
    packet.useCrc = useCrc;
    packet.hasSecurityBlock = control & SecurityBlockFlag;

    size_t position = HeaderLength;
    const size_t end = checked.size();
    if (packet.hasSecurityBlock) {
        const size_t blockLength = frame[position];
        // The block, then at least the code, must fit before the check bytes.
        if (blockLength < 2 || position + blockLength + 1 > end)
            return reject(DecodeStatus::BadLength);
        packet.securityType = frame[position + 1];
        packet.securityData.assign(
            frame.begin() + long(position) + 2, frame.begin() + long(position + blockLength));
        position += blockLength;
    }
    packet.code = frame[position++];
    // The MAC sits at the end just before the check bytes, so the data is whatever lies between
    // the code and it, possibly nothing.
    const size_t macLength = packet.hasMac() ? packet.mac.size() : 0;
    if (position + macLength > end)
        return reject(DecodeStatus::BadLength);
    const size_t dataEnd = end - macLength;
    packet.data.assign(frame.begin() + long(position), frame.begin() + long(dataEnd));
    for (size_t i = 0; i < macLength; ++i)
        packet.mac[i] = frame[dataEnd + i];

    result.status = DecodeStatus::Ok;
    result.length = length;
    // Stops before the MAC, matching what encode passes to its signer, so the receiver can
    // recompute the MAC over the same bytes.
    result.signedBytes = frame.first(dataEnd);
    return result;
}

} // namespace osdp

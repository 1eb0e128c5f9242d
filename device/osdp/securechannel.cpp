/*
 * Implements both sides of the secure channel handshake and the protection of each frame. The
 * static helpers compute keys, cryptograms and the initial R-MAC. An instance stores the handshake
 * inputs, derives the session keys when the first cryptogram is checked or made, and opens once
 * the last check passes. From then on seal and open share m_chain: each successful call replaces
 * it with the full 16-byte MAC just computed. That value seeds the next frame's MAC and, inverted,
 * its data IV, so both sides must handle frames in the same order.
 */
#include "securechannel.h"

#include "osdpcodes.h"

#include <algorithm>

namespace osdp {

namespace {

    constexpr uint8_t PaddingStart = 0x80;

    // Bitwise complement of every byte, used to turn the chain value into the data IV.
    Block inverted(const Block& block)
    {
        Block result;
        for (size_t i = 0; i < block.size(); ++i)
            result[i] = uint8_t(~block[i]);
        return result;
    }

    Block keyDerivationBlock(uint8_t purpose, const Nonce& panelRandom)
    {
        // Byte 0 is fixed, byte 1 selects which session key is made, bytes 2-7 are the first six
        // bytes of RND.A, and the rest stay zero.
        Block block {};
        block[0] = 0x01;
        block[1] = purpose;
        std::copy_n(panelRandom.begin(), 6, block.begin() + 2);
        return block;
    }

    // 0x80 then zeros up to a whole number of blocks; `always` adds a full block when the data
    // already fills its last one (data encryption), otherwise that data is left as it is (MAC).
    Bytes padded(std::span<const uint8_t> bytes, bool always)
    {
        Bytes out(bytes.begin(), bytes.end());
        // Example: 5 bytes become 16 (the data, 0x80, 10 zeros); 16 bytes stay 16 for a MAC but
        // become 32 when always is set; empty input always becomes one padding block.
        if (!always && out.size() % 16 == 0 && !out.empty())
            return out;
        out.push_back(PaddingStart);
        while (out.size() % 16)
            out.push_back(0);
        return out;
    }

    bool isOwnType(SecureChannel::Side side, uint8_t type, bool incoming)
    {
        // A panel receiving or a reader sending handles replies; the other two cases handle
        // commands.
        const bool fromPanel = (side == SecureChannel::Side::ControlPanel) != incoming;
        if (fromPanel)
            return type == uint8_t(SecurityBlockType::CommandMac)
                || type == uint8_t(SecurityBlockType::CommandEncrypted);
        return type == uint8_t(SecurityBlockType::ReplyMac)
            || type == uint8_t(SecurityBlockType::ReplyEncrypted);
    }

} // namespace

Block SecureChannel::defaultKey()
{
    Block key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(0x30 + i);
    return key;
}

SessionKeys SecureChannel::deriveKeys(const Block& baseKey, const Nonce& panelRandom)
{
    SessionKeys keys;
    // All three keys are AES under the base key over blocks that differ only in the purpose byte.
    keys.encryption = Crypto::encryptBlock(baseKey, keyDerivationBlock(0x82, panelRandom));
    keys.mac1 = Crypto::encryptBlock(baseKey, keyDerivationBlock(0x01, panelRandom));
    keys.mac2 = Crypto::encryptBlock(baseKey, keyDerivationBlock(0x02, panelRandom));
    return keys;
}

Block SecureChannel::cryptogram(const Block& encryptionKey, const Nonce& first, const Nonce& second)
{
    Block block;
    std::copy(first.begin(), first.end(), block.begin());
    std::copy(second.begin(), second.end(), block.begin() + 8);
    return Crypto::encryptBlock(encryptionKey, block);
}

Block SecureChannel::initialRmac(const SessionKeys& keys, const Block& serverCryptogram)
{
    return Crypto::encryptBlock(keys.mac2, Crypto::encryptBlock(keys.mac1, serverCryptogram));
}

SecureChannel::SecureChannel(Side side)
    : m_side(side)
{
}

Nonce SecureChannel::begin(const Block& baseKey)
{
    Nonce panelRandom;
    Crypto::randomBytes(panelRandom);
    begin(baseKey, panelRandom);
    return panelRandom;
}

void SecureChannel::begin(const Block& baseKey, const Nonce& panelRandom)
{
    // Drops any open session and its chain before the new handshake starts.
    close();
    m_baseKey = baseKey;
    m_panelRandom = panelRandom;
}

bool SecureChannel::acceptClientCryptogram(const Nonce& readerRandom, const Block& clientCryptogram)
{
    m_readerRandom = readerRandom;
    // Keys are derived here, once RND.B is known; on a mismatch they stay set but the channel
    // stays closed.
    m_keys = deriveKeys(m_baseKey, m_panelRandom);
    if (cryptogram(m_keys.encryption, m_panelRandom, m_readerRandom) != clientCryptogram)
        return false;
    // The same key with the random numbers swapped, so the reader can check that the panel holds
    // the same key.
    m_serverCryptogram = cryptogram(m_keys.encryption, m_readerRandom, m_panelRandom);
    return true;
}

bool SecureChannel::acceptInitialRmac(const Block& rmac)
{
    if (initialRmac(m_keys, m_serverCryptogram) != rmac)
        return false;
    // The initial R-MAC is the first chain value, so the first sealed command is MACed over it.
    m_chain = rmac;
    m_open = true;
    return true;
}

Block SecureChannel::answerChallenge(
    const Block& baseKey, const Nonce& panelRandom, const Nonce& ownRandom)
{
    close();
    m_baseKey = baseKey;
    m_panelRandom = panelRandom;
    m_readerRandom = ownRandom;
    m_keys = deriveKeys(baseKey, panelRandom);
    return cryptogram(m_keys.encryption, panelRandom, ownRandom);
}

std::optional<Block> SecureChannel::acceptServerCryptogram(const Block& serverCryptogram)
{
    if (cryptogram(m_keys.encryption, m_readerRandom, m_panelRandom) != serverCryptogram)
        return std::nullopt;
    m_serverCryptogram = serverCryptogram;
    m_chain = initialRmac(m_keys, serverCryptogram);
    m_open = true;
    return m_chain;
}

void SecureChannel::close()
{
    m_open = false;
    m_chain = {};
}

Block SecureChannel::mac(std::span<const uint8_t> bytes, const Block& iv) const
{
    // CBC-MAC: MAC1 encrypts every block but the last, MAC2 the last. Example: 20 signed bytes pad
    // to 32, giving one MAC1 step then one MAC2 step; exactly 16 bytes get no padding and only the
    // MAC2 step.
    const Bytes message = padded(bytes, false);
    Block chain = iv;
    for (size_t offset = 0; offset < message.size(); offset += 16) {
        for (size_t i = 0; i < 16; ++i)
            chain[i] ^= message[offset + i];
        const bool last = offset + 16 == message.size();
        chain = Crypto::encryptBlock(last ? m_keys.mac2 : m_keys.mac1, chain);
    }
    return chain;
}

Bytes SecureChannel::seal(Packet packet)
{
    const bool command = m_side == Side::ControlPanel;
    packet.hasSecurityBlock = true;
    // The block carries only its type, so encode writes its length as 2.
    packet.securityData.clear();
    if (packet.data.empty()) {
        packet.securityType
            = uint8_t(command ? SecurityBlockType::CommandMac : SecurityBlockType::ReplyMac);
    } else {
        packet.securityType = uint8_t(
            command ? SecurityBlockType::CommandEncrypted : SecurityBlockType::ReplyEncrypted);
        // The IV comes from the chain before this frame's MAC is computed; the peer decrypts with
        // the same pre-frame chain.
        packet.data
            = Crypto::cbcEncrypt(m_keys.encryption, inverted(m_chain), padded(packet.data, true));
    }
    Block full {};
    // encode calls this with the final frame bytes up to the data; the full MAC is kept for the
    // chain while only its first four bytes go on the wire.
    Bytes frame = encode(packet, [&](std::span<const uint8_t> signedBytes) {
        full = mac(signedBytes, m_chain);
        Mac shortened;
        std::copy_n(full.begin(), shortened.size(), shortened.begin());
        return shortened;
    });
    // From here the next seal or open uses this frame's MAC as its IV.
    m_chain = full;
    return frame;
}

bool SecureChannel::open(
    const Packet& received, std::span<const uint8_t> signedBytes, Packet& packet)
{
    if (!m_open || !received.hasMac() || !isOwnType(m_side, received.securityType, true))
        return false;
    const Block full = mac(signedBytes, m_chain);
    // Only the four transmitted bytes can be compared; the chain still takes the full MAC.
    if (!std::equal(received.mac.begin(), received.mac.end(), full.begin()))
        return false;

    Bytes data;
    const bool encrypted = received.securityType == uint8_t(SecurityBlockType::CommandEncrypted)
        || received.securityType == uint8_t(SecurityBlockType::ReplyEncrypted);
    if (encrypted) {
        // CBC input must be whole blocks, and padding always adds at least one byte, so empty data
        // is malformed.
        if (received.data.empty() || received.data.size() % 16)
            return false;
        data = Crypto::cbcDecrypt(m_keys.encryption, inverted(m_chain), received.data);
        // Strips the zeros, then requires 0x80: decrypted AB 80 00 ... gives AB, and data without
        // the 0x80 marker is refused.
        while (!data.empty() && data.back() == 0)
            data.pop_back();
        if (data.empty() || data.back() != PaddingStart)
            return false;
        data.pop_back();
    } else {
        data = received.data;
    }
    m_chain = full;
    packet = received;
    packet.data = std::move(data);
    return true;
}

} // namespace osdp

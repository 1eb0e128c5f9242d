#pragma once

#include "crypto.h"
#include "packet.h"

#include <array>
#include <cstdint>
#include <optional>

// One side of an OSDP secure channel session (AES-128) between the control panel and one
// reader: the key derivation from the base key and the panel's random number, the two
// cryptograms of the handshake, the initial R-MAC, then for every frame the MAC chained over
// the previous frame's MAC and the data encrypted under the session's encryption key.
//
// Handshake, as the control panel sees it:
//   osdp_CHLNG (RND.A) -> osdp_CCRYPT (cUID, RND.B, client cryptogram) -> osdp_SCRYPT (server
//   cryptogram) -> osdp_RMAC_I (initial R-MAC). The reader does the mirror image.
// After that, seal() protects every outgoing frame and open() checks every incoming one, in
// strict alternation. A frame sent again (a retry) must be the same bytes that seal() gave.
//
// Owned by one reader's state; used from one thread.
namespace osdp {

using Nonce = std::array<uint8_t, 8>;

struct SessionKeys {
    Block encryption {};
    Block mac1 {};
    Block mac2 {};
};

class SecureChannel {
public:
    enum class Side { ControlPanel, Reader };

    // The key every reader accepts for first set-up (install mode): 0x30, 0x31, ... 0x3F.
    static Block defaultKey();
    static SessionKeys deriveKeys(const Block& baseKey, const Nonce& panelRandom);
    // AES-128 of the two random numbers, `first` then `second`, under the encryption key: the
    // client cryptogram is (RND.A, RND.B), the server cryptogram (RND.B, RND.A).
    static Block cryptogram(const Block& encryptionKey, const Nonce& first, const Nonce& second);
    static Block initialRmac(const SessionKeys& keys, const Block& serverCryptogram);

    explicit SecureChannel(Side side);

    // Control panel. begin() starts a handshake and gives RND.A for osdp_CHLNG;
    // acceptClientCryptogram() checks the reader's answer (false: the reader holds another
    // key) and then serverCryptogram() is what osdp_SCRYPT carries; acceptInitialRmac()
    // opens the session when the reader's initial R-MAC matches.
    Nonce begin(const Block& baseKey);
    // The same with a given RND.A (known-answer tests).
    void begin(const Block& baseKey, const Nonce& panelRandom);
    bool acceptClientCryptogram(const Nonce& readerRandom, const Block& clientCryptogram);
    Block serverCryptogram() const { return m_serverCryptogram; }
    bool acceptInitialRmac(const Block& rmac);

    // Reader. answerChallenge() gives the client cryptogram for osdp_CCRYPT;
    // acceptServerCryptogram() checks osdp_SCRYPT, opens the session and gives the initial
    // R-MAC for osdp_RMAC_I, or nothing when the panel holds another key.
    Block answerChallenge(const Block& baseKey, const Nonce& panelRandom, const Nonce& ownRandom);
    std::optional<Block> acceptServerCryptogram(const Block& serverCryptogram);

    bool isOpen() const { return m_open; }
    void close();

    // The frame's bytes with the security block (MAC only when it has no data, otherwise MAC
    // and encrypted data) and its MAC; advances the MAC chain.
    Bytes seal(Packet packet);
    // Checks the MAC of a received frame (signedBytes: its bytes before the MAC) and decrypts its
    // data into `packet`. False (and the chain unchanged) when the MAC is wrong, the block type is
    // not the other side's, or the encrypted data is malformed.
    bool open(const Packet& received, std::span<const uint8_t> signedBytes, Packet& packet);

private:
    Block mac(std::span<const uint8_t> bytes, const Block& iv) const;

    Side m_side;
    bool m_open = false;
    Block m_baseKey {};
    Nonce m_panelRandom {};
    Nonce m_readerRandom {};
    SessionKeys m_keys;
    Block m_serverCryptogram {};
    // The last full MAC on the line in either direction: the IV of the next MAC, and (bit by
    // bit inverted) the IV of the next frame's data.
    Block m_chain {};
};

} // namespace osdp

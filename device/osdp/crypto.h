#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// AES-128 and random bytes for the secure channel: OpenSSL's libcrypto on Linux, the Windows
// CNG (bcrypt) on Windows, where no OpenSSL comes with the system. Stateless and thread-safe.
// Failures of the underlying library (never expected) throw std::runtime_error.
namespace osdp {

using Block = std::array<uint8_t, 16>;

class Crypto {
public:
    static Block encryptBlock(const Block& key, const Block& block);
    // CBC without padding; the length of `data` is a multiple of 16.
    static std::vector<uint8_t> cbcEncrypt(
        const Block& key, const Block& iv, std::span<const uint8_t> data);
    static std::vector<uint8_t> cbcDecrypt(
        const Block& key, const Block& iv, std::span<const uint8_t> data);
    static void randomBytes(std::span<uint8_t> out);
};

} // namespace osdp

/*
 * Runs AES-128 without padding, either ECB on a single block or CBC with a caller's IV, and draws
 * random bytes, through bcrypt on Windows and libcrypto elsewhere. Both back ends sit behind one
 * aes() helper with the same contract: the input must be a whole number of 16-byte blocks, an
 * empty input gives an empty output, and a null IV selects ECB. Each call sets up and tears down
 * its own key or context, so calls share no state.
 */
#include "crypto.h"

#include <algorithm>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/rand.h>
#endif

namespace osdp {

namespace {

#if defined(_WIN32)

    // NTSTATUS success and informational codes are non-negative; errors are negative.
    bool succeeded(NTSTATUS status) { return status >= 0; }

    // One AES key handle in the given chaining mode, closed on every way out.
    class WindowsAes {
    public:
        WindowsAes(const Block& key, const wchar_t* mode)
        {
            // The three steps run in order and stop at the first failure; the mode goes in as a
            // wide string whose byte length counts its terminating null.
            if (!succeeded(
                    BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0))
                || !succeeded(BCryptSetProperty(m_algorithm, BCRYPT_CHAINING_MODE,
                    reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                    ULONG((wcslen(mode) + 1) * sizeof(wchar_t)), 0))
                || !succeeded(BCryptGenerateSymmetricKey(m_algorithm, &m_key, nullptr, 0,
                    const_cast<PUCHAR>(key.data()), ULONG(key.size()), 0)))
                throw std::runtime_error("AES-128 is not available (bcrypt)");
        }
        ~WindowsAes()
        {
            // The key is released before the provider it was generated from.
            if (m_key)
                BCryptDestroyKey(m_key);
            if (m_algorithm)
                BCryptCloseAlgorithmProvider(m_algorithm, 0);
        }
        WindowsAes(const WindowsAes&) = delete;
        WindowsAes& operator=(const WindowsAes&) = delete;

        std::vector<uint8_t> run(bool encrypt, Block* iv, std::span<const uint8_t> data)
        {
            std::vector<uint8_t> out(data.size());
            ULONG written = 0;
            const auto function = encrypt ? BCryptEncrypt : BCryptDecrypt;
            // bcrypt writes the chaining state back into the IV buffer; without padding the output
            // must be exactly as long as the input, or the call counts as failed.
            if (!succeeded(function(m_key, const_cast<PUCHAR>(data.data()), ULONG(data.size()),
                    nullptr, iv ? iv->data() : nullptr, iv ? ULONG(iv->size()) : 0, out.data(),
                    ULONG(out.size()), &written, 0))
                || written != out.size())
                throw std::runtime_error("AES-128 failed (bcrypt)");
            return out;
        }

    private:
        BCRYPT_ALG_HANDLE m_algorithm = nullptr;
        BCRYPT_KEY_HANDLE m_key = nullptr;
    };

    std::vector<uint8_t> aes(
        bool encrypt, const Block& key, const Block* iv, std::span<const uint8_t> data)
    {
        if (data.size() % 16)
            throw std::runtime_error("AES-128 input is not a whole number of blocks");
        if (data.empty())
            return {};
        WindowsAes cipher(key, iv ? BCRYPT_CHAIN_MODE_CBC : BCRYPT_CHAIN_MODE_ECB);
        // The IV is copied because bcrypt overwrites it, so the caller's const IV stays as it was.
        Block chain = iv ? *iv : Block {};
        return cipher.run(encrypt, iv ? &chain : nullptr, data);
    }

#else

    std::vector<uint8_t> aes(
        bool encrypt, const Block& key, const Block* iv, std::span<const uint8_t> data)
    {
        if (data.size() % 16)
            throw std::runtime_error("AES-128 input is not a whole number of blocks");
        if (data.empty())
            return {};
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        if (!context)
            throw std::runtime_error("AES-128: out of memory");
        // EVP output needs room for one block beyond the input; with padding off that block stays
        // unused and is trimmed away at the end.
        std::vector<uint8_t> out(data.size() + 16);
        int written = 0;
        int last = 0;
        // With padding off, a 32-byte input yields 32 bytes from the update and none from the
        // final step; the chain stops at the first failing call.
        const bool ok = EVP_CipherInit_ex(context, iv ? EVP_aes_128_cbc() : EVP_aes_128_ecb(),
                            nullptr, key.data(), iv ? iv->data() : nullptr, encrypt ? 1 : 0)
                == 1
            && EVP_CIPHER_CTX_set_padding(context, 0) == 1
            && EVP_CipherUpdate(context, out.data(), &written, data.data(), int(data.size())) == 1
            && EVP_CipherFinal_ex(context, out.data() + written, &last) == 1;
        EVP_CIPHER_CTX_free(context);
        if (!ok || size_t(written + last) != data.size())
            throw std::runtime_error("AES-128 failed (libcrypto)");
        out.resize(data.size());
        return out;
    }

#endif

} // namespace

Block Crypto::encryptBlock(const Block& key, const Block& block)
{
    // ECB on exactly one block, so the output holds 16 bytes and all of them are copied.
    const std::vector<uint8_t> out = aes(true, key, nullptr, block);
    Block result {};
    std::copy_n(out.begin(), result.size(), result.begin());
    return result;
}

std::vector<uint8_t> Crypto::cbcEncrypt(
    const Block& key, const Block& iv, std::span<const uint8_t> data)
{
    return aes(true, key, &iv, data);
}

std::vector<uint8_t> Crypto::cbcDecrypt(
    const Block& key, const Block& iv, std::span<const uint8_t> data)
{
    return aes(false, key, &iv, data);
}

void Crypto::randomBytes(std::span<uint8_t> out)
{
#if defined(_WIN32)
    if (!succeeded(BCryptGenRandom(
            nullptr, out.data(), ULONG(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("no random bytes (bcrypt)");
#else
    // RAND_bytes reports success only by returning 1; anything else throws rather than leaving the
    // span partly filled.
    if (RAND_bytes(out.data(), int(out.size())) != 1)
        throw std::runtime_error("no random bytes (libcrypto)");
#endif
}

} // namespace osdp

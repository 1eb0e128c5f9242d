/*
 * Formats a reader's osdp_PDID and osdp_PDCAP reply data as text and answers a few yes/no
 * questions about the capability list. Capability data is read as three-byte entries of function
 * code, compliance level and item count. The lookups take the first entry for a function and skip
 * a trailing partial entry.
 */
#include "readerinfo.h"

#include "osdpcodes.h"

#include <cstdio>

namespace {

// Two uppercase hex digits per byte with no separators; digits has room for the two digits and the
// terminator.
std::string hex(std::span<const uint8_t> bytes)
{
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// Null for codes outside the listed functions, so the caller prints the number instead.
const char* functionName(uint8_t code)
{
    using osdp::Capability;
    switch (Capability(code)) {
    case Capability::ContactStatus:
        return "inputs";
    case Capability::OutputControl:
        return "outputs";
    case Capability::CardDataFormat:
        return "card format";
    case Capability::ReaderLed:
        return "LEDs";
    case Capability::ReaderAudible:
        return "buzzer";
    case Capability::TextOutput:
        return "text";
    case Capability::TimeKeeping:
        return "clock";
    case Capability::CheckCharacter:
        return "CRC";
    case Capability::CommunicationSecurity:
        return "secure channel";
    case Capability::ReceiveBufferSize:
        return "receive buffer";
    case Capability::LargestMessage:
        return "largest message";
    case Capability::SmartCard:
        return "smart card";
    case Capability::Readers:
        return "readers";
    case Capability::Biometrics:
        return "biometrics";
    }
    return nullptr;
}

} // namespace

std::string ReaderInfo::identification(std::span<const uint8_t> data)
{
    // Twelve bytes are needed: 3 vendor, model, version, 4 serial number, 3 firmware; any bytes
    // past those are ignored.
    if (data.size() < 12)
        return "identification malformed (" + std::to_string(data.size()) + " bytes)";
    // The serial number is little endian: bytes 78 56 34 12 give 12345678.
    const uint32_t serial = uint32_t(data[5]) | uint32_t(data[6]) << 8 | uint32_t(data[7]) << 16
        | uint32_t(data[8]) << 24;
    char text[160];
    std::snprintf(text, sizeof text,
        "vendor %s, model %u, version %u, serial number %08X, firmware %u.%u.%u",
        hex(data.first(3)).c_str(), data[3], data[4], serial, data[9], data[10], data[11]);
    return text;
}

std::string ReaderInfo::capabilities(std::span<const uint8_t> data)
{
    // Only whole three-byte entries are accepted; empty data passes this test and yields the
    // no-capabilities text.
    if (data.size() % 3)
        return "capabilities malformed (" + std::to_string(data.size()) + " bytes)";
    std::string text;
    for (size_t i = 0; i < data.size(); i += 3) {
        if (!text.empty())
            text += ", ";
        const char* name = functionName(data[i]);
        if (name) {
            text += name;
        } else {
            text += "function ";
            text += std::to_string(data[i]);
        }
        // Each entry ends as compliance/items, so the entry 04 01 02 reads "LEDs 1/2".
        text += ' ';
        text += std::to_string(data[i + 1]);
        text += '/';
        text += std::to_string(data[i + 2]);
    }
    return text.empty() ? "no capabilities" : text;
}

bool ReaderInfo::supportsSecureChannel(std::span<const uint8_t> data)
{
    // The first function 9 entry decides, by bit 0 of its compliance byte; the loop bound keeps a
    // trailing partial entry from being read.
    for (size_t i = 0; i + 2 < data.size(); i += 3)
        if (data[i] == uint8_t(osdp::Capability::CommunicationSecurity))
            return data[i + 1] & 0x01;
    return false;
}

namespace {

bool hasFunction(std::span<const uint8_t> data, osdp::Capability function)
{
    for (size_t i = 0; i + 2 < data.size(); i += 3)
        if (data[i] == uint8_t(function))
            return data[i + 1] >= 1 && data[i + 2] >= 1;
    return false;
}

} // namespace

bool ReaderInfo::hasLed(std::span<const uint8_t> data)
{
    return hasFunction(data, osdp::Capability::ReaderLed);
}

bool ReaderInfo::hasBuzzer(std::span<const uint8_t> data)
{
    return hasFunction(data, osdp::Capability::ReaderAudible);
}

#pragma once

#include <cstdint>
#include <span>
#include <string>

// What a reader says about itself, as one line of text for the log and osdpcheck:
// osdp_PDID (vendor code, model, version, serial number, firmware) and osdp_PDCAP (function
// code, compliance level, number of items, for each function). Malformed data is described
// as such, never read past its end.
struct ReaderInfo {
    static std::string identification(std::span<const uint8_t> data);
    static std::string capabilities(std::span<const uint8_t> data);
    // Whether osdp_PDCAP announces AES-128 secure channel support.
    static bool supportsSecureChannel(std::span<const uint8_t> data);
    // Whether osdp_PDCAP announces at least one LED the panel may set (function 4) and an
    // audible annunciator (function 5).
    static bool hasLed(std::span<const uint8_t> data);
    static bool hasBuzzer(std::span<const uint8_t> data);
};

#pragma once

#include "packet.h"

#include <cstdint>

// What a reader shows when the gate grants a passage: its first LED (number 0) green for the
// length of the turnstile's pulse, as a temporary state after which the reader goes back to
// its own permanent state, and one short beep. The data of osdp_LED and osdp_BUZ for reader 0
// of the device; no I/O. Shared by the control panel and osdpcheck.
struct GrantSignal {
    static constexpr uint8_t LedNumber = 0;
    static constexpr uint8_t Green = 2; // osdp_LED colour code
    static constexpr uint8_t Black = 0;
    static constexpr uint8_t DefaultTone = 2; // osdp_BUZ tone code
    static constexpr uint8_t BeepTenths = 1; // one beep of 100 ms

    // osdp_LED: LED 0 steady green for `durationMs` (rounded up to tenths of a second, at
    // least one), the permanent state left as it is.
    static osdp::Bytes led(int durationMs);
    // osdp_BUZ: one beep of BeepTenths.
    static osdp::Bytes beep();
};

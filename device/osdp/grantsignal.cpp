#include "grantsignal.h"

#include <algorithm>

namespace {

// osdp_LED temporary control code: set the temporary state and start its timer.
constexpr uint8_t SetTemporaryState = 2;
// osdp_LED permanent control code: keep the permanent state as it is.
constexpr uint8_t KeepPermanentState = 0;

} // namespace

osdp::Bytes GrantSignal::led(int durationMs)
{
    const int tenths = std::clamp((durationMs + 99) / 100, 1, 0xFFFF);
    // Steady: on for as long as the timer runs, never off within it.
    const uint8_t onTime = uint8_t(std::min(tenths, 0xFF));
    return { 0, LedNumber, SetTemporaryState, onTime, 0, Green, Black, uint8_t(tenths & 0xFF),
        uint8_t(tenths >> 8), KeepPermanentState, 0, 0, Black, Black };
}

osdp::Bytes GrantSignal::beep() { return { 0, DefaultTone, BeepTenths, 0, 1 }; }

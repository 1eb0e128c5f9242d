#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Turns the bits of a card read (osdp_RAW: most significant bit first in the first byte) into
// the card number text the station receives.
//   Raw: all bits as one unsigned decimal number, most significant bit first.
//   Wiegand26: the 16-bit card number of a 26-bit card (bits 10 to 25 of 26, between the
//   facility code and the trailing parity bit); other lengths as Raw.
// Nothing when the bits are fewer than the count says, or the number is too long for the
// station's card buffer (100 characters).
enum class CardFormat { Raw, Wiegand26 };

std::optional<std::string> cardNumber(
    CardFormat format, std::span<const uint8_t> bytes, size_t bitCount);

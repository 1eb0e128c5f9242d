/*
 * Turns the bits of a card read into decimal text by doubling a decimal digit array once per bit,
 * narrowing a 26-bit Wiegand read to its 16 card-number bits first, and refuses any number longer
 * than MaxDigits.
 */
#include "cardformat.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t MaxDigits = 100;

bool bitAt(std::span<const uint8_t> bytes, size_t index)
{
    return bytes[index / 8] & (0x80 >> (index % 8));
}

// Decimal digits (least significant first) of the bits [first, last).
std::string decimal(std::span<const uint8_t> bytes, size_t first, size_t last)
{
    // Each bit doubles the number so far and adds itself: bits 1, 0, 1 give 1, then 2, then 5.
    // Leading zero bits add no digits, and no bits at all leave "0".
    std::vector<uint8_t> digits { 0 };
    for (size_t i = first; i < last; ++i) {
        unsigned carry = bitAt(bytes, i) ? 1 : 0;
        for (uint8_t& digit : digits) {
            const unsigned value = digit * 2u + carry;
            digit = uint8_t(value % 10);
            carry = value / 10;
        }
        if (carry)
            digits.push_back(uint8_t(carry));
    }
    std::string text;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit)
        text.push_back(char('0' + *digit));
    return text;
}

} // namespace

std::optional<std::string> cardNumber(
    CardFormat format, std::span<const uint8_t> bytes, size_t bitCount)
{
    if (bitCount == 0 || bytes.size() * 8 < bitCount)
        return std::nullopt;
    // Zero-based bits 9 to 24 are the 16 card-number bits the header counts as 10 to 25.
    std::string text = format == CardFormat::Wiegand26 && bitCount == 26
        ? decimal(bytes, 9, 25)
        : decimal(bytes, 0, bitCount);
    if (text.size() > MaxDigits)
        return std::nullopt;
    return text;
}

#pragma once

#include <QString>
#include <limits>

// Text-to-integer conversion of the station: optional leading blanks, an optional sign, then
// decimal digits up to the end of the text, or hexadecimal digits after a "$", "0x", "x" or
// "X". Anything else, an empty text or a value outside 32 bits gives `fallback`.
inline int textToInt(const QString& text, int fallback)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return fallback;
    long long value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return fallback;
        value = value * base + digit;
        if (value > (long long)std::numeric_limits<unsigned int>::max())
            return fallback;
    }
    if (base == 10) {
        const long long signedValue = negative ? -value : value;
        if (signedValue < std::numeric_limits<int>::min()
            || signedValue > std::numeric_limits<int>::max())
            return fallback;
        return int(signedValue);
    }
    // Hexadecimal digits cover the whole 32-bit pattern, as the platform's conversion does.
    const int bits = int(static_cast<unsigned int>(value));
    return negative ? -bits : bits;
}

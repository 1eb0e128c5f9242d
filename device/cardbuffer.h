#pragma once

#include <QString>
#include <cstring>

// The 101-character buffer that ContA_Read fills with the card number. Only the library
// writes it; the station never clears it. Its text is the bytes up to the first NUL, or
// all 101 when the library wrote no NUL: text() never reads past the buffer.
struct CardBuffer {
    static constexpr int Size = 101;
    char data[Size] {};

    QString text() const
    {
        const void* nul = std::memchr(data, '\0', Size);
        const int length = nul ? int(static_cast<const char*>(nul) - data) : Size;
        return QString::fromLatin1(data, length);
    }
};

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <cstring>

// The 101-character buffer that ContA_Read fills with the card number. The station clears it
// before every read, so a library that answers without writing it (no card waiting) reads as
// no card, never as the card before. Its text is the bytes up to the first NUL, or
// all 101 when the library wrote no NUL: text() never reads past the buffer.
//
// The bytes are read the way the database stores card numbers: as UTF-8 when they are valid
// UTF-8 (plain ASCII numbers included), else in the 8-bit code page (Windows: the system's
// ANSI code page; elsewhere Latin-1), so a card "Ç42" matches the text "Ç42" in GIRISKART.
struct CardBuffer {
    static constexpr int Size = 101;
    char data[Size] {};

    void clear() { std::memset(data, 0, Size); }

    QString text() const
    {
        const void* nul = std::memchr(data, '\0', Size);
        const int length = nul ? int(static_cast<const char*>(nul) - data) : Size;
        return decode(QByteArrayView(data, length));
    }

    static QString decode(QByteArrayView bytes)
    {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
#ifdef Q_OS_WIN
        return QString::fromLocal8Bit(bytes);
#else
        return QString::fromLatin1(bytes);
#endif
    }
};

/*
 * Maps each EventKind to a stable English name and to the staff's Turkish caption, and turns a
 * number read from the journal file back into a kind. The two switches name every enumerator; a
 * value outside them falls through to a fallback instead of failing, so an unknown number still
 * prints. eventKindFromNumber checks the number against AllEventKinds instead of casting it, so a
 * row holding a number that is no kind is reported instead of becoming a bogus enum value.
 */
#include "journalevent.h"

QString eventKindName(EventKind kind)
{
    switch (kind) {
    case EventKind::CardAllowed:
        return QStringLiteral("CardAllowed");
    case EventKind::CardRefused:
        return QStringLiteral("CardRefused");
    case EventKind::CardFailed:
        return QStringLiteral("CardFailed");
    case EventKind::CardStale:
        return QStringLiteral("CardStale");
    case EventKind::RelayFailed:
        return QStringLiteral("RelayFailed");
    case EventKind::ManualPulse:
        return QStringLiteral("ManualPulse");
    case EventKind::AccessCodeRight:
        return QStringLiteral("AccessCodeRight");
    case EventKind::AccessCodeWrong:
        return QStringLiteral("AccessCodeWrong");
    case EventKind::ReaderOffBus:
        return QStringLiteral("ReaderOffBus");
    case EventKind::ReaderBack:
        return QStringLiteral("ReaderBack");
    case EventKind::DatabaseLost:
        return QStringLiteral("DatabaseLost");
    case EventKind::DatabaseBack:
        return QStringLiteral("DatabaseBack");
    case EventKind::ScanningStarted:
        return QStringLiteral("ScanningStarted");
    case EventKind::ScanningStopped:
        return QStringLiteral("ScanningStopped");
    case EventKind::ReadersReloaded:
        return QStringLiteral("ReadersReloaded");
    case EventKind::StationStarted:
        return QStringLiteral("StationStarted");
    case EventKind::StationEnded:
        return QStringLiteral("StationEnded");
    }
    // Reached only for a value that no case names, such as static_cast<EventKind>(42), which
    // yields "42".
    return QString::number(static_cast<int>(kind));
}

QString eventKindCaption(EventKind kind)
{
    switch (kind) {
    case EventKind::CardAllowed:
        return QStringLiteral("Geçiş");
    case EventKind::CardRefused:
        return QStringLiteral("Red");
    case EventKind::CardFailed:
        return QStringLiteral("Hata");
    case EventKind::CardStale:
        return QStringLiteral("Bekleyen okuma silindi");
    case EventKind::RelayFailed:
        return QStringLiteral("Röle hatası");
    case EventKind::ManualPulse:
        return QStringLiteral("Elle röle");
    case EventKind::AccessCodeRight:
        return QStringLiteral("Şifre doğru");
    case EventKind::AccessCodeWrong:
        return QStringLiteral("Şifre yanlış");
    case EventKind::ReaderOffBus:
        return QStringLiteral("Okuyucu cevap vermiyor");
    case EventKind::ReaderBack:
        return QStringLiteral("Okuyucu geri geldi");
    case EventKind::DatabaseLost:
        return QStringLiteral("Veritabanı koptu");
    case EventKind::DatabaseBack:
        return QStringLiteral("Veritabanı geri geldi");
    case EventKind::ScanningStarted:
        return QStringLiteral("Tarama başladı");
    case EventKind::ScanningStopped:
        return QStringLiteral("Tarama durdu");
    case EventKind::ReadersReloaded:
        return QStringLiteral("Okuyucular yüklendi");
    case EventKind::StationStarted:
        return QStringLiteral("İstasyon açıldı");
    case EventKind::StationEnded:
        return QStringLiteral("İstasyon kapandı");
    }
    // An unnamed kind falls back to eventKindName, so kind 42 is also captioned "42".
    return eventKindName(kind);
}

bool eventKindFromNumber(int value, EventKind* kind)
{
    // Only kinds listed in AllEventKinds are accepted: a value of 0 or 18 returns false and leaves
    // *kind unchanged, and a kind added to the enum but not to that array is refused here as well.
    for (EventKind k : AllEventKinds) {
        if (static_cast<int>(k) == value) {
            *kind = k;
            return true;
        }
    }
    return false;
}

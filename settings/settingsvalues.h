#pragma once

#include <QString>
#include <textconv.h>

// The settings values the engine and the database layer work with. Filled from the settings
// file at the moments the station reads them (connect, port opening, window shown, reader
// table load); never a cache of the file itself. Owned by the station.
struct SettingsValues {
    QString incomeDeptCode; // "Folyo" / "Sahada Kalan Geliri Dep.Kodu"
    bool useProgramDate = false; // "Sistem" / "Program Tarihi Kullan"
    bool usesSqlServer = false; // "Database" / "SQL Server"
    int shortWait = 0; // "Ayarlar" / "Kisa Sure Bekleme"
    int mediumWait = 0; // "Ayarlar" / "Orta Sure Bekleme" (read and stored only)
    int longWait = 0; // "Ayarlar" / "Uzun Sure Bekleme"
    int comPort = 0; // "Ayarlar" / "Com Port"
    int baudRate = 0; // "Ayarlar" / "Com Port Baud Rate"
    int staleCardLimitMs = 2000; // "Scanning" / "Stale Card Limit"
    int cardHandlingLimitMs = 2000; // "Scanning" / "Card Handling Limit"
    int deadReaderRetryMs = 1000; // "Scanning" / "Dead Reader Retry"
};

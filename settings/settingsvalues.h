#pragma once

#include "settingkeys.h"

#include <QString>

class Settings;

// The settings the engine and the database layer work with, read from the settings file at the
// moments the station has always read them, each moment's part whole: at every connect, when the
// main window is first shown, at every load of the reader table. A part is a value: its read()
// makes it from the file at that moment and its holder replaces it whole at the next one; the
// parts' users only read it. Until its moment a part holds nothing read (empty texts, zeros,
// false), as the station always had, except the time limits, which hold their keys' defaults
// (a limit of 0 would refuse every card); the defaults themselves are written in SettingKeys
// alone. Never a cache of the file itself.

// Read at every connect (Connection::open).
struct ConnectValues {
    QString incomeDeptCode;
    bool useProgramDate = false;

    static ConnectValues read(const Settings& settings);
};

// Read when the main window is first shown (Station::windowShown).
struct ShowValues {
    int comPort = 0;
    int baudRate = 0;

    static ShowValues read(const Settings& settings);
};

// Read at every load of the reader table (ReaderLoader::load). A negative hold would only end
// after the counter wrapped: it counts as none. A time limit of 0 or less would ignore every
// card: it counts as its default.
struct LoadValues {
    bool usesSqlServer = false; // the date literals' form
    int shortWait = 0; // visits
    int mediumWait = 0; // read and kept only
    int longWait = 0;
    int staleCardLimitMs = SettingKeys::StaleCardLimit.defaultNumber();
    int cardHandlingLimitMs = SettingKeys::CardHandlingLimit.defaultNumber();
    int deadReaderRetryMs = SettingKeys::DeadReaderRetry.defaultNumber();

    static LoadValues read(const Settings& settings);
};

// The three parts, owned by the engine (and by each connection of its own).
struct SettingsValues {
    ConnectValues atConnect;
    ShowValues atShow;
    LoadValues atLoad;
};

/*
 * Builds each settings part from a Settings at its moment, every field through the typed reads, so
 * a missing value is written back with its key's default. LoadValues raises the holds and the dead
 * reader retry to 0 when they are negative. It replaces stale and handling limits of 0 or less
 * with the key's default: a Card Handling Limit of -5 gives 2000.
 */
#include "settingsvalues.h"

#include "settings.h"

#include <algorithm>

ConnectValues ConnectValues::read(const Settings& settings)
{
    ConnectValues values;
    values.incomeDeptCode = settings.text(SettingKeys::IncomeDeptCode);
    values.useProgramDate = settings.flag(SettingKeys::UseProgramDate);
    return values;
}

ShowValues ShowValues::read(const Settings& settings)
{
    ShowValues values;
    values.comPort = settings.number(SettingKeys::ComPort);
    values.baudRate = settings.number(SettingKeys::BaudRate);
    return values;
}

LoadValues LoadValues::read(const Settings& settings)
{
    const auto wait = [&](const SettingKey& key) { return std::max(0, settings.number(key)); };
    const auto limit = [&](const SettingKey& key) {
        const int ms = settings.number(key);
        return ms > 0 ? ms : key.defaultNumber();
    };
    LoadValues values;
    values.usesSqlServer = settings.flag(SettingKeys::SqlServerDates);
    values.shortWait = wait(SettingKeys::ShortWait);
    values.mediumWait = wait(SettingKeys::MediumWait);
    values.longWait = wait(SettingKeys::LongWait);
    values.staleCardLimitMs = limit(SettingKeys::StaleCardLimit);
    values.cardHandlingLimitMs = limit(SettingKeys::CardHandlingLimit);
    values.deadReaderRetryMs = wait(SettingKeys::DeadReaderRetry);
    return values;
}

#pragma once

#include "journal.h"

#include <settings.h>

#include <QString>

// The journal file of a station: gatestation-journal.db beside the executable.
inline QString journalFilePath(const Settings& settings)
{
    return settings.folder() + QStringLiteral("gatestation-journal.db");
}

// The journal's options from the "Journal" settings, read when the journal is made.
inline Journal::Options journalOptions(const Settings& settings)
{
    Journal::Options options;
    options.retentionDays = settings.number(SettingKeys::JournalRetentionDays);
    options.maxPending = std::max(1, settings.number(SettingKeys::JournalMemoryLimit));
    return options;
}

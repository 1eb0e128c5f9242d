#pragma once

#include "readertable.h"
#include "stationclock.h"

#include <QtGlobal>

struct CardBuffer;
struct SettingsValues;
class ReaderController;
class Settings;
class StationView;
class Statements;

// Loads the reader table from PREADER: reads the wait settings and the date-literal setting,
// then takes the rows in RID order (at most one per panel), probes each reader once on the
// bus (a card waiting there is read, never judged) and paints the panels: the reader's ID as
// caption, answering or off the bus; the panels without a reader not installed.
// The engine's thread only.
class ReaderLoader {
public:
    // The reader numbers a bus can address; a PREADER row with any other RID is skipped.
    static constexpr qlonglong MinReaderId = 0;
    static constexpr qlonglong MaxReaderId = 255;

    ReaderLoader(Settings& settings, SettingsValues& values, Statements& statements,
        ReaderController& controller, StationView& view, const StationClock& clock);

    // Refills `readers`; `probeBuffer` receives what the probes read. Errors raise (the caller
    // reports them): the settings values are then already read, and the table holds the rows
    // up to the one being filled.
    void load(ReaderTable& readers, CardBuffer& probeBuffer);

private:
    Settings& m_settings;
    SettingsValues& m_values;
    Statements& m_statements;
    ReaderController& m_controller;
    StationView& m_view;
    const StationClock& m_clock;
};

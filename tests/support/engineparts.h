#pragma once

#include "recordingview.h"

#include <connection.h>
#include <fakereadercontroller.h>
#include <settings.h>
#include <settingsvalues.h>
#include <statements.h>
#include <station.h>

// The gate engine over the embedded database of a station folder (its settings file
// "gatestation.Ini" there), with a fake reader bus and a recording window: the station without
// its windows, for tests that run it in a child process and for benchmarks. The connection is
// open and the reader table loaded once it is made; a connect error raises.
struct EngineParts {
    Settings settings;
    SettingsValues values;
    Connection connection { settings, values };
    Statements statements { connection, values };
    FakeReaderController bus;
    RecordingView view;
    Station station { settings, values, statements, bus, view };

    explicit EngineParts(const QString& folder)
        : settings(folder + QStringLiteral("/gatestation"))
    {
        connection.open();
        station.loadReaders();
    }
};

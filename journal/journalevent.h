#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// What happened at the station. The numbers are stored in the journal file: never renumber a
// kind, only add new ones at the end.
enum class EventKind : int {
    CardAllowed = 1, // a passage was allowed and written; passageId names its row
    CardRefused = 2, // a control statement refused the card; statement = 1..10
    CardFailed = 3, // the card's handling failed (database error, time limit)
    CardStale = 4, // a card waited too long and was deleted unjudged; durationMs = its wait
    RelayFailed = 5, // the turnstile relay did not pulse
    ManualPulse = 6, // a relay pulse given by hand (device test window)
    AccessCodeRight = 7, // the reader definitions were opened with the access code
    AccessCodeWrong = 8, // a wrong access code was typed
    ReaderOffBus = 9, // a reader stopped answering
    ReaderBack = 10, // a reader answers again
    DatabaseLost = 11, // the facility database could not be reached
    DatabaseBack = 12, // reachable again; durationMs = how long it was unreachable
    ScanningStarted = 13,
    ScanningStopped = 14,
    ReadersReloaded = 15, // changed = whether the reader definitions differ from before
    StationStarted = 16,
    StationEnded = 17,
};

inline constexpr EventKind AllEventKinds[] = { EventKind::CardAllowed, EventKind::CardRefused,
    EventKind::CardFailed, EventKind::CardStale, EventKind::RelayFailed, EventKind::ManualPulse,
    EventKind::AccessCodeRight, EventKind::AccessCodeWrong, EventKind::ReaderOffBus,
    EventKind::ReaderBack, EventKind::DatabaseLost, EventKind::DatabaseBack,
    EventKind::ScanningStarted, EventKind::ScanningStopped, EventKind::ReadersReloaded,
    EventKind::StationStarted, EventKind::StationEnded };

// A stable English name of the kind ("CardAllowed"), used in exported files.
QString eventKindName(EventKind kind);
// The staff's caption of the kind, in Turkish ("Geçiş", "Red", ...).
QString eventKindCaption(EventKind kind);
// The kind stored as `value`, or false when no kind has that number.
bool eventKindFromNumber(int value, EventKind* kind);

// One event of the journal. Fields that do not apply to the kind stay at their "none" value
// (-1, empty, 0, false); the journal stores those as NULL.
struct JournalEvent {
    QDateTime time; // wall clock; set by Journal::record when left invalid
    qint64 sequence = 0; // set by the journal: rises by one per event written, never repeats
    EventKind kind = EventKind::StationStarted;
    int reader = -1; // reader id, -1 when not applicable
    QString card;
    QString department;
    QString direction; // "G" entry, "C" exit, or the reader's text as stored; empty when n/a
    QString text; // what the operator saw (board or reading log line)
    qint64 passageId = 0; // CardAllowed: the passage row; 0 none
    int statement = 0; // CardRefused: the refusing control statement 1..10; 0 none
    qint64 durationMs = -1; // CardStale: how long it waited; DatabaseBack: how long it was gone
    bool changed = false; // ReadersReloaded: whether the definitions changed

    bool operator==(const JournalEvent&) const = default;
};

Q_DECLARE_METATYPE(JournalEvent)

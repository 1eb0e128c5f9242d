#pragma once

#include "journalevent.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Which events a reader of the journal wants. Every field that is set narrows the choice; an
// empty filter takes every event.
struct JournalFilter {
    QString card; // empty: any card
    bool cardContains = false; // false: the card number exactly; true: any card holding it
    std::optional<int> reader;
    QString department; // empty: any department
    QList<EventKind> kinds; // empty: any kind
    QDateTime from; // invalid: no lower bound; inclusive
    QDateTime to; // invalid: no upper bound; exclusive

    bool operator==(const JournalFilter&) const = default;
};

Q_DECLARE_METATYPE(JournalFilter)

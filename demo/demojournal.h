#pragma once

#include <QDate>
#include <QList>
#include <QString>

class Journal;

// A guest still inside at the end of the demo day.
struct DemoGuestInside {
    QString card;
    QString department;
    int reader = 0; // the entry reader
    QDateTime entered;
};

// Records a plausible day of the demo facility into `journal`: the station started and
// scanning from 08:55, aquapark guests (department 10, readers 1 in and 2 out) and spa guests
// (department 20, readers 3 in and 4 out) arriving with a midday peak, staying one to four
// hours, refusals for unknown cards, second entries and closed hours, a reader off the bus
// for a while, a short database outage, and a few cards ignored as stale. The same `seed`
// gives the same day. Events after `until` are left out; the guests inside at `until` are
// returned.
QList<DemoGuestInside> recordDemoDay(
    Journal& journal, const QDate& day, const QTime& until, quint32 seed = 2026);

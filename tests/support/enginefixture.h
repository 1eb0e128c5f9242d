#pragma once

#include "recordingview.h"
#include "tempstation.h"

#include <fakereadercontroller.h>
#include <station.h>

// The engine on a temporary embedded database, a fake reader bus and a recording window,
// with a fixed clock (Monday 7 December 2026, 14:05:09 unless a test moves it).
struct EngineFixture : ::testing::Test, TempStation {
    FakeReaderController bus;
    RecordingView view;
    Station station { settings, values, statements, bus, view };
    QDateTime clock { QDate(2026, 12, 7), QTime(14, 5, 9) };
    qint64 ticks = 1000000; // the monotonic clock, ms

    EngineFixture()
    {
        station.setClock([this] { return clock; });
        station.setTicks([this] { return ticks; });
        connection.ensureConnected();
    }

    // Adds a PREADER row; `extra` is a list of "COLUMN=value-literal" assignments.
    void addReader(
        int rid, const QString& depkodu, const QString& gc, const QStringList& extra = {})
    {
        QStringList columns { QStringLiteral("RID"), QStringLiteral("DEPKODU"),
            QStringLiteral("GC") };
        QStringList values { QString::number(rid), u'\'' + depkodu + u'\'', u'\'' + gc + u'\'' };
        for (const QString& assignment : extra) {
            const qsizetype eq = assignment.indexOf(u'=');
            columns << assignment.left(eq);
            values << assignment.mid(eq + 1);
        }
        exec(QStringLiteral("INSERT INTO PREADER (%1) VALUES (%2)")
                 .arg(columns.join(u','), values.join(u',')));
    }

    // The read of `card` at slot `index` of the loaded table, as the scanning loop makes it.
    CardRead readAt(int index, const QString& card) const
    {
        return CardRead { index, station.readers().at(index), card, clock, {} };
    }

    int count(const QString& sql) { return column(sql).value(0).toInt(); }
};

#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>

// The station's two clocks: the wall clock of every date and time it writes or compares, and
// a monotonic clock in milliseconds for the gaps between reader visits, which a change of the
// wall clock must not stretch or shrink. Tests replace either.
struct StationClock {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<qint64()> ticks = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
};

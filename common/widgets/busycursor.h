#pragma once

#include <QGuiApplication>

// The database-wait cursor for the life of one scope: set on construction, the previous
// cursor restored on destruction (the override is removed, not replaced by an arrow, so a
// text cursor under the mouse stays a text cursor). User-interface thread only.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

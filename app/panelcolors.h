#pragma once

#include <stationview.h>

#include <QColor>

// The colours of the colour legend, and the blue of a reader being polled.
namespace PanelColor {
inline const QColor Green { 0, 128, 0 };
inline const QColor SkyBlue { 166, 202, 240 };
inline const QColor Red { 255, 0, 0 };
inline const QColor Yellow { 255, 255, 0 };
inline const QColor Grey { 128, 128, 128 };
inline const QColor Blue { 0, 0, 255 };

// The colour a panel shows for a state of its reader.
inline QColor of(PanelState state)
{
    switch (state) {
    case PanelState::Polled:
        return Blue;
    case PanelState::Answering:
        return Green;
    case PanelState::OffTheBus:
        return SkyBlue;
    case PanelState::Refused:
        return Red;
    case PanelState::Allowed:
        return Yellow;
    case PanelState::NotInstalled:
        break;
    }
    return Grey;
}
}

#pragma once

#include <QFont>
#include <QStringList>

// The station's windows were laid out in pixels at 96 dpi with Windows fonts. Fonts are
// therefore sized in pixels, and each names the families that stand in for the Windows font
// where it is missing (the Liberation fonts share the metrics of Arial and Courier New).
namespace StationFont {

inline QFont make(const QStringList& families, int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// MS Sans Serif, 8 point: the default font of every window.
inline QFont standard() { return make({ "MS Sans Serif", "Liberation Sans", "DejaVu Sans" }, 11); }

inline QFont arial(int pixelSize, bool bold = false)
{
    return make({ "Arial", "Liberation Sans", "DejaVu Sans" }, pixelSize, bold);
}

inline QFont courier(int pixelSize, bool bold = false)
{
    QFont font = make({ "Courier New", "Liberation Mono", "DejaVu Sans Mono" }, pixelSize, bold);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Tahoma stands in a narrow face here: the main window's heading must end before the buttons.
inline QFont tahoma(int pixelSize)
{
    return make(
        { "Tahoma", "Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans" }, pixelSize);
}

}

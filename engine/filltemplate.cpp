#include "station.h"

#include <textconv.h>

QString fillTemplate(QString text, const QString& name, const QString& value)
{
    qsizetype at = text.indexOf(name);
    if (name.isEmpty() || at < 0)
        return text;

    // The two characters after the first occurrence, read as a number, are the width of
    // every replacement, and then they are dropped after every occurrence.
    int width = textToInt(text.mid(at + name.size(), 2), 0);
    int dropped = 2;
    if (width == 0) {
        width = int(value.size());
        dropped = 0;
    }
    const QString inserted = width < 0 ? QString() : value.left(width);

    // The search goes on after the inserted value, so a value that holds the name itself
    // cannot make the replacement run forever.
    while (at >= 0) {
        text.replace(at, name.size() + dropped, inserted);
        at = text.indexOf(name, at + inserted.size());
    }
    return text;
}

QString sqlText(const QString& value)
{
    QString quoted = value;
    return quoted.replace(u'\'', QLatin1String("''"));
}

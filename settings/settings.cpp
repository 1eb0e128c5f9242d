#include "settings.h"

#include "inifile.h"
#include <stationerror.h>
#include <textconv.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString Placeholder = QStringLiteral("XXX");

}

Settings::Settings(QString executablePath)
    : m_executablePath(std::move(executablePath))
{
}

QString Settings::filePathFor(const QString& executablePath)
{
    qsizetype cut = executablePath.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    cut = std::max(cut, executablePath.lastIndexOf(u'\\'));
#endif
    const QString folder = executablePath.left(cut + 1);
    QString name = executablePath.mid(cut + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.remove(dot, 4);
    return folder + name + QStringLiteral(".Ini");
}

QString Settings::folder() const
{
    const QString file = path();
    return file.left(file.lastIndexOf(u'/') + 1);
}

QString Settings::read(
    const QString& section, const QString& key, const QString& defaultValue) const
{
    const QString sectionName = section.isEmpty() ? Placeholder : section;
    const QString keyName = key.isEmpty() ? Placeholder : key;
    const QString file = path();

    IniFile ini;
    {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            ini.parse(in.readAll());
    }
    const QString value = ini.value(sectionName, keyName);
    if (!value.isEmpty())
        return value;

    ini.setValue(sectionName, keyName, defaultValue);
    const QFileInfo info(file);
    QSaveFile out(file);
    // A read-only file refuses the write, as the platform's profile functions do, also for an
    // administrator; QSaveFile alone would rename a new file over it.
    const bool writable = !info.exists() || (info.permissions() & QFileDevice::WriteOwner);
    if (!writable || !out.open(QIODevice::WriteOnly) || out.write(ini.serialize()) < 0
        || !out.commit())
        throw StationError(QStringLiteral("Unable to write to %1").arg(file));
    return defaultValue;
}

int Settings::number(const SettingKey& key) const
{
    return textToInt(text(key), textToInt(key.defaultText(), 0));
}

void Settings::openInEditor() const
{
    if (m_editorLauncher)
        m_editorLauncher(path());
}

void Settings::setEditorLauncher(std::function<void(const QString&)> launcher)
{
    m_editorLauncher = std::move(launcher);
}

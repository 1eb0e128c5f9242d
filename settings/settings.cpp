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

    // A file that exists but cannot be read is an error, never an empty file: writing a
    // default into "nothing" would replace the operator's file by a one-line one.
    IniFile ini;
    const QFileInfo info(file);
    if (info.exists()) {
        QFile in(file);
        if (!info.isFile() || !in.open(QIODevice::ReadOnly))
            throw StationError(QStringLiteral("Unable to read %1").arg(file));
        const QByteArray content = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw StationError(QStringLiteral("Unable to read %1").arg(file));
        ini.parse(content);
    }
    const QString value = ini.value(sectionName, keyName);
    if (!value.isEmpty())
        return value;

    ini.setValue(sectionName, keyName, defaultValue);
    QSaveFile out(file);
    // A read-only file refuses the write, as the platform's profile functions do, also for an
    // administrator; QSaveFile alone would rename a new file over it.
    const bool writable = !info.exists() || (info.permissions() & QFileDevice::WriteOwner);
    if (!writable || !out.open(QIODevice::WriteOnly))
        throw StationError(QStringLiteral("Unable to write to %1").arg(file));
    // The file holds the database password: a new one is for its owner alone. An existing
    // file keeps its mode (QSaveFile copies it to the file that replaces it).
    if (!info.exists() && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw StationError(QStringLiteral("Unable to write to %1").arg(file));
    if (out.write(ini.serialize()) < 0 || !out.commit())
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

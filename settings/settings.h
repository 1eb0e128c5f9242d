#pragma once

#include "settingkeys.h"

#include <QString>
#include <functional>

// A flag setting is true exactly when its text is "1".
inline bool settingFlag(const QString& text) { return text == QLatin1String("1"); }

// The station's settings file, an INI file beside the executable. There is no cache: every
// read opens the file, reads the key and releases the file, so an edit saved in a text
// editor is seen by the next read. A missing or empty value is replaced by the caller's
// default, which is written back to the file (atomically: written beside, then renamed).
//
// One instance per thread that reads settings (the window's, owned by the station, and the
// engine's own), passed to whoever reads settings there.
class Settings {
public:
    // `executablePath` is the full file name of the running program; the settings file's
    // path follows from it by filePathFor.
    explicit Settings(QString executablePath);

    // Folder part + name part with 4 characters cut at its first "." + ".Ini".
    static QString filePathFor(const QString& executablePath);

    QString path() const { return filePathFor(m_executablePath); }
    const QString& executablePath() const { return m_executablePath; }
    // The executable's folder, with a trailing separator.
    QString folder() const;

    // The value of `key` in `section`, or `defaultValue` (then written to the file) when the
    // value is missing or empty. An empty section or key name reads as "XXX".
    // Throws StationError("Unable to write to <path>") when the default cannot be written.
    QString read(const QString& section, const QString& key, const QString& defaultValue) const;

    // The typed reads of the station's keys (SettingKeys), each with the key's default.
    QString text(const SettingKey& key) const
    {
        return read(key.sectionName(), key.keyName(), key.defaultText());
    }
    // A whole number; a text that is not one reads as the key's default.
    int number(const SettingKey& key) const;
    // True exactly when the text is "1".
    bool flag(const SettingKey& key) const { return settingFlag(text(key)); }

    // Opens the settings file in a text editor and returns at once; failures are ignored.
    // Nothing happens until the program has set the way the editor is started.
    void openInEditor() const;
    // How the editor is started (the program sets the desktop's; tests record the call).
    void setEditorLauncher(std::function<void(const QString& path)> launcher);

private:
    QString m_executablePath;
    std::function<void(const QString&)> m_editorLauncher;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An INI text file read and written the way the Windows private-profile functions do it:
// sections and keys matched without regard to letter case (the first match counts), values
// trimmed of blanks and cut at 2047 characters. Every line of the file is kept as it stands:
// comments, blank lines, garbage, unknown sections and keys and their order survive a write,
// and only the line of the key written changes (or is added).
//
// Not thread-safe; each thread of the station reads the file through a Settings of its own.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    // Parses `content`; lines that are neither a section header nor a key line are kept and
    // ignored. Never fails.
    void parse(const QByteArray& content);
    QByteArray serialize() const;

    // The trimmed value of `key` in `section`; an empty text for a missing key or section.
    QString value(const QString& section, const QString& key) const;
    // Replaces the value of an existing key, or adds the key at the end of its section, or
    // adds the section at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);

private:
    struct Line {
        QByteArray raw; // as in the file, without its line break
        enum Kind { Other, Section, Key } kind = Other;
        QString name; // section or key name, trimmed
    };
    int findSection(const QString& section) const;
    int findKey(int sectionLine, const QString& key) const;
    static Line parseLine(const QByteArray& raw);

    QList<Line> m_lines;
    QByteArray m_newline = "\n";
    bool m_endsWithNewline = true;
};

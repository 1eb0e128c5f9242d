/*
 * Keeps an INI file as a list of lines, each with its raw bytes and, for a section header or key
 * line, its trimmed name. parse records the line break style and whether the text ended with a
 * break, so serialize writes back the same bytes. value and setValue find lines by
 * case-insensitive name through findSection and findKey, and setValue only replaces or inserts
 * whole lines.
 */
#include "inifile.h"

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}

IniFile::Line IniFile::parseLine(const QByteArray& raw)
{
    Line line;
    line.raw = raw;
    const QString text = QString::fromLocal8Bit(raw).trimmed();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        // A '[' with no later ']' leaves the line Other, and text after the ']' is ignored:
        // "[Ayarlar] x" names Ayarlar.
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype equals = text.indexOf(u'=');
    // A key needs a name before '=': "=5" has equals at 0 and stays Other.
    if (equals > 0) {
        line.kind = Line::Key;
        line.name = text.left(equals).trimmed();
    }
    return line;
}

void IniFile::parse(const QByteArray& content)
{
    m_lines.clear();
    // One CRLF anywhere makes every line written back end in CRLF.
    m_newline = content.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    m_endsWithNewline = content.isEmpty() || content.endsWith('\n');
    QList<QByteArray> rawLines = content.split('\n');
    // split leaves an empty last piece after a final break: "a\nb\n" gives a, b and an empty
    // piece, which is dropped so no blank line is added. Empty content gives one empty piece, also
    // dropped, leaving no lines.
    if (m_endsWithNewline && !rawLines.isEmpty())
        rawLines.removeLast();
    for (QByteArray raw : rawLines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        m_lines.append(parseLine(raw));
    }
}

QByteArray IniFile::serialize() const
{
    QByteArray out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].raw;
        if (i + 1 < m_lines.size() || m_endsWithNewline)
            out += m_newline;
    }
    return out;
}

int IniFile::findSection(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].name, section))
            return int(i);
    }
    return -1;
}

int IniFile::findKey(int sectionLine, const QString& key) const
{
    // The scan stops at the next section header. A later section with the same name is never
    // searched, because findSection returns the first one.
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section)
            break;
        if (m_lines[i].kind == Line::Key && sameName(m_lines[i].name, key))
            return int(i);
    }
    return -1;
}

QString IniFile::value(const QString& section, const QString& key) const
{
    const int sectionLine = findSection(section);
    if (sectionLine < 0)
        return {};
    const int keyLine = findKey(sectionLine, key);
    if (keyLine < 0)
        return {};
    const QString text = QString::fromLocal8Bit(m_lines[keyLine].raw);
    // Everything after the first '=' is the value, so "Key=a=b" reads "a=b".
    return text.mid(text.indexOf(u'=') + 1).trimmed().left(MaxValueLength);
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const QByteArray keyLineText = (key + u'=' + value).toLocal8Bit();
    int sectionLine = findSection(section);
    if (sectionLine < 0) {
        m_endsWithNewline
            = true; // a last line without a line break gets one before the new section
        m_lines.append(parseLine(('[' + section + ']').toLocal8Bit()));
        m_lines.append(parseLine(keyLineText));
        return;
    }
    const int keyLine = findKey(sectionLine, key);
    if (keyLine >= 0) {
        m_lines[keyLine] = parseLine(keyLineText);
        return;
    }
    // After the section's last key line, so that blank lines and comments that separate it
    // from the next section stay where they are.
    int insertAt = sectionLine + 1;
    for (int i = sectionLine + 1; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i) {
        if (m_lines[i].kind == Line::Key)
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, parseLine(keyLineText));
}

/*
 * Parses INI text line by line into port devices, reader keys and options, collecting every
 * unreadable entry as a problem text. The constructor reads osdp.ini from the library folder whole
 * and hands it to parse(); fromText() does the same with given text. The folder must be set before
 * parsing because a relative Log path is joined to it. Afterwards the accessors answer from the
 * maps, with portDevice() falling back to a numbered default.
 */
#include "librarysettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace {

// A line of only whitespace becomes empty, and is then skipped as blank.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The whole text must be a decimal int: "3x", an empty text or an out-of-range value gives
// nothing.
std::optional<int> integer(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Returns -1 for anything that is not a hexadecimal digit, which makes the key invalid.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool isAbsolute(const std::string& path)
{
    // A leading slash or backslash, or a drive letter such as "C:", counts as absolute.
    return (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        || (path.size() > 1 && path[1] == ':');
}

} // namespace

LibrarySettings::LibrarySettings(const std::string& libraryFolder)
    : m_folder(libraryFolder)
{
    std::ifstream file(libraryFolder + "/" + FileName, std::ios::binary);
    // Without the file every setting keeps its default.
    if (!file)
        return;
    std::ostringstream text;
    text << file.rdbuf();
    parse(text.str());
}

LibrarySettings LibrarySettings::fromText(const std::string& text, const std::string& libraryFolder)
{
    LibrarySettings settings;
    // Set before parsing so that a relative Log value is joined to this folder.
    settings.m_folder = libraryFolder;
    settings.parse(text);
    return settings;
}

void LibrarySettings::parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // "[ Keys ]" selects "keys"; lines before any section or in an unknown section match no
        // branch and are ignored.
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (section == "ports") {
            // "2=/dev/ttyS1" maps port 2; a repeated port number keeps the later device.
            const auto port = integer(key);
            if (port && !value.empty())
                m_ports[*port] = value;
            else
                m_problems.push_back("[Ports] " + key + ": not a port number and a device");
        } else if (section == "keys") {
            const auto reader = integer(key);
            if (!reader) {
                m_problems.push_back("[Keys] " + key + ": not a reader number");
                continue;
            }
            ReaderKey entry;
            // Exactly 32 hex digits make 16 bytes; the loop stops at the first bad digit.
            entry.valid = value.size() == 32;
            for (size_t i = 0; entry.valid && i < 16; ++i) {
                const int high = hexDigit(value[2 * i]);
                const int low = hexDigit(value[2 * i + 1]);
                entry.valid = high >= 0 && low >= 0;
                entry.key[i] = uint8_t(high << 4 | low);
            }
            if (!entry.valid)
                m_problems.push_back(
                    "[Keys] reader " + key + ": the key is not 32 hexadecimal digits");
            // Stored even when invalid, so the reader has an entry but no usable key.
            m_keys[*reader] = entry;
        } else if (section == "options") {
            setOption(lower(key), value);
        }
    }
}

void LibrarySettings::setOption(const std::string& key, const std::string& value)
{
    // Only 0 or 1 is accepted; anything else leaves the option at its default.
    const auto flag = [&](bool& target) {
        const auto number = integer(value);
        if (number && (*number == 0 || *number == 1))
            target = *number == 1;
        else
            m_problems.push_back("[Options] " + key + "=" + value + ": not 0 or 1");
    };
    if (key == "cardformat") {
        const std::string format = lower(value);
        if (format == "raw")
            m_cardFormat = CardFormat::Raw;
        else if (format == "wiegand26")
            m_cardFormat = CardFormat::Wiegand26;
        else
            m_problems.push_back("[Options] CardFormat=" + value + ": not raw or wiegand26");
    } else if (key == "pulsems") {
        const auto number = integer(value);
        if (number && *number > 0)
            m_pulseMs = *number;
        else
            m_problems.push_back("[Options] PulseMs=" + value + ": not a positive number");
    } else if (key == "requiresecure") {
        flag(m_requireSecure);
    } else if (key == "installmode") {
        flag(m_installMode);
    } else if (key == "grantled") {
        flag(m_grantLed);
    } else if (key == "grantbeep") {
        flag(m_grantBeep);
    } else if (key == "log") {
        // An empty value turns logging off; "osdp.log" in folder /opt/lib becomes
        // "/opt/lib/osdp.log".
        m_logPath = value.empty() || isAbsolute(value) ? value : m_folder + "/" + value;
    }
}

std::string LibrarySettings::portDevice(int port) const
{
    if (const auto entry = m_ports.find(port); entry != m_ports.end())
        return entry->second;
#if defined(_WIN32)
    // Without a [Ports] entry, port 1 is COM1 here and /dev/ttyUSB0 below.
    return "COM" + std::to_string(port);
#else
    return "/dev/ttyUSB" + std::to_string(port - 1);
#endif
}

std::optional<LibrarySettings::ReaderKey> LibrarySettings::readerKey(int reader) const
{
    // An invalid key is returned too; nothing comes back only when the reader has no entry.
    if (const auto entry = m_keys.find(reader); entry != m_keys.end())
        return entry->second;
    return std::nullopt;
}

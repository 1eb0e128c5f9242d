#pragma once

#include "cardformat.h"
#include "crypto.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The settings file osdp.ini beside the library, read once when a port is opened:
//   [Ports]   N=device         the serial device of port N (default /dev/ttyUSB<N-1>, COM<N>)
//   [Keys]    ID=32 hex digits  the secure channel base key of reader ID
//   [Options] CardFormat=raw|wiegand26, PulseMs=500, RequireSecure=0, InstallMode=0,
//             GrantLed=1, GrantBeep=1, Log=file
// Sections and keys are matched without regard to case; ';' and '#' start comment lines. A
// missing file gives every default. A value that cannot be read is kept out and reported in
// problems() (a bad key leaves its reader with no usable key: it is refused, never driven in
// the clear by mistake). Immutable after construction.
class LibrarySettings {
public:
    struct ReaderKey {
        bool valid = false;
        osdp::Block key {};
    };

    LibrarySettings() = default;
    // `libraryFolder` is where osdp.ini is looked for and where a relative Log path points.
    explicit LibrarySettings(const std::string& libraryFolder);
    // Reads settings from the file's text.
    static LibrarySettings fromText(const std::string& text, const std::string& libraryFolder);

    std::string portDevice(int port) const;
    // Nothing when the reader has no [Keys] entry.
    std::optional<ReaderKey> readerKey(int reader) const;
    CardFormat cardFormat() const { return m_cardFormat; }
    int pulseMs() const { return m_pulseMs; }
    bool requireSecure() const { return m_requireSecure; }
    bool installMode() const { return m_installMode; }
    // Whether an output pulse also lights the reader's LED green, and beeps its buzzer.
    bool grantLed() const { return m_grantLed; }
    bool grantBeep() const { return m_grantBeep; }
    // Full path of the log file; empty when no log is kept.
    std::string logPath() const { return m_logPath; }
    const std::vector<std::string>& problems() const { return m_problems; }

    static constexpr const char* FileName = "osdp.ini";
    static constexpr int DefaultPulseMs = 500;

private:
    void parse(const std::string& text);
    void setOption(const std::string& key, const std::string& value);

    std::string m_folder;
    std::map<int, std::string> m_ports;
    std::map<int, ReaderKey> m_keys;
    CardFormat m_cardFormat = CardFormat::Raw;
    int m_pulseMs = DefaultPulseMs;
    bool m_requireSecure = false;
    bool m_installMode = false;
    bool m_grantLed = true;
    bool m_grantBeep = true;
    std::string m_logPath;
    std::vector<std::string> m_problems;
};

#pragma once

#include <QString>

// One key of the settings file: its section, its name and the default that is written back
// when the value is missing or empty. Every key the station reads is listed in SettingKeys,
// so each section, key and default is spelled once; readers go through Settings' typed reads.
struct SettingKey {
    const char16_t* section;
    const char16_t* key;
    const char16_t* defaultValue;

    QString sectionName() const { return QString::fromUtf16(section); }
    QString keyName() const { return QString::fromUtf16(key); }
    QString defaultText() const { return QString::fromUtf16(defaultValue); }
    int defaultNumber() const { return defaultText().toInt(); }
};

namespace SettingKeys {

// "SQL Server Params": the four values of the connection string, read in this order before
// every connect.
inline constexpr SettingKey DatabaseName { u"SQL Server Params", u"Database Name", u"VEDIZEVU" };
inline constexpr SettingKey ServerName { u"SQL Server Params", u"Server Name", u"PGZKMM" };
inline constexpr SettingKey LoginName { u"SQL Server Params", u"Login Name", u"sa" };
inline constexpr SettingKey Password { u"SQL Server Params", u"Numeric Pswd Encrypted", u"Vqz" };

// "Database": the engine and, for SQL Server, the ODBC driver; "SQL Server" chooses the form
// of the date literals the station writes.
inline constexpr SettingKey Engine { u"Database", u"Engine", u"SQLite" };
#ifdef Q_OS_WIN
inline constexpr SettingKey OdbcDriver { u"Database", u"ODBC Driver", u"SQL Server" };
#else
inline constexpr SettingKey OdbcDriver { u"Database", u"ODBC Driver", u"FreeTDS" };
#endif
inline constexpr SettingKey SqlServerDates { u"Database", u"SQL Server", u"1" };
// Seconds one statement may run on the SQL Server engine before the driver gives up on it (a
// half-open link would otherwise hold the station for minutes). Read before every connect.
inline constexpr SettingKey QueryTimeout { u"Database", u"Query Timeout", u"5" };

inline constexpr SettingKey IncomeDeptCode { u"Folyo", u"Sahada Kalan Geliri Dep.Kodu", u"79" };
inline constexpr SettingKey UseProgramDate { u"Sistem", u"Program Tarihi Kullan", u"1" };

// "Ayarlar": the reader bus and the holds, counted in visits of the scanning loop.
inline constexpr SettingKey ComPort { u"Ayarlar", u"Com Port", u"1" };
inline constexpr SettingKey BaudRate { u"Ayarlar", u"Com Port Baud Rate", u"19200" };
inline constexpr SettingKey ShortWait { u"Ayarlar", u"Kisa Sure Bekleme", u"10" };
inline constexpr SettingKey MediumWait { u"Ayarlar", u"Orta Sure Bekleme", u"20" };
inline constexpr SettingKey LongWait { u"Ayarlar", u"Uzun Sure Bekleme", u"30" };

// "Scanning": what keeps the gates safe and moving when the database or a reader stalls, in
// milliseconds. A card waiting at a reader that the loop had not visited for longer than the
// stale limit is deleted and logged, never judged; the handling of one card, all its
// statements together, is cut off at the handling limit; a reader that did not answer is read
// again at most once per retry interval.
inline constexpr SettingKey StaleCardLimit { u"Scanning", u"Stale Card Limit", u"2000" };
inline constexpr SettingKey CardHandlingLimit { u"Scanning", u"Card Handling Limit", u"2000" };
inline constexpr SettingKey DeadReaderRetry { u"Scanning", u"Dead Reader Retry", u"1000" };

}

namespace SettingKeys {

// "Journal": the event journal beside the executable. Events older than the retention are
// removed; while the journal cannot be written, at most the memory limit of events wait.
inline constexpr SettingKey JournalRetentionDays { u"Journal", u"Retention Days", u"180" };
inline constexpr SettingKey JournalMemoryLimit { u"Journal", u"Memory Limit", u"100000" };

}

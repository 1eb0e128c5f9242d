/*
 * Appends time-stamped lines to a file opened in append mode; with an empty path no file opens and
 * write() returns at once. The mutex keeps lines from different threads whole, and each line is
 * flushed as soon as it is written.
 */
#include "eventlog.h"

#include <chrono>
#include <ctime>

EventLog::EventLog(const std::string& path)
{
    if (!path.empty())
        m_file.open(path, std::ios::app);
}

void EventLog::write(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    if (!m_file.is_open())
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the second, so 45 is printed as ".045 ".
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
        % 1000;
    std::tm local {};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d ", int(millis));
    m_file << stamp << fraction << line << '\n';
    m_file.flush();
}

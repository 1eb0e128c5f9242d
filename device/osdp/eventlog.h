#pragma once

#include <fstream>
#include <mutex>
#include <string>

// The library's log of reader identifications, capabilities, state changes and errors: one
// time-stamped line per event, appended to the file named by Log in osdp.ini. Without a file
// nothing is written. Any thread may write.
class EventLog {
public:
    EventLog() = default;
    explicit EventLog(const std::string& path);

    void write(const std::string& line);

private:
    std::mutex m_mutex;
    std::ofstream m_file;
};

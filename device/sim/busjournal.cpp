/*
 * Appends one text line per bus event to the file named by the PathVariable environment variable;
 * with no variable, an empty one or a file that will not open, every event is a no-op. Each line
 * starts with its event word and a wall-clock time in milliseconds. A per-reader array under
 * m_mutex keeps when reads last started, the longest gap between read starts and the last card
 * taken, which pulse and relay-failure lines name. forgetGaps() restarts gap tracking and
 * longestGapsLine() summarizes it.
 */
#include "busjournal.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace contasim {

namespace {

    int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

} // namespace

BusJournal::BusJournal(int port)
{
    const char* path = std::getenv(PathVariable);
    if (!path || !*path)
        return;
    m_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        write("open " + std::to_string(nowMs()) + " " + std::to_string(::getpid()) + " "
            + std::to_string(port));
}

BusJournal::~BusJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void BusJournal::write(const std::string& line)
{
    if (m_fd < 0)
        return;
    // Callers other than the constructor hold m_mutex, so lines from this object do not
    // interleave.
    const std::string text = line + "\n";
    // One write per line: with O_APPEND the line lands whole even beside another writer.
    [[maybe_unused]] const ssize_t written = ::write(m_fd, text.data(), text.size());
}

void BusJournal::readStarted(int reader)
{
    if (!valid(reader))
        return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // Gaps are measured on the steady clock; only the logged timestamps use the system clock.
    Reader& r = m_readers[std::size_t(reader)];
    // Logged only when a gap sets a new record. Example: read starts at 0, 100 and 350 ms log 100
    // and then 250; a later 200 ms gap is not logged. The first start only records its time.
    if (r.read && now - r.lastRead > r.longestGap) {
        r.longestGap = now - r.lastRead;
        write("gap " + std::to_string(nowMs()) + " " + std::to_string(reader) + " "
            + std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(r.longestGap).count()));
    }
    r.read = true;
    r.lastRead = now;
}

void BusJournal::cardPresented(int reader, std::string_view card)
{
    std::lock_guard lock(m_mutex);
    // Needs no valid() check because no per-reader entry is touched.
    write("present " + std::to_string(nowMs()) + " " + std::to_string(reader) + " "
        + std::string(card));
}

void BusJournal::cardTaken(int reader, std::string_view card)
{
    if (!valid(reader))
        return;
    std::lock_guard lock(m_mutex);
    // Remembered so later pulse and relay-failure lines can name the card.
    m_readers[std::size_t(reader)].lastTaken = card;
    write(
        "take " + std::to_string(nowMs()) + " " + std::to_string(reader) + " " + std::string(card));
}

void BusJournal::pulse(uint64_t seq, int reader, int relay, int64_t startMs)
{
    std::lock_guard lock(m_mutex);
    const std::string card = valid(reader) ? m_readers[std::size_t(reader)].lastTaken : "-";
    // Uses the start time passed in, not the time of logging.
    write("pulse " + std::to_string(startMs) + " " + std::to_string(reader) + " "
        + std::to_string(relay) + " " + std::to_string(seq) + " " + card);
}

void BusJournal::relayFailed(int reader, int relay)
{
    std::lock_guard lock(m_mutex);
    const std::string card = valid(reader) ? m_readers[std::size_t(reader)].lastTaken : "-";
    write("relayfail " + std::to_string(nowMs()) + " " + std::to_string(reader) + " "
        + std::to_string(relay) + " " + card);
}

void BusJournal::deleteFailed(int reader, std::string_view card)
{
    std::lock_guard lock(m_mutex);
    write("deletefail " + std::to_string(nowMs()) + " " + std::to_string(reader) + " "
        + std::string(card));
}

void BusJournal::forgetGaps()
{
    std::lock_guard lock(m_mutex);
    for (Reader& r : m_readers) {
        // The next read start of each reader only records its time again.
        r.read = false;
        r.longestGap = {};
    }
}

std::string BusJournal::longestGapsLine() const
{
    std::lock_guard lock(m_mutex);
    std::string line = "longest_read_gap_ms";
    for (std::size_t reader = 0; reader < ReaderCount; ++reader) {
        const Reader& r = m_readers[reader];
        // Readers with no recorded gap are left out. Example: "longest_read_gap_ms 0:250 3:40".
        if (r.read && r.longestGap > std::chrono::steady_clock::duration::zero())
            line += " " + std::to_string(reader) + ":"
                + std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(r.longestGap).count());
    }
    return line;
}

} // namespace contasim

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace contasim {

// What a fault script needs to know about a bus that may die with the process hosting it: an
// opt-in journal file and, per reader, the longest gap between the starts of two reads.
//
// The journal is kept only when the environment variable READERSIM_JOURNAL names a file when
// the bus opens. Each event is appended to it as one line, in one write(2) on a file opened
// with O_APPEND, so every line written survives a kill of the process (though not a crash of
// the machine) and several buses in turn can share the file. Times are milliseconds since
// 1970-01-01 UTC, the clock of relay pulses:
//
//   open MS PID PORT             the bus opened
//   present MS READER CARD       a card was presented (queued) at READER
//   take MS READER CARD          the host deleted READER's delivered card: it was taken
//   pulse MS READER RELAY SEQ CARD
//                                a relay pulse (MS its start, SEQ as `pulses` numbers it),
//                                CARD the last card taken at READER, "-" before the first
//   relayfail MS READER RELAY CARD
//                                a relay call made to fail (relayfail), CARD as for a pulse
//   deletefail MS READER CARD    a delete made to fail (deletefail): CARD, the card delivered
//                                by the last read, stays; "-" when none was delivered
//   gap MS READER GAP_MS         READER's longest gap between two reads grew to GAP_MS, with
//                                the read at MS that ended it
//
// The gaps are counted from the first read of each reader, whether the reader answered or not,
// and forgotten by forgetGaps(). Every member may be called from any thread.
class BusJournal {
public:
    static constexpr const char* PathVariable = "READERSIM_JOURNAL";

    explicit BusJournal(int port);
    ~BusJournal();
    BusJournal(const BusJournal&) = delete;
    BusJournal& operator=(const BusJournal&) = delete;

    bool isWriting() const { return m_fd >= 0; }

    void readStarted(int reader);
    void cardPresented(int reader, std::string_view card);
    void cardTaken(int reader, std::string_view card);
    void pulse(uint64_t seq, int reader, int relay, int64_t startMs);
    void relayFailed(int reader, int relay);
    void deleteFailed(int reader, std::string_view card);
    void forgetGaps();

    // "longest_read_gap_ms READER:MS ..." over the readers read at least twice, in reader
    // order; just the key when there is none.
    std::string longestGapsLine() const;

private:
    struct Reader {
        std::chrono::steady_clock::time_point lastRead {};
        bool read = false;
        std::chrono::steady_clock::duration longestGap {};
        std::string lastTaken = "-";
    };

    void write(const std::string& line);
    static bool valid(int reader) { return reader >= 0 && reader < int(ReaderCount); }

    static constexpr std::size_t ReaderCount = 256;
    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::array<Reader, ReaderCount> m_readers;
};

} // namespace contasim

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the simulated bus and its clients agree on: the bus's limits, where a bus's socket lives
// and how a command line is parsed. Plain C++ with POSIX calls, shared by the bus library and
// the client library.
//
// Wire format: a client sends one command per line ("\n", a trailing "\r" is ignored), words
// separated by blanks; a line the client did not finish before it closed is not run. The bus
// answers each line with "OK <n>" followed by n data lines, or "ERR <message>".
//
//   present READER CARD   queue CARD at READER; one data line: the moment it was queued, in
//                         microseconds on the system's monotonic clock (CLOCK_MONOTONIC)
//   offline READER        take READER off the bus (it stops answering; its cards stay queued)
//   online READER         put READER back on the bus
//   relayfail READER [N]  the next N (default 1; 0 clears) relay calls to READER get no answer
//                         (result 4) while its reads still answer
//   deletefail READER [N] the same for delete calls: the delivered card stays queued
//   queue READER          the cards waiting at READER, oldest first, one a line
//   pulses [AFTER]        relay pulses numbered above AFTER (default 0), one a line:
//                         "SEQ READER RELAY START_MS DURATION_MS active|ended START_US",
//                         START_MS in milliseconds since 1970-01-01 UTC, START_US the same
//                         start (the relay frame's first bit) in microseconds on the monotonic
//                         clock that "present" uses, so the two can be subtracted
//   stats                 "KEY VALUE" lines
//   reset                 empty every queue, put every reader back, forget pulses, counters
//                         and failures still to come
namespace contasim {

constexpr int MinReader = 0;
constexpr int MaxReader = 255;
constexpr int MinPort = 1;
constexpr int MaxPort = 255;
constexpr int MinRelay = 0;
constexpr int MaxRelay = 3;
constexpr std::size_t MaxCardLength = 100;
constexpr std::size_t MaxWaitingCards = 1000;
constexpr std::size_t MaxLineLength = 4096;

bool isStandardBaudRate(int32_t baudRate);

// The folder that holds the bus sockets: $XDG_RUNTIME_DIR/readersim when XDG_RUNTIME_DIR is an
// absolute path, otherwise /tmp/readersim-<uid>.
std::string socketDirectory();
// The socket of the bus opened with `port`: <socketDirectory()>/port<N>.sock.
std::string socketPath(int port);
// Checks that `dir` is a folder (not a link) owned by this user that nobody else may enter,
// creating it with mode 0700 first when `create` is set and it is absent. Returns an empty text
// when it is fit, otherwise why not.
std::string checkPrivateDirectory(const std::string& dir, bool create);

// A whole decimal number within [min, max]; no sign other than a leading '-', no blanks.
bool parseNumber(std::string_view text, long long min, long long max, long long& value);
// Empty text when `card` can be presented, otherwise why not: 1 to MaxCardLength bytes, no
// blanks or control characters (bytes above 127 are allowed: card numbers are 8-bit text).
std::string checkCard(std::string_view card);
// The words of a line, split at blanks and tabs.
std::vector<std::string_view> splitWords(std::string_view line);

} // namespace contasim

/*
 * Provides the helpers shared by the bus and its clients: baud-rate lookup, socket path
 * derivation, a privacy check of the socket folder, strict number parsing, card validation and
 * word splitting. None of them keeps state, and those that fail report why through their return
 * value.
 */
#include "protocol.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace contasim {

bool isStandardBaudRate(int32_t baudRate)
{
    // A linear search over the 13 rates: 9600 is accepted and 9601 refused.
    static constexpr int32_t rates[]
        = { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400 };
    return std::find(std::begin(rates), std::end(rates), baudRate) != std::end(rates);
}

std::string socketDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR is ignored in favour of a per-user folder, for example
    // /tmp/readersim-1000 for uid 1000.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/readersim";
    return "/tmp/readersim-" + std::to_string(::getuid());
}

std::string socketPath(int port)
{
    return socketDirectory() + "/port" + std::to_string(port) + ".sock";
}

std::string checkPrivateDirectory(const std::string& dir, bool create)
{
    // EEXIST is tolerated, so an existing path is still checked below.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + dir + ": " + std::strerror(errno);
    struct stat info { };
    // Lstat rather than stat, so a symbolic link fails the folder test instead of being followed.
    if (::lstat(dir.c_str(), &info) != 0)
        return "cannot use " + dir + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return dir + " is not a folder";
    if (info.st_uid != ::getuid())
        return dir + " belongs to another user";
    // Any group or other bit fails: 0750 is refused and 0700 accepted.
    if ((info.st_mode & 077) != 0)
        return dir + " is open to other users (its mode must be 0700)";
    return {};
}

bool parseNumber(std::string_view text, long long min, long long max, long long& value)
{
    if (text.empty())
        return false;
    long long parsed = 0;
    // From_chars takes a leading '-' but no '+' or blanks. The end check refuses trailing text
    // such as "12a", and out-of-range digits return an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    if (parsed < min || parsed > max)
        return false;
    value = parsed;
    return true;
}

std::string checkCard(std::string_view card)
{
    if (card.empty())
        return "empty card number";
    if (card.size() > MaxCardLength)
        return "card number longer than " + std::to_string(MaxCardLength) + " characters";
    for (const char c : card) {
        const auto byte = static_cast<unsigned char>(c);
        // Refuses space, tab, the other bytes below 0x20 and DEL. The unsigned cast lets bytes
        // from 0x80 upward pass.
        if (byte <= ' ' || byte == 0x7f)
            return "card number holds a blank or control character";
    }
    return {};
}

std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos)
            break;
        // Min turns npos for the last word into the line's end. For example, "  a\tbb " yields "a"
        // and "bb", and a blank line yields no words.
        const size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        pos = end;
    }
    return words;
}

} // namespace contasim

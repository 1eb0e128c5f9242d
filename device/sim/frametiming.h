#pragma once

#include <chrono>
#include <cstdint>

// The timing model of the simulated bus. A call costs the time its frames take on the serial
// line at the opened baud rate (10 bits a byte: start, 8 data, stop), request plus answer, and a
// fixed turnaround per call. Every frame carries 6 bytes of framing (start byte, reader address,
// command, payload length, checksum, end byte) around its payload:
//
//   Read    request 6, answer 6 + length of the card number (0 when no card waits)
//   Delete  request 6, answer 6
//   Relay   request 7 (relay number), answer 6
//
// A reader that does not answer costs the request plus the reply timeout, which is as long as
// the longest answer (a 100-character card number) would take. OpenPort puts nothing on the
// line and costs the turnaround only.
namespace contasim::timing {

constexpr int FrameBytes = 6;
constexpr int BitsPerByte = 10;
constexpr int MaxCardLength = 100;
constexpr std::chrono::microseconds Turnaround { 1000 };

constexpr int readRequestBytes() { return FrameBytes; }
constexpr int readAnswerBytes(int cardLength) { return FrameBytes + cardLength; }
constexpr int deleteRequestBytes() { return FrameBytes; }
constexpr int deleteAnswerBytes() { return FrameBytes; }
constexpr int relayRequestBytes() { return FrameBytes + 1; }
constexpr int relayAnswerBytes() { return FrameBytes; }
constexpr int longestAnswerBytes() { return FrameBytes + MaxCardLength; }

// Time `bytes` take on the line at `baudRate`, rounded up to whole microseconds.
constexpr std::chrono::microseconds lineTime(int bytes, int32_t baudRate)
{
    const int64_t bits = int64_t(bytes) * BitsPerByte;
    return std::chrono::microseconds((bits * 1'000'000 + baudRate - 1) / baudRate);
}

// Time one call takes when its request and answer together are `bytes` long.
constexpr std::chrono::microseconds callTime(int bytes, int32_t baudRate)
{
    return lineTime(bytes, baudRate) + Turnaround;
}

} // namespace contasim::timing

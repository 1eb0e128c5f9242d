#pragma once

#include <cstdint>

// The four calls of the reader controller library, as the station uses them. The station
// talks to its readers only through this interface: ContA100Library binds the vendor's (or
// the simulated) library loaded at run time; engine tests plug in an in-process fake.
// All calls are made one after the other from the gate engine's thread (the KDT-4000 window's
// through it).
class ReaderController {
public:
    virtual ~ReaderController() = default;

    // 0 = the port is open. Any other value: the port could not be opened.
    virtual int32_t OpenPort(int32_t port, int32_t baudRate) = 0;
    // 0 = the reader answered; the buffer (CardBuffer::Size bytes) then holds the number of
    // the card waiting at the reader, or an empty text (NUL first).
    virtual int32_t Read(int32_t readerId, char* cardBuffer) = 0;
    // The reader drops the card it just delivered. Result ignored by the station.
    virtual int32_t Delete(int32_t readerId) = 0;
    // Pulses relay `relay` of the reader for one passage; ends by itself. Result ignored.
    virtual int32_t Relay(int32_t readerId, int32_t relay) = 0;
};

// osdpcheck: lists the OSDP readers that answer on a serial port, with what they say about
// themselves, and shows a grant on one of them. Usage:
//   osdpcheck [--baud RATE] [--readers FIRST-LAST] DEVICE
//   osdpcheck [--baud RATE] --grant READER DEVICE
// DEVICE is the serial port (/dev/ttyUSB0, COM3). Each reader address in the range (default
// 0-126) is asked for osdp_ID; those that answer also for osdp_CAP, which tells whether they
// have an LED, a buzzer and the secure channel. --grant asks only READER, then lights its LED 0
// green for the default pulse and beeps once, as the station does with a pass (no output is
// pulsed); it speaks in the clear, so a reader that requires the secure channel refuses it.
// Exit status: 0 when at least one reader answered (with --grant: the reader acknowledged its
// LED and buzzer commands), 1 when none did (the grant was not shown), 2 for a bad command
// line or a port that cannot be opened.

#include "busline.h"
#include "grantsignal.h"
#include "librarysettings.h"
#include "osdpcodes.h"
#include "packet.h"
#include "readerinfo.h"
#include "serialport.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
        "osdpcheck: %s\nusage: osdpcheck [--baud RATE] [--readers FIRST-LAST] DEVICE\n"
        "       osdpcheck [--baud RATE] --grant READER DEVICE\n",
        why);
    return 2;
}

std::optional<BusLine::Reply> ask(
    BusLine& line, uint8_t address, uint8_t sequence, osdp::Command command, osdp::Bytes data = {})
{
    osdp::Packet packet;
    packet.address = address;
    packet.sequence = sequence;
    packet.code = uint8_t(command);
    packet.data = std::move(data);
    return line.exchange(osdp::encode(packet), address);
}

const char* supported(bool yes) { return yes ? "supported" : "not supported"; }

// Sends one of the grant's commands and says how the reader took it; true when acknowledged.
bool showGrant(BusLine& line, uint8_t address, uint8_t sequence, osdp::Command command,
    osdp::Bytes data, const char* what)
{
    const auto reply = ask(line, address, sequence, command, std::move(data));
    const bool acknowledged = reply && reply->packet.code == uint8_t(osdp::Reply::Ack);
    const bool refused = reply && reply->packet.code == uint8_t(osdp::Reply::Nak);
    const int reason = refused && !reply->packet.data.empty() ? reply->packet.data[0] : 0;
    if (acknowledged)
        std::printf("  grant: %s, acknowledged\n", what);
    else if (refused)
        std::printf("  grant: %s, refused (NAK reason %d)\n", what, reason);
    else
        std::printf("  grant: %s, %s\n", what, reply ? "unexpected reply" : "no reply");
    return acknowledged;
}

} // namespace

int main(int argc, char** argv)
{
    int baudRate = 9600;
    int first = 0;
    int last = osdp::MaxReaderAddress;
    bool grant = false;
    std::string device;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--baud" && i + 1 < argc) {
            baudRate = std::atoi(argv[++i]);
            if (!SerialPort::isSupportedBaudRate(baudRate))
                return usage("the baud rate is not 9600, 19200, 38400, 57600, 115200 or 230400");
        } else if (argument == "--readers" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d-%d", &first, &last) != 2 || first < 0
                || last > osdp::MaxReaderAddress || first > last)
                return usage("--readers takes FIRST-LAST within 0-126");
        } else if (argument == "--grant" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d", &first) != 1 || first < 0
                || first > osdp::MaxReaderAddress)
                return usage("--grant takes a reader address within 0-126");
            last = first;
            grant = true;
        } else if (!argument.empty() && argument[0] != '-' && device.empty()) {
            device = argument;
        } else {
            return usage(("unexpected argument " + argument).c_str());
        }
    }
    if (device.empty())
        return usage("no serial device given");

    SerialPort port;
    const std::string why = port.open(device, baudRate);
    if (!why.empty()) {
        std::fprintf(stderr, "osdpcheck: %s\n", why.c_str());
        return 2;
    }
    BusLine line(port, baudRate);
    int answered = 0;
    bool granted = false;
    for (int address = first; address <= last; ++address) {
        const uint8_t reader = uint8_t(address);
        // Sequence number 0 starts the reader afresh; the next command counts on from 1. No
        // osdp_POLL: its reply could take a waiting card away from the station.
        const auto id = ask(line, reader, 0, osdp::Command::Id, { 0 });
        if (!id)
            continue;
        ++answered;
        std::printf("reader %d:", address);
        if (id->packet.code == uint8_t(osdp::Reply::Identification))
            std::printf(" %s\n", ReaderInfo::identification(id->packet.data).c_str());
        else
            std::printf(" no identification\n");
        const auto capabilities = ask(line, reader, 1, osdp::Command::Capabilities, { 0 });
        if (capabilities && capabilities->packet.code == uint8_t(osdp::Reply::Capabilities)) {
            const osdp::Bytes& data = capabilities->packet.data;
            const bool led = ReaderInfo::hasLed(data);
            const bool buzzer = ReaderInfo::hasBuzzer(data);
            std::printf("  capabilities: %s\n", ReaderInfo::capabilities(data).c_str());
            std::printf("  LED: %s\n", supported(led));
            std::printf("  buzzer: %s\n", supported(buzzer));
            std::printf(
                "  secure channel: %s\n", supported(ReaderInfo::supportsSecureChannel(data)));
            if (grant) {
                const int pulseMs = LibrarySettings::DefaultPulseMs;
                const std::string green = "LED 0 green for " + std::to_string(pulseMs) + " ms";
                granted = led || buzzer;
                if (led)
                    granted &= showGrant(line, reader, 2, osdp::Command::Led,
                        GrantSignal::led(pulseMs), green.c_str());
                if (buzzer)
                    granted &= showGrant(line, reader, led ? 3 : 2, osdp::Command::Buzzer,
                        GrantSignal::beep(), "one beep");
                if (!led && !buzzer)
                    std::printf("  grant: nothing to show (no LED, no buzzer)\n");
            }
        } else {
            std::printf("  no capabilities\n");
        }
    }
    std::printf("%d reader%s answered on %s at %d baud\n", answered, answered == 1 ? "" : "s",
        device.c_str(), baudRate);
    std::fflush(stdout);
    if (grant)
        return granted ? 0 : 1;
    return answered > 0 ? 0 : 1;
}

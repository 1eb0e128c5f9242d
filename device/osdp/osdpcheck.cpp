// osdpcheck: lists the OSDP readers that answer on a serial port, with what they say about
// themselves. Usage:
//   osdpcheck [--baud RATE] [--readers FIRST-LAST] DEVICE
// DEVICE is the serial port (/dev/ttyUSB0, COM3). Each reader address in the range (default
// 0-126) is asked for osdp_ID; those that answer also for osdp_CAP. Exit status:
// 0 when at least one reader answered, 1 when none did, 2 for a bad command line or a port
// that cannot be opened.

#include "busline.h"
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
        "osdpcheck: %s\nusage: osdpcheck [--baud RATE] [--readers FIRST-LAST] DEVICE\n", why);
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

} // namespace

int main(int argc, char** argv)
{
    int baudRate = 9600;
    int first = 0;
    int last = osdp::MaxReaderAddress;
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
            std::printf("  capabilities: %s\n", ReaderInfo::capabilities(data).c_str());
            std::printf("  secure channel: %s\n",
                ReaderInfo::supportsSecureChannel(data) ? "supported" : "not supported");
        } else {
            std::printf("  no capabilities\n");
        }
    }
    std::printf("%d reader%s answered on %s at %d baud\n", answered, answered == 1 ? "" : "s",
        device.c_str(), baudRate);
    std::fflush(stdout);
    return answered > 0 ? 0 : 1;
}

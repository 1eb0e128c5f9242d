// Fuzz target for the OSDP frame parser: every input is decoded as one frame, cut into frames
// by the assembler in uneven pieces, and each frame found goes on to the parts that read its
// contents: the secure channel (MAC check and decryption on an open session), card numbers and
// the reader's identification and capabilities. Nothing may crash, hang or read out of bounds.
//
// scripts/osdp-fuzz builds it with libFuzzer (clang), or, where clang is missing, with the
// random-frame loop below (OSDP_FUZZ_RANDOM_LOOP) under GCC's sanitizers.

#include "cardformat.h"
#include "frameassembler.h"
#include "packet.h"
#include "readerinfo.h"
#include "securechannel.h"

#include <cstddef>
#include <cstdint>

namespace {

void exercise(const osdp::Decoded& frame)
{
    using namespace osdp;
    static const Nonce panelRandom { 1, 2, 3, 4, 5, 6, 7, 8 };
    static const Nonce readerRandom { 9, 10, 11, 12, 13, 14, 15, 16 };
    SecureChannel panel(SecureChannel::Side::ControlPanel);
    SecureChannel reader(SecureChannel::Side::Reader);
    panel.begin(SecureChannel::defaultKey(), panelRandom);
    const Block cryptogram
        = reader.answerChallenge(SecureChannel::defaultKey(), panelRandom, readerRandom);
    panel.acceptClientCryptogram(readerRandom, cryptogram);
    if (const auto rmac = reader.acceptServerCryptogram(panel.serverCryptogram()))
        panel.acceptInitialRmac(*rmac);
    Packet plain;
    panel.open(frame.packet, frame.signedBytes, plain);
    reader.open(frame.packet, frame.signedBytes, plain);

    const Bytes& data = frame.packet.data;
    if (data.size() >= 4) {
        const size_t bits = size_t(data[2]) | size_t(data[3]) << 8;
        const std::span<const uint8_t> rest(data.data() + 4, data.size() - 4);
        cardNumber(CardFormat::Raw, rest, bits);
        cardNumber(CardFormat::Wiegand26, rest, bits);
    }
    ReaderInfo::identification(data);
    ReaderInfo::capabilities(data);
    ReaderInfo::supportsSecureChannel(data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::span<const uint8_t> input(bytes, size);
    const osdp::Decoded single = osdp::decode(input);
    if (single.status == osdp::DecodeStatus::Ok)
        exercise(single);

    osdp::FrameAssembler assembler;
    size_t offset = 0;
    size_t piece = 1;
    while (offset < size) {
        const size_t length = std::min(piece, size - offset);
        assembler.push(input.subspan(offset, length));
        offset += length;
        piece = piece * 3 % 17 + 1;
        for (osdp::Decoded frame = assembler.next(); frame.status != osdp::DecodeStatus::Incomplete;
             frame = assembler.next())
            if (frame.status == osdp::DecodeStatus::Ok)
                exercise(frame);
    }
    return 0;
}

#if defined(OSDP_FUZZ_RANDOM_LOOP)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

// Random frames for a bounded time: valid frames with random fields, then some of their bytes
// changed, cut or repeated, and plain noise.
int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::mt19937 random(12345);
    const auto byte = [&] { return uint8_t(random() & 0xFF); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    unsigned long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        osdp::Packet packet;
        packet.address = byte() & 0x7F;
        packet.reply = random() & 1;
        packet.sequence = byte() & 3;
        packet.useCrc = random() % 4 != 0;
        packet.hasSecurityBlock = random() % 3 == 0;
        packet.securityType = uint8_t(0x11 + random() % 8);
        packet.securityData.resize(random() % 3);
        packet.code = byte();
        packet.data.resize(random() % 64);
        for (uint8_t& b : packet.data)
            b = byte();
        osdp::Bytes frame = osdp::encode(packet);
        switch (random() % 4) {
        case 0:
            break;
        case 1:
            for (int i = 0, n = int(random() % 4) + 1; i < n; ++i)
                frame[random() % frame.size()] = byte();
            break;
        case 2:
            frame.resize(random() % (frame.size() + 1));
            break;
        case 3:
            frame.resize(random() % 80);
            for (uint8_t& b : frame)
                b = byte();
            break;
        }
        LLVMFuzzerTestOneInput(frame.data(), frame.size());
        ++runs;
    }
    std::printf("random-frame loop: %lu runs in %d s, no fault\n", runs, seconds);
    return 0;
}

#endif

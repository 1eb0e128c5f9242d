#pragma once

#include <cstdint>

// The command and reply codes, NAK reasons, security block types and capability functions
// of OSDP that this library sends, answers or reads. Values are the ones on the wire.
namespace osdp {

enum class Command : uint8_t {
    Poll = 0x60,
    Id = 0x61,
    Capabilities = 0x62,
    LocalStatus = 0x64,
    Output = 0x68,
    Led = 0x69,
    Buzzer = 0x6A,
    KeySet = 0x75,
    Challenge = 0x76,
    ServerCryptogram = 0x77,
};

enum class Reply : uint8_t {
    Ack = 0x40,
    Nak = 0x41,
    Identification = 0x45,
    Capabilities = 0x46,
    LocalStatus = 0x48,
    RawCard = 0x50,
    FormattedCard = 0x51,
    Keypad = 0x53,
    ClientCryptogram = 0x76,
    InitialRmac = 0x78,
    Busy = 0x79,
};

enum class NakReason : uint8_t {
    None = 0x00,
    CheckCharacter = 0x01,
    CommandLength = 0x02,
    UnknownCommand = 0x03,
    SequenceNumber = 0x04,
    SecurityBlock = 0x05,
    EncryptionRequired = 0x06,
    UnableToProcess = 0x09,
};

enum class SecurityBlockType : uint8_t {
    Challenge = 0x11, // with osdp_CHLNG
    ClientCryptogram = 0x12, // with osdp_CCRYPT
    ServerCryptogram = 0x13, // with osdp_SCRYPT
    InitialRmac = 0x14, // with osdp_RMAC_I
    CommandMac = 0x15, // command, MAC, data in the clear
    ReplyMac = 0x16, // reply, MAC, data in the clear
    CommandEncrypted = 0x17, // command, MAC, data encrypted
    ReplyEncrypted = 0x18, // reply, MAC, data encrypted
};

// Capability function codes of osdp_PDCAP that the control panel reads.
enum class Capability : uint8_t {
    ContactStatus = 1,
    OutputControl = 2,
    CardDataFormat = 3,
    ReaderLed = 4,
    ReaderAudible = 5,
    TextOutput = 6,
    TimeKeeping = 7,
    CheckCharacter = 8,
    CommunicationSecurity = 9,
    ReceiveBufferSize = 10,
    LargestMessage = 11,
    SmartCard = 12,
    Readers = 13,
    Biometrics = 14,
};

// osdp_OUT control code: temporary state ON, back to the permanent state when the timer ends.
constexpr uint8_t OutputPulseOn = 0x05;
// osdp_KEYSET key type of the secure channel base key.
constexpr uint8_t SecureChannelBaseKey = 0x01;
// osdp_RAW format code of raw bits without a stated format.
constexpr uint8_t RawFormatUnspecified = 0x00;

constexpr uint8_t BroadcastAddress = 0x7F;
constexpr uint8_t MaxReaderAddress = 126;

} // namespace osdp

// The binding against the built simulated bus, and against stand-ins for a missing or broken
// library.

#include "cardbuffer.h"
#include "conta100library.h"
#include "simbusclient.h"
#include "stationerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Port = 7;
constexpr int Baud = 115200;

// The message of the StationError that `call` raises, or a failure when it raises none.
template <typename Call> QString stationError(Call call)
{
    try {
        call();
    } catch (const StationError& error) {
        return error.message();
    }
    ADD_FAILURE() << "no StationError raised";
    return {};
}

class SimulatedBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(library.OpenPort(Port, Baud), 0);
        bus.reset();
    }

    // The text a read leaves in a buffer that held an earlier card number, or "<result N>".
    std::string read(int reader)
    {
        CardBuffer buffer;
        std::memset(buffer.data, 'X', CardBuffer::Size);
        const int32_t result = library.Read(reader, buffer.data);
        if (result != 0)
            return "<result " + std::to_string(result) + ">";
        return buffer.text().toStdString();
    }

    ContA100Library library;
    SimBusClient bus { Port };
};

TEST_F(SimulatedBusTest, LoadsTheLibraryBesideTheExecutable)
{
    EXPECT_EQ(QFileInfo(library.fileName()).absolutePath(),
        QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_TRUE(bus.isRunning());
}

TEST_F(SimulatedBusTest, ReadDeliversCardsOldestFirstUntilDeleted)
{
    EXPECT_EQ(read(3), "") << "an empty read must not leave the earlier number in the buffer";

    bus.present(3, "1001");
    bus.present(3, "1002");
    bus.present(4, "2001");
    EXPECT_EQ(read(3), "1001");
    EXPECT_EQ(read(3), "1001") << "a card stays until it is deleted";
    EXPECT_EQ(library.Delete(3), 0);
    EXPECT_EQ(read(3), "1002");
    EXPECT_EQ(library.Delete(3), 0);
    EXPECT_EQ(read(3), "");
    EXPECT_EQ(read(4), "2001");
}

TEST_F(SimulatedBusTest, DeleteDropsOnlyACardThatWasDelivered)
{
    bus.present(3, "1001");
    EXPECT_EQ(library.Delete(3), 0);
    EXPECT_EQ(bus.queue(3), std::vector<std::string> { "1001" });

    EXPECT_EQ(read(3), "1001");
    bus.present(3, "1002");
    EXPECT_EQ(library.Delete(3), 0);
    EXPECT_EQ(library.Delete(3), 0) << "a second delete must not drop the undelivered 1002";
    EXPECT_EQ(bus.queue(3), std::vector<std::string> { "1002" });
}

TEST_F(SimulatedBusTest, DeliversACardNumberOfFullLengthWhole)
{
    const std::string longest(100, '7');
    bus.present(1, longest);
    EXPECT_EQ(read(1), longest);
}

TEST_F(SimulatedBusTest, RelayRecordsAPulseThatEndsByItself)
{
    EXPECT_EQ(library.Relay(5, 0), 0);
    EXPECT_NE(library.Relay(5, 9), 0) << "a reader has relays 0 to 3";

    std::vector<SimPulse> pulses = bus.pulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].reader, 5);
    EXPECT_EQ(pulses[0].relay, 0);
    EXPECT_GT(pulses[0].durationMs, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pulses.at(0).active && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pulses = bus.pulses();
    }
    EXPECT_FALSE(pulses.at(0).active);

    EXPECT_EQ(library.Relay(6, 1), 0);
    ASSERT_EQ(bus.pulses(pulses[0].seq).size(), 1u);
    EXPECT_EQ(bus.pulses(pulses[0].seq)[0].reader, 6);
}

TEST_F(SimulatedBusTest, ReadersOffTheBusDoNotAnswer)
{
    for (const int reader : { -1, 256, 1 << 30 }) {
        SCOPED_TRACE(reader);
        EXPECT_NE(library.Read(reader, CardBuffer().data), 0);
        EXPECT_NE(library.Delete(reader), 0);
        EXPECT_NE(library.Relay(reader, 0), 0);
    }
    EXPECT_EQ(read(0), "");
    EXPECT_EQ(read(255), "");

    bus.offline(6);
    bus.present(6, "1001");
    EXPECT_NE(read(6), "1001");
    EXPECT_NE(library.Relay(6, 0), 0);
    EXPECT_TRUE(bus.pulses().empty());
    bus.online(6);
    EXPECT_EQ(read(6), "1001") << "a card presented while the reader was off waits for it";
    EXPECT_EQ(bus.stats().unanswered, 11u);
}

TEST_F(SimulatedBusTest, OpeningAgainKeepsTheBusAndTakesTheNewRate)
{
    bus.present(2, "1001");
    EXPECT_EQ(library.OpenPort(Port, 9600), 0);
    EXPECT_EQ(bus.stats().baudRate, 9600);
    EXPECT_EQ(read(2), "1001");
}

TEST(ContA100LibraryTest, OpenPortRefusesABadPortOrRate)
{
    struct Case {
        int32_t port;
        int32_t baud;
        bool opens;
    };
    const Case cases[] = {
        { 1, 9600, true },
        { 255, 115200, true },
        { 2, 19200, true },
        { 0, 19200, false },
        { 256, 19200, false },
        { -1, 19200, false },
        { 1, 0, false },
        { 1, -9600, false },
        { 1, 19201, false },
    };
    ContA100Library library;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " at " + std::to_string(c.baud));
        EXPECT_EQ(library.OpenPort(c.port, c.baud) == 0, c.opens);
    }
}

// A second copy of the library file is a second, independent library in this process: one
// whose port was never opened.
TEST(ContA100LibraryTest, CallsBeforeOpenPortFailAndABusyPortIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(SIM_LIBRARY_FILE, folder.filePath("libContA100.so")));
    ContA100Library fresh(folder.path());
    EXPECT_NE(fresh.Read(1, CardBuffer().data), 0);
    EXPECT_NE(fresh.Delete(1), 0);
    EXPECT_NE(fresh.Relay(1, 0), 0);

    ContA100Library beside;
    ASSERT_EQ(beside.OpenPort(Port, Baud), 0);
    EXPECT_NE(fresh.OpenPort(Port, Baud), 0) << "another bus already serves this port";
    // Copies from earlier repetitions in this process still hold the ports they opened.
    static int sparePort = 100;
    ASSERT_EQ(fresh.OpenPort(sparePort++, Baud), 0);
    EXPECT_EQ(fresh.Read(1, CardBuffer().data), 0);
}

TEST(ContA100LibraryTest, AnExplicitFileIsLoaded)
{
    ContA100Library library { QString(SIM_LIBRARY_FILE) };
    library.load();
    EXPECT_EQ(QFileInfo(library.fileName()).canonicalFilePath(),
        QFileInfo(SIM_LIBRARY_FILE).canonicalFilePath());
}

TEST(ContA100LibraryTest, AMissingLibraryIsAnErrorNamingWhereItWasLooked)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    ContA100Library library(empty.path());
    const QString message = stationError([&] { library.OpenPort(1, 19200); });
    EXPECT_TRUE(message.contains("ContA100")) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(empty.path()))) << message.toStdString();
    EXPECT_FALSE(library.isLoaded());

    const QString missingFile = empty.filePath("libContA100.so");
    const QString fileMessage
        = stationError([&] { ContA100Library(missingFile).Read(1, CardBuffer().data); });
    EXPECT_TRUE(fileMessage.contains(missingFile)) << fileMessage.toStdString();
}

TEST(ContA100LibraryTest, AMissingFunctionIsAnErrorNamingItAndTheFile)
{
    ContA100Library library { QString(PARTIAL_LIBRARY_DIR) };
    const QString message = stationError([&] { library.OpenPort(1, 19200); });
    EXPECT_TRUE(message.contains("ContA_Delete")) << message.toStdString();
    EXPECT_TRUE(message.contains("ContA_Relay")) << message.toStdString();
    EXPECT_FALSE(message.contains("ContA_Read")) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(PARTIAL_LIBRARY_DIR)))
        << message.toStdString();

    // Nothing half-bound is left to call into: every call raises the same error again.
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(stationError([&] { library.Read(1, CardBuffer().data); }), message);
}

// Where the last of the parts the loader maps ends in a 64-bit ELF file.
qint64 mappedEnd(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    qint64 end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(
            &segment, bytes.constData() + header.e_phoff + i * header.e_phentsize, sizeof segment);
        if (segment.p_type == PT_LOAD)
            end = std::max<qint64>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// The loader maps the missing pages of a file cut inside its mapped parts and faults on them
// (SIGBUS): the load runs in a child process, which must end with the error instead.
TEST(ContA100LibraryTest, ALibraryFileCutShortIsAnErrorNamingIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString cut = folder.filePath("libContA100.so");
    ASSERT_TRUE(QFile::copy(SIM_LIBRARY_FILE, cut));
    const qint64 mapped = mappedEnd(cut);
    ASSERT_GT(mapped, 0);
    // Inside the mapped parts; after them (the section table gone); inside the headers.
    for (const qint64 size : { mapped / 2, (QFileInfo(cut).size() + mapped) / 2, qint64(200) }) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(QFile::resize(cut, size));
        EXPECT_EXIT(
            {
                ContA100Library library(folder.path());
                const QString message = stationError([&] { library.load(); });
                fprintf(stderr, "%s\n", qPrintable(message));
                _exit(message.contains(cut) && !library.isLoaded() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "damaged or cut short");
    }
}

// The same check for the Windows library's format, on a file made up of its headers and one
// section: whole, it is left to the loader; cut inside the section, it is refused as cut.
TEST(ContA100LibraryTest, APeFileCutShortIsRefusedBeforeItIsLoaded)
{
    QByteArray image(0x400, '\0');
    image.replace(0, 2, "MZ");
    qToLittleEndian<quint32>(0x40, image.data() + 0x3C); // where the PE header is
    image.replace(0x40, 4, QByteArray("PE\0\0", 4));
    qToLittleEndian<quint16>(1, image.data() + 0x46); // one section, no optional header
    qToLittleEndian<quint32>(0x200, image.data() + 0x58 + 16); // its raw data: 0x200 bytes
    qToLittleEndian<quint32>(0x200, image.data() + 0x58 + 20); // at 0x200

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("ContA100.dll");
    for (const int size : { 0x400, 0x300, 0x60 }) {
        SCOPED_TRACE(size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(image.left(size));
        file.close();
        const QString message = stationError([&] { ContA100Library(path).load(); });
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_EQ(message.contains("damaged or cut short"), size < 0x400) << message.toStdString();
    }
}

TEST(ContA100LibraryTest, ABufferFilledWithoutNulIsReadToItsEndAndNoFurther)
{
    ContA100Library library { QString(FULLBUFFER_LIBRARY_DIR) };
    CardBuffer buffer;
    ASSERT_EQ(library.Read(1, buffer.data), 0);
    EXPECT_EQ(buffer.text(), QString(CardBuffer::Size, '9'));
}

} // namespace

// The fake controller other tests drive the engine with: it must behave like the bus.

#include "cardbuffer.h"
#include "fakereadercontroller.h"
#include "stationerror.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Op = FakeReaderController::Op;
using Call = FakeReaderController::Call;

// Fills the buffer with 'X' before the read, so a read that writes nothing shows up as leftover
// X's rather than as an empty string. A nonzero result becomes "<result N>", which cannot be
// mistaken for a card number.
QString read(FakeReaderController& fake, int reader)
{
    CardBuffer buffer;
    std::memset(buffer.data, 'X', CardBuffer::Size);
    const int32_t result = fake.Read(reader, buffer.data);
    return result == 0 ? buffer.text() : QStringLiteral("<result %1>").arg(result);
}

TEST(FakeReaderControllerTest, RecordsEveryCallInOrder)
{
    FakeReaderController fake;
    fake.setOpenPortResult(3);
    fake.present(2, "1001");
    EXPECT_EQ(fake.OpenPort(1, 19200), 3);
    read(fake, 2);
    fake.Delete(2);
    fake.Relay(2, 0);
    read(fake, 5);

    // Each call records its operation, the reader, a second argument and the result returned. The
    // second argument is the baud for OpenPort and the relay for Relay, and zero for Read and
    // Delete. OpenPort's result is 3, as set by setOpenPortResult. The read of reader 5, which has
    // no card, still records result 0.
    const std::vector<Call> expected {
        { Op::OpenPort, 1, 19200, 3 },
        { Op::Read, 2, 0, 0 },
        { Op::Delete, 2, 0, 0 },
        { Op::Relay, 2, 0, 0 },
        { Op::Read, 5, 0, 0 },
    };
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_EQ(fake.reads(), (std::vector<int32_t> { 2, 5 }));
    EXPECT_EQ(fake.deletes(), std::vector<int32_t> { 2 });
    EXPECT_EQ(fake.relays(), (std::vector<std::pair<int32_t, int32_t>> { { 2, 0 } }));
}

TEST(FakeReaderControllerTest, QueuesCardsLikeTheBus)
{
    FakeReaderController fake;
    EXPECT_EQ(read(fake, 1), "");
    fake.present(1, "1001");
    fake.present(1, "1002");
    // Nothing has been delivered yet, so this delete must leave both cards queued, as on the bus.
    fake.Delete(1);
    EXPECT_EQ(read(fake, 1), "1001") << "a delete before any delivery drops nothing";
    EXPECT_EQ(read(fake, 1), "1001");
    fake.Delete(1);
    EXPECT_EQ(read(fake, 1), "1002");
    fake.Delete(1);
    // The second delete has no delivered card left to drop, so it changes nothing.
    fake.Delete(1);
    EXPECT_EQ(read(fake, 1), "");
    EXPECT_TRUE(fake.waiting(1).empty());
}

TEST(FakeReaderControllerTest, AnOfflineReaderKeepsItsCardsUntilItIsBack)
{
    FakeReaderController fake;
    fake.present(4, "1001");
    fake.setOffline(4);
    // An offline reader answers with NotAnswering but keeps the card that was presented before it
    // went offline.
    EXPECT_EQ(fake.Read(4, CardBuffer().data), FakeReaderController::NotAnswering);
    EXPECT_NE(fake.Relay(4, 0), 0);
    fake.setOffline(4, false);
    EXPECT_EQ(read(fake, 4), "1001");
}

TEST(FakeReaderControllerTest, ACardOfFullLengthFillsTheBufferWithoutNul)
{
    FakeReaderController fake;
    // A card of exactly Size characters and one 20 longer both read back as Size characters. The
    // longer one is cut to the buffer, and neither leaves room for a terminating NUL.
    fake.present(1, std::string(CardBuffer::Size, '8'));
    fake.present(1, std::string(CardBuffer::Size + 20, '6'));
    EXPECT_EQ(read(fake, 1), QString(CardBuffer::Size, '8'));
    fake.Delete(1);
    EXPECT_EQ(read(fake, 1), QString(CardBuffer::Size, '6'));
}

TEST(FakeReaderControllerTest, ThrowsOnceWhereTold)
{
    FakeReaderController fake;
    // Armed for the next Relay on reader 7 only. The call on reader 6 goes through, the first call
    // on 7 throws and is recorded with result -1, and the following call on 7 succeeds again.
    fake.throwOnNext(Op::Relay, "relay broke", 7);
    EXPECT_EQ(fake.Relay(6, 0), 0);
    try {
        fake.Relay(7, 0);
        FAIL() << "no StationError";
    } catch (const StationError& error) {
        EXPECT_EQ(error.message(), "relay broke");
    }
    EXPECT_EQ(fake.Relay(7, 0), 0);
    EXPECT_EQ(fake.calls(Op::Relay),
        (std::vector<Call> {
            { Op::Relay, 6, 0, 0 }, { Op::Relay, 7, 0, -1 }, { Op::Relay, 7, 0, 0 } }));

    // Armed without a reader, the next OpenPort call throws.
    fake.throwOnNext(Op::OpenPort, "no port");
    EXPECT_THROW(fake.OpenPort(1, 9600), StationError);
}

TEST(FakeReaderControllerTest, TheHookSeesEachCallAfterItIsRecorded)
{
    FakeReaderController fake;
    std::vector<size_t> seen;
    // The hook runs after the call has been appended, so it receives the last recorded entry, and
    // calls().size() already counts it: 1 after the read, 2 after the relay.
    fake.setCallHook([&](const Call& call) {
        EXPECT_EQ(&call, &fake.calls().back());
        seen.push_back(fake.calls().size());
    });
    read(fake, 1);
    fake.Relay(1, 0);
    EXPECT_EQ(seen, (std::vector<size_t> { 1, 2 }));
}

} // namespace

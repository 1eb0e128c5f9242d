#include "fakereadercontroller.h"

#include "cardbuffer.h"
#include "stationerror.h"

#include <algorithm>
#include <cstring>

void FakeReaderController::present(int32_t reader, const std::string& card)
{
    // operator[] creates the reader's entry on first use, so presenting to an unknown reader
    // number is allowed.
    m_readers[reader].cards.push_back(card);
}

void FakeReaderController::setOffline(int32_t reader, bool offline)
{
    if (offline)
        m_offline.insert(reader);
    else
        m_offline.erase(reader);
}

void FakeReaderController::throwOnNext(Op op, const QString& message, std::optional<int32_t> reader)
{
    m_throws.push_back({ op, message, reader });
}

void FakeReaderController::failNext(Op op, int32_t result, int times, std::optional<int32_t> reader)
{
    // Adds one entry per call to fail, so a `times` of zero or less plans nothing.
    for (int i = 0; i < times; ++i)
        m_failures.push_back({ op, result, reader });
}

std::optional<int32_t> FakeReaderController::plannedFailure(Op op, int32_t reader)
{
    // Takes the first planned entry that matches, so an entry planned earlier is used first. An
    // entry with no reader matches any reader.
    const auto planned = std::find_if(m_failures.begin(), m_failures.end(),
        [&](const PlannedFailure& p) { return p.op == op && (!p.reader || *p.reader == reader); });
    if (planned == m_failures.end())
        return std::nullopt;
    const int32_t result = planned->result;
    m_failures.erase(planned);
    return result;
}

std::vector<FakeReaderController::Call> FakeReaderController::calls(Op op) const
{
    std::vector<Call> matching;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(matching),
        [op](const Call& call) { return call.op == op; });
    return matching;
}

std::vector<int32_t> FakeReaderController::reads() const
{
    std::vector<int32_t> readers;
    for (const Call& call : calls(Op::Read))
        readers.push_back(call.first);
    return readers;
}

std::vector<int32_t> FakeReaderController::deletes() const
{
    std::vector<int32_t> readers;
    for (const Call& call : calls(Op::Delete))
        readers.push_back(call.first);
    return readers;
}

std::vector<std::pair<int32_t, int32_t>> FakeReaderController::relays() const
{
    std::vector<std::pair<int32_t, int32_t>> pulses;
    for (const Call& call : calls(Op::Relay))
        pulses.emplace_back(call.first, call.second);
    return pulses;
}

std::vector<std::pair<int32_t, int32_t>> FakeReaderController::pulses() const
{
    std::vector<std::pair<int32_t, int32_t>> pulses;
    // Relay calls that failed, went unanswered or threw are left out.
    for (const Call& call : calls(Op::Relay))
        if (call.result == 0)
            pulses.emplace_back(call.first, call.second);
    return pulses;
}

std::vector<std::string> FakeReaderController::waiting(int32_t reader) const
{
    const auto it = m_readers.find(reader);
    // Looking up an unknown reader here does not create an entry for it, unlike operator[].
    if (it == m_readers.end())
        return {};
    return { it->second.cards.begin(), it->second.cards.end() };
}

int32_t FakeReaderController::record(Op op, int32_t first, int32_t second, int32_t result)
{
    m_calls.push_back({ op, first, second, result });
    // The hook sees the call after it has been stored, so calls() already includes it.
    if (m_hook)
        m_hook(m_calls.back());
    return result;
}

void FakeReaderController::throwIfPlanned(Op op, int32_t first, int32_t second)
{
    // OpenPort's `first` is a port, not a reader. A throw planned for a specific reader therefore
    // never fires on OpenPort; only one planned for any reader does.
    const bool usesReader = op != Op::OpenPort;
    const auto planned = std::find_if(m_throws.begin(), m_throws.end(), [&](const PlannedThrow& p) {
        return p.op == op && (!p.reader || (usesReader && *p.reader == first));
    });
    if (planned == m_throws.end())
        return;
    const QString message = planned->message;
    m_throws.erase(planned);
    // The call is recorded, and the hook runs, before the throw leaves the method.
    record(op, first, second, -1);
    throw StationError(message);
}

int32_t FakeReaderController::OpenPort(int32_t port, int32_t baudRate)
{
    throwIfPlanned(Op::OpenPort, port, baudRate);
    return record(Op::OpenPort, port, baudRate, m_openPortResult);
}

int32_t FakeReaderController::Read(int32_t readerId, char* cardBuffer)
{
    throwIfPlanned(Op::Read, readerId, 0);
    // Going offline leaves `delivered` as it was. A card reported before the reader went offline
    // can still be dropped by a later Delete.
    if (m_offline.count(readerId))
        return record(Op::Read, readerId, 0, NotAnswering);
    Reader& reader = m_readers[readerId];
    reader.delivered = !reader.cards.empty();
    if (reader.delivered) {
        const std::string& card = reader.cards.front();
        const size_t length = std::min(card.size(), size_t(CardBuffer::Size));
        std::memcpy(cardBuffer, card.data(), length);
        // For example, a 101-character card fills the whole buffer, and no NUL is written after
        // it.
        if (length < size_t(CardBuffer::Size))
            cardBuffer[length] = '\0';
    } else if (!m_leavesBufferUntouched) {
        cardBuffer[0] = '\0';
    }
    return record(Op::Read, readerId, 0, 0);
}

int32_t FakeReaderController::Delete(int32_t readerId)
{
    throwIfPlanned(Op::Delete, readerId, 0);
    if (m_offline.count(readerId))
        return record(Op::Delete, readerId, 0, NotAnswering);
    // Offline is checked first, so a planned failure is not used up while the reader is offline. A
    // failed Delete leaves `delivered` set, so the next Delete can still drop the card.
    if (const auto failed = plannedFailure(Op::Delete, readerId))
        return record(Op::Delete, readerId, 0, *failed);
    Reader& reader = m_readers[readerId];
    // A Delete with no Read before it, or right after a Read that found no card, keeps the queue
    // unchanged.
    if (reader.delivered) {
        reader.cards.pop_front();
        reader.delivered = false;
    }
    return record(Op::Delete, readerId, 0, 0);
}

int32_t FakeReaderController::Relay(int32_t readerId, int32_t relay)
{
    throwIfPlanned(Op::Relay, readerId, relay);
    if (m_offline.count(readerId))
        return record(Op::Relay, readerId, relay, NotAnswering);
    if (const auto failed = plannedFailure(Op::Relay, readerId))
        return record(Op::Relay, readerId, relay, *failed);
    return record(Op::Relay, readerId, relay, 0);
}

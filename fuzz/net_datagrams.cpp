// Arbitrary datagram sequences into one connection, in fake time. The input
// is a list of records [op][length, 2 bytes LE][length bytes]: op % 4 is
// 0 a datagram of those bytes from the peer, 1 a tick after length ms,
// 2 a message of length / 4 bytes sent in mode length % 4, 3 a clock-sync
// step. After each record the connection must hold no more than its caps, and
// everything it sent or delivered must be well formed. Whatever the lists
// hold, their upkeep must stay within a few steps a record besides two or
// three for each id they took in (given up, dropped), and, where the build
// watches its allocations, the connection must never hold more than the most
// message bytes it counted, the bytes that arrived (a message of several
// fragments is kept as they arrived, and for the moment it is made whole
// twice), one task for each datagram that arrived and each message it sent,
// and the rings that the ids its lists span need at their most.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_host.h"

#include "platform/meter/allocation_meter.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

Net::TNetLimits const limits = [] {
    Net::TNetLimits l;
    l.maxMessage = 1 << 18;
    l.reassemblyBytes = 1 << 20;
    l.incomingTasks = 1024;
    l.outgoingTasks = 256;
    return l;
}();

void onMessage(Net::CNetConnection*, unsigned char mode, void const* data, unsigned int size)
{
    check(mode < 4 && size <= limits.maxMessage && (size == 0) == (data == nullptr));
}

class FuzzHost : public Net::CNetHost {
public:
    unsigned long long netTime() override { return clock; }
    bool sendDatagram(Net::CNetName const&, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override
    {
        check(header != nullptr && payloadLength <= Net::FRAGMENT_SIZE && (payloadLength == 0 || payload));
        return true;
    }
    Net::TNetHandler channelHandler(unsigned short channel) override { return channel % 2 ? onMessage : nullptr; }
    void event(Net::CQueueItem* item) override { delete item; }
    void fetchDisconnect(Net::CNetConnection*, unsigned short reason, bool) override
    {
        check(reason == 3 || reason == 5 || reason == 6 || reason == 9 || reason == Net::NET_TIMEOUT);
    }

    unsigned long long clock = 0;
};

FuzzHost host;
Net::CNetName const peer(0x7F000001, 6718);
Net::CNetConnection connection(peer, &host, nullptr, limits);
std::vector<unsigned char> const outgoing(1 << 16, 0xA5);
Net::CNetPackage package;

// A task with what its lists file it under, and the flags of a message of
// the largest size allowed here.
constexpr std::size_t TASK_COST = 512;
// What a record holds only while it runs: a message that one datagram
// completes, on its way to its handler.
constexpr std::size_t IN_PASSING = 64 << 10;
// The rings of all six lists at the most ids they may span (powers of two).
std::size_t const RINGS = sizeof(void*) * (4 * std::size_t{limits.incomingTasks} + 2 * limits.outgoingTasks);

unsigned long long visits()
{
    unsigned long long sum = 0;
    for (unsigned char mode = 0; mode < 4; ++mode)
        sum += connection.incomingList(mode).visits();
    return sum;
}

unsigned long long idsTaken()
{
    unsigned long long sum = 0;
    for (unsigned char mode = 0; mode < 4; ++mode)
        sum += connection.incomingList(mode).idsTaken();
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    host.clock = 1000000;
    connection.reset(peer);
    unsigned long long const visitsBefore = visits();
    unsigned long long const idsBefore = idsTaken();
    std::size_t datagrams = 0;
    std::size_t arrivedBytes = 0;
    std::size_t sentBytes = 0;
    std::size_t mostCounted = 0;
    unsigned long long records = 0;
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        while (size >= 3) {
            unsigned char const op = data[0];
            unsigned int const length = data[1] | data[2] << 8;
            data += 3;
            size -= 3;
            switch (op % 4) {
            case 0: {
                auto const taken = static_cast<unsigned int>(std::min<size_t>({length, size, Net::MAX_DATAGRAM}));
                std::memcpy(package.bytes(), data, taken);
                connection.handle(&package, taken);
                ++datagrams;
                arrivedBytes += taken;
                data += taken;
                size -= taken;
                break;
            }
            case 1:
                host.clock += length * 1000ull;
                connection.checkTimeouts(host.clock);
                break;
            case 2:
                connection.write(static_cast<unsigned short>(op >> 2), length % 4, outgoing.data(), length / 4);
                sentBytes += length / 4 + TASK_COST;
                break;
            default:
                connection.checkSync(host.clock);
                break;
            }
            // Beyond the byte cap only the head of each of the four lists.
            check(connection.reassemblyBytes() <= limits.reassemblyBytes + 4 * limits.maxMessage);
            for (unsigned char mode = 0; mode < 4; ++mode)
                check(connection.incomingList(mode).elements() <= limits.incomingTasks);
            check(connection.outgoing(true).elements() <= limits.outgoingTasks);
            ++records;
            check(visits() - visitsBefore <= 3 * (idsTaken() - idsBefore) + 4 * records);
            mostCounted = std::max(mostCounted, connection.reassemblyBytes());
        }
    });
    if (usage)
        check(usage->peak <= mostCounted + arrivedBytes + datagrams * TASK_COST + sentBytes + RINGS + IN_PASSING);
    return 0;
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_queue.h"
#include "tests/support/fake_net_host.h"

using namespace Net;

namespace {

struct Tagged {
    std::uint32_t writer;
    std::uint32_t sequence;
};

// Writers on two threads share one connection's reliable lists while the
// receive thread takes acknowledgements, resends and runs the peer: no id is
// taken twice, nothing is lost, each writer's ordered messages stay in order.
TEST(NetThreads, WritersShareTheReliableListsWithTheReceiveThread)
{
    NetTest::CNetWire wire(7, {0.2, 0.1, true});
    wire.hostB.openChannel(72, NetTest::recordMessage<72>);
    NetTest::takeReceived();
    constexpr std::uint32_t perWriter = 400;
    std::atomic<int> writing{2};
    auto const writer = [&](std::uint32_t id) {
        for (std::uint32_t sequence = 0; sequence < perWriter; ++sequence) {
            Tagged const tag{id, sequence};
            unsigned char const mode = sequence % 2 ? MODE_RELIABLE : MODE_RELIABLE_ORDERED;
            while (!wire.a.send(72, mode, tag))
                std::this_thread::yield();  // a full list refuses; try again
        }
        --writing;
    };
    std::thread first(writer, 0), second(writer, 1);
    // The receive thread of both sides.
    while (writing > 0 || wire.a.outgoing(true).elements() || wire.a.outgoing(false).elements())
        wire.step();
    first.join();
    second.join();

    std::uint32_t next[2] = {0, 0};
    unsigned int unordered[2] = {0, 0};
    for (NetTest::TMessage const& m : NetTest::takeReceived()) {
        ASSERT_EQ(sizeof(Tagged), m.bytes.size());
        Tagged tag;
        std::memcpy(&tag, m.bytes.data(), sizeof tag);
        ASSERT_LT(tag.writer, 2u);
        if (m.mode == MODE_RELIABLE_ORDERED) {
            EXPECT_EQ(next[tag.writer], tag.sequence);
            next[tag.writer] = tag.sequence + 2;
        } else {
            ++unordered[tag.writer];
        }
    }
    EXPECT_EQ(perWriter, next[0]);
    EXPECT_EQ(perWriter, next[1]);
    EXPECT_EQ(perWriter / 2, unordered[0]);
    EXPECT_EQ(perWriter / 2, unordered[1]);
}

// The unreliable counters are taken as one atomic step: two threads never
// send the same id.
TEST(NetThreads, UnreliableIdsAreNeverTakenTwice)
{
    std::atomic<unsigned long long> clock{0};
    NetTest::CFakeNetHost host(clock);
    CNetConnection connection(CNetName(0x7F000001, 1), &host);
    auto const writer = [&] {
        for (int i = 0; i < 2000; ++i)
            connection.message(1, MODE_UNRELIABLE);
    };
    std::thread first(writer), second(writer);
    first.join();
    second.join();
    std::vector<bool> seen(4000);
    for (NetTest::TDatagram const& d : host.take()) {
        ASSERT_LT(d.head().id, 4000);
        EXPECT_FALSE(seen[d.head().id]);
        seen[d.head().id] = true;
    }
}

// Another thread reads the estimate while the receive thread closes series.
// Both the estimate and the time stamp read it under the sync lock: without
// it, ThreadSanitizer reports either read against the close.
TEST(NetThreads, TheEstimateIsReadWhileSeriesClose)
{
    NetTest::CNetWire wire(3, {}, 1000);
    std::atomic<bool> done{false};
    std::atomic<int> readings{0};
    std::thread reader([&] {
        while (!done) {
            std::int32_t const delta = wire.a.getDelta(wire.hostA.netTime(), true);
            EXPECT_GE(delta, 0);
            EXPECT_LE(delta, 1000);
            wire.a.getTimeStamp();
            ++readings;
        }
    });
    for (int tick = 0; tick < 200; ++tick) {
        wire.a.checkSync(wire.hostA.netTime());
        wire.transfer();  // answered at once: no delay either way
        wire.step();
    }
    while (readings == 0)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(1000, wire.a.getDelta(wire.hostA.netTime(), true));
}

// The time stamp is read under the sync lock. The reader reads once the
// receive thread's second series has closed, having learnt so through a
// relaxed flag, which orders nothing for ThreadSanitizer; the clock it reads
// was last moved before that close. So only the lock orders the close's
// writes before the reads, and a read without it is reported every run.
TEST(NetThreads, TheTimeStampIsReadUnderTheSyncLock)
{
    NetTest::CNetWire wire(3, {}, 1000);
    Net::CNetClockSync const& sync = wire.a.clockSync();
    std::atomic<bool> closed{false};
    std::uint32_t stamp = 0;
    std::thread reader([&] {
        while (!closed.load(std::memory_order_relaxed))
            std::this_thread::yield();
        stamp = wire.a.getTimeStamp();
    });
    for (int closes = 0; closes < 2;) {
        wire.step();
        wire.a.checkSync(wire.hostA.netTime());
        bool const syncing = sync.isSyncing();
        wire.transfer();  // answered at once: the replies close the series
        if (syncing && !sync.isSyncing())
            ++closes;
    }
    closed.store(true, std::memory_order_relaxed);
    reader.join();
    // The first series glided the estimate to the peer's offset of 1000 us
    // before the second began: the second closes on it.
    EXPECT_EQ(static_cast<std::uint32_t>(wire.hostA.netTime()) + 1000u, stamp);
}

// The ring as the node's event queue: one producer, one consumer, no lock.
TEST(NetThreads, TheRingPassesItemsFromOneProducerToOneConsumerInOrder)
{
    CNetQueue<int> queue;
    constexpr int count = 200000;
    std::thread producer([&] {
        for (int i = 0; i < count; ++i)
            while (queue.full() || !queue.insert(new int(i)))
                std::this_thread::yield();
    });
    int expected = 0;
    while (expected < count) {
        if (int* item = queue.get()) {
            ASSERT_EQ(expected, *item);
            delete item;
            ++expected;
        }
    }
    producer.join();
    EXPECT_EQ(0u, queue.elements());
}

}  // namespace

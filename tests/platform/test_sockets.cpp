/*
 * Checks the IPv4 text conversion and the fake datagram network. Sockets opened from one
 * FakeSocketSystem reach each other by port, while the test uses the network object itself to
 * inject datagrams, hold receives and cause failures. Sends, receives and wakes are then checked
 * for order, truncation, source address and what remains queued.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <thread>

#include "platform/fake/fake_sockets.h"
#include "platform/socket.h"
#include "tests/support/test_names.h"
#include "tests/support/waiter.h"

using namespace Platform;

namespace {

struct AddressText {
    char const* name;
    char const* text;
    bool valid;
    // Compared only for valid texts; the rejected rows just fill it with 0.
    std::uint32_t address;
};

AddressText const ADDRESS_TEXTS[] = {
    {"Loopback", "127.0.0.1", true, LOOPBACK_ADDRESS},
    {"AllOnes", "255.255.255.255", true, 0xFFFFFFFFu},
    {"Zero", "0.0.0.0", true, 0},
    {"OctetTooLarge", "1.2.3.256", false, 0},
    {"ThreeParts", "1.2.3", false, 0},
    {"Name", "localhost", false, 0},
    {"TrailingText", "1.2.3.4x", false, 0},
    {"Empty", "", false, 0},
};

class AddressTextTest : public ::testing::TestWithParam<AddressText> {};

}  // namespace

TEST_P(AddressTextTest, ParsesOnlyDottedDecimal)
{
    std::uint32_t address = 0x12345678;
    EXPECT_EQ(parseIPv4(GetParam().text, address), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(address, GetParam().address);
        EXPECT_EQ(formatIPv4(address), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressTextTest, ::testing::ValuesIn(ADDRESS_TEXTS), TestSupport::caseName);

TEST(FakeSockets, RouteByPortAndRefuseAPortInUse)
{
    FakeSocketSystem network;
    int error = 0;
    auto a = network.openDatagramSocket(error);
    auto b = network.openDatagramSocket(error);
    auto c = network.openDatagramSocket(error);
    ASSERT_TRUE(a->bind(5000));
    // Port 0 lets the network choose, so the sends below ask for localPort().
    ASSERT_TRUE(b->bind(0));
    EXPECT_FALSE(c->bind(5000));
    EXPECT_EQ(c->lastError(), EADDRINUSE);

    ASSERT_TRUE(a->sendTo({LOOPBACK_ADDRESS, b->localPort()}, "abc", 3));
    ASSERT_TRUE(a->sendTo({LOOPBACK_ADDRESS, b->localPort()}, "de", 2));
    // The slot is given only 2 of the 4 bytes, so the z behind them shows whether a receive writes
    // too far.
    char buffer[4] = "xyz";
    IncomingDatagram slot{buffer, 2, 0, {}};
    ASSERT_EQ(b->receive(slot), ReceiveStatus::Datagram);
    // Longer than the slot: it holds the start, says so, and nothing past it is written.
    EXPECT_EQ(slot.length, 2u);
    EXPECT_TRUE(slot.truncated);
    EXPECT_EQ(std::string(buffer, 3), "abz");
    EXPECT_EQ(slot.source, (SocketAddress{LOOPBACK_ADDRESS, 5000}));
    // The cut-off c is dropped, not kept for the next receive, and the reused slot's truncated
    // flag is cleared.
    ASSERT_EQ(b->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(slot.length, 2u);
    EXPECT_FALSE(slot.truncated);
    EXPECT_EQ(std::string(buffer, 2), "de");
    ASSERT_EQ(network.sent().size(), 2u);

    a.reset();
    // Destroying a frees its port, and the socket whose bind failed earlier can still be bound.
    EXPECT_TRUE(c->bind(5000));
}

TEST(FakeSockets, BatchesLeaveInOrderAndArriveUpToTheSlotsGiven)
{
    FakeSocketSystem network;
    int error = 0;
    auto a = network.openDatagramSocket(error);
    auto b = network.openDatagramSocket(error);
    ASSERT_TRUE(a->bind(5000) && b->bind(5001));
    char const texts[3][4] = {"one", "two", "six"};
    OutgoingDatagram batch[3];
    // Each datagram is given in two pieces, such as "on" and "e", which must arrive joined as
    // "one".
    for (int i = 0; i < 3; ++i)
        batch[i] = {{LOOPBACK_ADDRESS, 5001}, texts[i], 2, texts[i] + 2, 1};
    ASSERT_TRUE(a->sendBatch(batch, 3));

    char buffers[2][8];
    IncomingDatagram slots[2] = {{buffers[0], 8, 0, {}}, {buffers[1], 8, 0, {}}};
    std::size_t received = 0;
    // Three datagrams wait for two slots: this call fills both and the next returns the one left
    // over.
    ASSERT_EQ(b->receiveBatch(slots, 2, received, std::chrono::microseconds{0}), ReceiveStatus::Datagram);
    ASSERT_EQ(received, 2u);
    EXPECT_EQ(std::string(buffers[0], slots[0].length), "one");
    EXPECT_EQ(std::string(buffers[1], slots[1].length), "two");
    EXPECT_EQ(slots[1].source, (SocketAddress{LOOPBACK_ADDRESS, 5000}));
    ASSERT_EQ(b->receiveBatch(slots, 2, received, std::chrono::microseconds{0}), ReceiveStatus::Datagram);
    ASSERT_EQ(received, 1u);
    EXPECT_EQ(std::string(buffers[0], slots[0].length), "six");
}

TEST(FakeSockets, HeldReceivesTakeWhatWaitedInOneBatchOnceReleased)
{
    FakeSocketSystem network;
    int error = 0;
    auto a = network.openDatagramSocket(error);
    auto b = network.openDatagramSocket(error);
    ASSERT_TRUE(a->bind(5000) && b->bind(5001));
    network.holdReceives(5001);
    char const texts[2][4] = {"one", "two"};
    for (char const* text : texts) {
        // A datagram in one piece passes null and length 0 for the second.
        OutgoingDatagram const single{{LOOPBACK_ADDRESS, 5001}, text, 3, nullptr, 0};
        ASSERT_TRUE(a->sendBatch(&single, 1));
    }
    // An injected datagram needs no sending socket: nothing is bound to port 6000 here.
    network.inject({LOOPBACK_ADDRESS, 6000}, 5001, "six", 3);
    // The first port is the receiver's and the second the sender's, so the three waiting datagrams
    // split into two and one.
    EXPECT_EQ(network.waitingFrom(5001, 5000), 2u);
    EXPECT_EQ(network.waitingFrom(5001, 6000), 1u);

    char buffers[4][8];
    IncomingDatagram slots[4];
    for (int i = 0; i < 4; ++i)
        slots[i] = {buffers[i], 8, 0, {}};
    std::size_t received = 0;
    // Starts as a failure, so a Datagram status can only come from the receive itself.
    ReceiveStatus status = ReceiveStatus::Failed;
    // Held, a receive waits with all three waiting, until the release.
    TestSupport::ReleaseCount releases{0};
    TestSupport::Waiter receiving(
        releases, [&] { status = b->receiveBatch(slots, 4, received, std::chrono::microseconds{0}); });
    EXPECT_TRUE(receiving.blocks());
    // Counted before the release: the other way round, the receive could return and still see a
    // count of 0.
    releases.fetch_add(1);
    network.releaseReceives(5001);
    // The other thread writes status, received and the slots, so they are read only after the
    // join.
    receiving.join();
    EXPECT_EQ(receiving.releasesSeen(), 1);
    ASSERT_EQ(status, ReceiveStatus::Datagram);
    // A batch does not wait to be filled: three datagrams are returned for four slots.
    ASSERT_EQ(received, 3u);
    EXPECT_EQ(std::string(buffers[0], slots[0].length), "one");
    EXPECT_EQ(std::string(buffers[1], slots[1].length), "two");
    EXPECT_EQ(std::string(buffers[2], slots[2].length), "six");
    EXPECT_EQ(network.waitingFrom(5001, 5000), 0u);
}

TEST(FakeSockets, InjectedFailuresAndWakes)
{
    FakeSocketSystem network;
    network.refuseSockets(1);
    int error = 0;
    EXPECT_FALSE(network.openDatagramSocket(error));
    // The refused open returns no socket and reports its error through the argument; only one
    // refusal was ordered, so the next open works.
    EXPECT_EQ(error, EMFILE);
    auto socket = network.openDatagramSocket(error);
    ASSERT_TRUE(socket && socket->bind(6000));

    network.failNextReceive(6000);
    char buffer[8];
    IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
    EXPECT_EQ(socket->receive(slot), ReceiveStatus::Failed);
    EXPECT_EQ(socket->lastError(), ECONNREFUSED);

    ReceiveStatus status = ReceiveStatus::Datagram;
    std::thread receiver([&] { status = socket->receive(slot); });
    // The wake may come before the thread has begun to receive. It is remembered until a receive
    // takes it, so the join cannot hang either way.
    socket->wake();
    receiver.join();
    EXPECT_EQ(status, ReceiveStatus::Woken);

    network.inject({0x0A000001, 77}, 6000, "hi", 2);
    // The earlier wake was used up by the receive it ended, so this one gets the datagram.
    ASSERT_EQ(socket->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(slot.source, (SocketAddress{0x0A000001, 77}));

    // Wakes that throw mark nothing; the one after them wakes.
    network.throwOnWakes(2);
    EXPECT_THROW(socket->wake(), std::bad_alloc);
    EXPECT_THROW(socket->wake(), std::bad_alloc);
    EXPECT_EQ(network.thrownCalls(), 2u);
    network.inject({0x0A000001, 77}, 6000, "hi", 2);
    // A wake left over from the two that threw would make this Woken instead.
    EXPECT_EQ(socket->receive(slot), ReceiveStatus::Datagram);
    socket->wake();
    EXPECT_EQ(socket->receive(slot), ReceiveStatus::Woken);

    // What waited for a closed socket goes with it: the next socket bound
    // to the port reads only what came after.
    network.inject({0x0A000001, 77}, 6000, "old", 3);
    // The new socket is opened before the assignment destroys the old one, so port 6000 is free
    // only from the next statement on, where it is bound.
    socket = network.openDatagramSocket(error);
    ASSERT_TRUE(socket && socket->bind(6000));
    network.inject({0x0A000001, 77}, 6000, "new", 3);
    ASSERT_EQ(socket->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(std::string(buffer, slot.length), "new");
}

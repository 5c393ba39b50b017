#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "tests/support/free_port.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Platform;
using TestSupport::PATIENCE;
using TestSupport::waitUntil;

namespace {

std::unique_ptr<DatagramSocket> boundSocket(std::uint16_t port = 0)
{
    int error = 0;
    auto socket = systemSockets().openDatagramSocket(error);
    EXPECT_TRUE(socket) << socketErrorText(error);
    if (socket && !socket->bind(port, LOOPBACK_ADDRESS))
        return nullptr;
    return socket;
}

}  // namespace

TEST(BsdSockets, APortInUseIsRefusedNotShared)
{
    auto first = boundSocket();
    ASSERT_TRUE(first);
    int error = 0;
    auto second = systemSockets().openDatagramSocket(error);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->bind(first->localPort(), LOOPBACK_ADDRESS));
    EXPECT_EQ(second->lastError(), EADDRINUSE);
    EXPECT_NE(socketErrorText(EADDRINUSE), "");
}

TEST(BsdSockets, GatheredDatagramsArriveWholeWithTheirSource)
{
    auto sender = boundSocket();
    auto receiver = boundSocket();
    ASSERT_TRUE(sender && receiver);
    unsigned char message[8192];
    for (std::size_t i = 0; i < sizeof message; ++i)
        message[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(sender->sendTo({LOOPBACK_ADDRESS, receiver->localPort()}, message, 8, message + 8, sizeof message - 8));

    unsigned char buffer[8192 + 16];
    IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
    ASSERT_EQ(receiver->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(slot.length, sizeof message);
    EXPECT_FALSE(slot.truncated);
    EXPECT_EQ(std::memcmp(buffer, message, sizeof message), 0);
    EXPECT_EQ(slot.source, (SocketAddress{LOOPBACK_ADDRESS, sender->localPort()}));
}

// The slot holds the start of a longer datagram and says so; its length is
// what it holds, so a reader that goes by it stays inside the buffer.
TEST(BsdSockets, ADatagramLongerThanItsSlotFillsItAndIsToldTruncated)
{
    auto sender = boundSocket();
    auto receiver = boundSocket();
    ASSERT_TRUE(sender && receiver);
    std::vector<unsigned char> longer(9032);
    for (std::size_t i = 0; i < longer.size(); ++i)
        longer[i] = static_cast<unsigned char>(i * 13);
    SocketAddress const to{LOOPBACK_ADDRESS, receiver->localPort()};
    ASSERT_TRUE(sender->sendTo(to, longer.data(), longer.size()));
    ASSERT_TRUE(sender->sendTo(to, longer.data(), 8192));

    constexpr unsigned char GUARD = 0xC7;
    // In the order sent: the longer one, cut to the slot, then one that fits exactly.
    for (bool const truncated : {true, false}) {
        std::vector<unsigned char> buffer(8192 + 64, GUARD);
        IncomingDatagram slot{buffer.data(), 8192, 0, {}};
        ASSERT_EQ(receiver->receive(slot), ReceiveStatus::Datagram);
        EXPECT_EQ(slot.length, 8192u);
        EXPECT_EQ(slot.truncated, truncated);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 8192, longer.begin()));
        EXPECT_EQ(std::count(buffer.begin() + 8192, buffer.end(), GUARD), 64);
    }
}

TEST(BsdSockets, BatchesLeaveAndArriveInOrder)
{
    auto sender = boundSocket();
    auto receiver = boundSocket();
    ASSERT_TRUE(sender && receiver);
    std::size_t grantedReceive = 0;
    std::size_t grantedSend = 0;
    ASSERT_TRUE(receiver->setBufferSizes(1 << 20, 1 << 20, grantedReceive, grantedSend));
    EXPECT_GT(grantedReceive, 0u);
    // More than one system call takes.
    constexpr std::size_t COUNT = 100;
    unsigned char numbers[COUNT];
    std::vector<OutgoingDatagram> batch(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) {
        numbers[i] = static_cast<unsigned char>(i);
        batch[i] = {{LOOPBACK_ADDRESS, receiver->localPort()}, &numbers[i], 1, nullptr, 0};
    }
    ASSERT_TRUE(sender->sendBatch(batch.data(), COUNT));

    unsigned char buffers[8][4];
    IncomingDatagram slots[8];
    std::vector<unsigned char> arrived;
    while (arrived.size() < COUNT) {
        for (std::size_t i = 0; i < 8; ++i)
            slots[i] = {buffers[i], sizeof buffers[i], 0, {}};
        std::size_t received = 0;
        ASSERT_EQ(receiver->receiveBatch(slots, 8, received, std::chrono::microseconds{0}), ReceiveStatus::Datagram);
        ASSERT_GE(received, 1u);
        ASSERT_LE(received, 8u);
        for (std::size_t i = 0; i < received; ++i) {
            ASSERT_EQ(slots[i].length, 1u);
            EXPECT_FALSE(slots[i].truncated);
            EXPECT_EQ(slots[i].source, (SocketAddress{LOOPBACK_ADDRESS, sender->localPort()}));
            arrived.push_back(buffers[i][0]);
        }
    }
    EXPECT_EQ(arrived, std::vector<unsigned char>(numbers, numbers + COUNT));
}

// A destination the system refuses costs only its own datagram: the rest of
// the batch still leaves, and the refusal is reported afterwards.
TEST(BsdSockets, ARefusedDatagramOfABatchIsSkippedAndTheRestStillLeave)
{
    auto sender = boundSocket();
    auto receiver = boundSocket();
    ASSERT_TRUE(sender && receiver);
    SocketAddress const to{LOOPBACK_ADDRESS, receiver->localPort()};
    // Port 0 is no destination: the system refuses it with EINVAL.
    SocketAddress const refused{LOOPBACK_ADDRESS, 0};
    unsigned char const numbers[] = {1, 2, 3, 4};
    OutgoingDatagram const batch[] = {
        {to, &numbers[0], 1, nullptr, 0},
        {refused, &numbers[1], 1, nullptr, 0},
        {to, &numbers[2], 1, nullptr, 0},
        {to, &numbers[3], 1, nullptr, 0},
    };
    EXPECT_FALSE(sender->sendBatch(batch, std::size(batch)));
    EXPECT_EQ(sender->lastError(), EINVAL);
    // The last one received, so the test ends whatever the batch delivered.
    unsigned char const last = 5;
    ASSERT_TRUE(sender->sendTo(to, &last, 1));

    std::vector<unsigned char> arrived;
    while (arrived.empty() || arrived.back() != last) {
        unsigned char buffer[4];
        IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
        ASSERT_EQ(receiver->receive(slot), ReceiveStatus::Datagram);
        ASSERT_EQ(slot.length, 1u);
        arrived.push_back(buffer[0]);
    }
    EXPECT_EQ(arrived, (std::vector<unsigned char>{1, 3, 4, last}));
}

TEST(BsdSockets, WakeEndsABlockedReceiveAndOnePendingWakeEndsTheNext)
{
    auto socket = boundSocket();
    ASSERT_TRUE(socket);
    ReceiveStatus status = ReceiveStatus::Datagram;
    std::thread receiver([&] {
        unsigned char buffer[16];
        IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
        status = socket->receive(slot);
    });
    socket->wake();
    receiver.join();
    EXPECT_EQ(status, ReceiveStatus::Woken);

    socket->wake();
    socket->wake();
    unsigned char buffer[16];
    IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
    EXPECT_EQ(socket->receive(slot), ReceiveStatus::Woken);
    // Both wakes were one: a datagram sent now is the next thing received.
    ASSERT_TRUE(socket->sendTo({LOOPBACK_ADDRESS, socket->localPort()}, "x", 1));
    EXPECT_EQ(socket->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(slot.length, 1u);
}

namespace {

// What a receive with a look at the socket meets: a datagram or a wake, there
// before the receive begins or sent by another thread meanwhile.
struct LookCase {
    char const* name;
    bool datagram;
    bool before;
};

LookCase const LOOK_CASES[] = {
    {"AWaitingDatagram", true, true},
    {"ADatagramSentMeanwhile", true, false},
    {"APendingWake", false, true},
    {"AWakeMeanwhile", false, false},
};

class LookTest : public ::testing::TestWithParam<LookCase> {};

}  // namespace

// However long a look may last, it ends with the first datagram or wake.
TEST_P(LookTest, ALookEndsAtTheFirstDatagramOrWake)
{
    // Longer than the patience below: a look that missed its end fails the test.
    constexpr std::chrono::microseconds LOOK = 3 * std::chrono::duration_cast<std::chrono::microseconds>(PATIENCE);
    auto socket = boundSocket();
    ASSERT_TRUE(socket);
    auto const meet = [&] {
        if (GetParam().datagram) {
            ASSERT_TRUE(socket->sendTo({LOOPBACK_ADDRESS, socket->localPort()}, "x", 1));
        } else {
            socket->wake();
        }
    };
    if (GetParam().before)
        meet();
    std::atomic<bool> ended{false};
    ReceiveStatus status = ReceiveStatus::Failed;
    unsigned char buffer[4];
    IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
    std::thread receiver([&] {
        std::size_t received = 0;
        status = socket->receiveBatch(&slot, 1, received, LOOK);
        ended.store(true);
    });
    if (!GetParam().before)
        meet();
    bool const endedInTime = waitUntil([&] { return ended.load(); });
    receiver.join();
    EXPECT_TRUE(endedInTime);
    EXPECT_EQ(status, GetParam().datagram ? ReceiveStatus::Datagram : ReceiveStatus::Woken);
    if (GetParam().datagram) {
        EXPECT_EQ(slot.length, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Meetings, LookTest, ::testing::ValuesIn(LOOK_CASES), TestSupport::caseName);

// Beside a thread that does not yield, on the same processor, a look's yield
// gives that processor away for a time slice: the look ends and says for
// how long. The busy thread sends the datagram once it has kept the
// processor for a while; a look that caught it first (the busy thread ran
// while the look had not yet yielded) is tried again.
TEST(BsdSockets, ALookBesideWorkThatDoesNotYieldEndsAndSaysSo)
{
    constexpr std::chrono::microseconds LOOK{100};
    constexpr std::chrono::milliseconds BUSY{2};
    constexpr int TRIES = 20;
    cpu_set_t usable;
    CPU_ZERO(&usable);
    ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &usable))
        ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    auto socket = boundSocket();
    ASSERT_TRUE(socket);
    std::chrono::steady_clock::duration lost{};
    for (int tryNumber = 0; tryNumber < TRIES && lost == std::chrono::steady_clock::duration{}; ++tryNumber) {
        std::atomic<bool> pinned{false};
        std::atomic<bool> looking{false};
        ReceiveStatus status = ReceiveStatus::Failed;
        unsigned char buffer[4];
        IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
        std::thread busy([&] {
            EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
            pinned.store(true);
            while (!looking.load())
                ;  // no yield: the receiver's look must give the processor away
            auto const until = std::chrono::steady_clock::now() + BUSY;
            while (std::chrono::steady_clock::now() < until)
                ;
            EXPECT_TRUE(socket->sendTo({LOOPBACK_ADDRESS, socket->localPort()}, "x", 1));
        });
        std::thread receiver([&] {
            EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
            while (!pinned.load())
                std::this_thread::yield();
            looking.store(true);
            std::size_t received = 0;
            status = socket->receiveBatch(&slot, 1, received, LOOK, lost);
        });
        receiver.join();
        busy.join();
        EXPECT_EQ(status, ReceiveStatus::Datagram);
    }
    EXPECT_GE(lost, LOOK_LOST);
}

TEST(BsdSockets, TheLoopbackNameResolves)
{
    std::uint32_t address = 0;
    ASSERT_TRUE(systemSockets().lookupHost("localhost", address));
    EXPECT_EQ(address, LOOPBACK_ADDRESS);
    EXPECT_FALSE(systemSockets().lookupHost("no-such-host.invalid", address));
}

TEST(BsdSockets, FreePortsAreFree)
{
    std::uint16_t const port = TestSupport::freeUdpPort(2);
    ASSERT_NE(port, 0);
    for (std::uint16_t next = port; next <= port + 2; ++next)
        EXPECT_TRUE(boundSocket(next)) << next;
}

// A test binds its server and proxy to port 0 after it chose its client's
// ports: the ports the system hands out for port 0 never include them.
TEST(BsdSockets, FreePortsLieOutsideThePortsTheSystemChoosesForPortZero)
{
    TestSupport::TPortRange const chosen = TestSupport::ephemeralPorts();
    if (chosen.first <= 1024 + 2 && chosen.last >= 0xFFFF - 2)
        GTEST_SKIP() << "the system hands out every port for port 0";
    for (int round = 0; round < 8; ++round) {
        auto const system = boundSocket();
        ASSERT_TRUE(system);
        EXPECT_GE(system->localPort(), chosen.first);
        EXPECT_LE(system->localPort(), chosen.last);
        unsigned int const port = TestSupport::freeUdpPort(2);
        ASSERT_NE(port, 0u);
        EXPECT_TRUE(port + 2 < chosen.first || port > chosen.last) << port;
    }
}

// The fake sockets keep the kernel's rule for a socket bound to one address:
// it receives only what is sent to that address, and what it sends comes
// from there. A socket bound to every address receives at all of them and
// sends from loopback.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_sockets.h"
#include "tests/support/test_names.h"

namespace FakeBoundAddressTest {

using namespace Platform;

// An address of the documentation range: the fakes never leave the process.
constexpr std::uint32_t LAN_ADDRESS = 0xC000020Au;  // 192.0.2.10
constexpr std::uint16_t SENDER_PORT = 5000;
constexpr std::uint16_t RECEIVER_PORT = 6000;

struct TBoundReceive {
    char const* name;
    std::uint32_t bound;
    std::uint32_t sentTo;
    bool received;
};

TBoundReceive const ROWS[] = {
    {"EveryAddressAtLoopback", ANY_ADDRESS, LOOPBACK_ADDRESS, true},
    {"EveryAddressAtLan", ANY_ADDRESS, LAN_ADDRESS, true},
    {"LoopbackAtLoopback", LOOPBACK_ADDRESS, LOOPBACK_ADDRESS, true},
    {"LoopbackAtLan", LOOPBACK_ADDRESS, LAN_ADDRESS, false},
    {"LanAtLan", LAN_ADDRESS, LAN_ADDRESS, true},
    {"LanAtLoopback", LAN_ADDRESS, LOOPBACK_ADDRESS, false},
};

class FakeBoundAddress : public testing::TestWithParam<TBoundReceive> {};

TEST_P(FakeBoundAddress, ReceivesWhatIsSentToTheBoundAddressAndSendsFromIt)
{
    TBoundReceive const& row = GetParam();
    FakeSocketSystem network;
    int error = 0;
    auto sender = network.openDatagramSocket(error);
    auto receiver = network.openDatagramSocket(error);
    ASSERT_TRUE(sender->bind(SENDER_PORT));
    ASSERT_TRUE(receiver->bind(RECEIVER_PORT, row.bound));
    std::uint32_t const own = row.bound == ANY_ADDRESS ? LOOPBACK_ADDRESS : row.bound;

    // A marker sent to where the receiver surely receives comes behind.
    ASSERT_TRUE(sender->sendTo({row.sentTo, RECEIVER_PORT}, "x", 1));
    ASSERT_TRUE(sender->sendTo({own, RECEIVER_PORT}, "m", 1));
    char buffer[1] = {};
    IncomingDatagram slot{buffer, sizeof buffer, 0, {}};
    ASSERT_EQ(receiver->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(std::string(buffer, 1), row.received ? "x" : "m");
    EXPECT_EQ(slot.source, (SocketAddress{LOOPBACK_ADDRESS, SENDER_PORT}));

    ASSERT_TRUE(receiver->sendTo({LOOPBACK_ADDRESS, SENDER_PORT}, "r", 1));
    ASSERT_EQ(sender->receive(slot), ReceiveStatus::Datagram);
    EXPECT_EQ(slot.source, (SocketAddress{own, RECEIVER_PORT}));
}

INSTANTIATE_TEST_SUITE_P(FakeSockets, FakeBoundAddress, testing::ValuesIn(ROWS), TestSupport::caseName);

}  // namespace FakeBoundAddressTest

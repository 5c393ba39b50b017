#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_host.h"
#include "tests/net_costs/counting_allocator.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

void ignoreMessage(CNetConnection*, unsigned char, void const*, unsigned int) {}

// A node that keeps nothing itself: it sends nowhere, delivers at once, has
// channel 5 open and never moves its clock, so nothing is given up by age.
class CHoldingNothingHost : public CNetHost {
public:
    unsigned long long netTime() override { return 50000000; }
    bool sendDatagram(CNetName const&, unsigned char const*, void const*, unsigned int) override { return true; }
    TNetHandler channelHandler(unsigned short channel) override { return channel == 5 ? ignoreMessage : nullptr; }
    void event(CQueueItem* item) override { delete item; }
    void fetchDisconnect(CNetConnection*, unsigned short, bool) override {}
};

struct CHostilePeer {
    void first(unsigned char mode, unsigned short id, unsigned int size = 0, unsigned short channel = 5)
    {
        CNetPackage package;
        TNetPackageHead{static_cast<unsigned char>(mode | KIND_DATA | KIND_FIRST), size, channel, id}.write(
            package.bytes());
        unsigned int const payload = std::min(size, FRAGMENT_SIZE);
        std::fill_n(package.data(), payload, 0x77);
        connection->handle(&package, HEADER_SIZE + payload);
    }

    std::unique_ptr<CNetConnection> connection;
};

struct HeldCase {
    char const* name;
    std::function<void(CHostilePeer&)> send;
};

constexpr unsigned char ALL_MODES[] = {MODE_UNRELIABLE, MODE_RELIABLE, MODE_ORDERED, MODE_RELIABLE_ORDERED};

// A connection is a fixed cost, its six rings of 65,536 task pointers; what
// its peer sends besides makes it hold message bytes, which the node's cap
// counts, and no more than a little of its own.
constexpr std::size_t RINGS = 6 * std::size_t{65536} * sizeof(void*);
constexpr std::size_t SLACK = 256 << 10;

class WhatAPeerSends : public ::testing::TestWithParam<HeldCase> {
public:
    // What the library makes once for all its lists is made before anything
    // is counted: a message delivered and one for a closed channel.
    static void SetUpTestSuite()
    {
        CHoldingNothingHost host;
        CHostilePeer peer;
        peer.connection = std::make_unique<CNetConnection>(CNetName(0x7F000001, 6718), &host);
        peer.first(MODE_RELIABLE, 0);
        peer.first(MODE_RELIABLE, 1, 0, 6);
        peer.first(MODE_RELIABLE, 3);
    }
};

TEST_P(WhatAPeerSends, HoldsNoMoreThanTheCapAndAFixedCost)
{
    CHoldingNothingHost host;
    auto const cap = std::make_shared<CNetMemoryCap>(std::size_t{8} << 20);
    std::size_t const before = CostTest::heldBytes();
    CHostilePeer peer;
    peer.connection = std::make_unique<CNetConnection>(CNetName(0x7F000001, 6718), &host, cap);
    GetParam().send(peer);
    std::size_t const held = CostTest::heldBytes() - before;
    EXPECT_LE(held, cap->inUse() + sizeof(CNetConnection) + RINGS + SLACK)
        << "of which the cap counts " << cap->inUse();
    peer.connection.reset();
    EXPECT_EQ(0u, cap->inUse());
    EXPECT_EQ(before, CostTest::heldBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatAPeerSends,
    ::testing::Values(
        HeldCase{"four empty messages stretching both reliable lists",
                 [](CHostilePeer& peer) {
                     for (unsigned char mode : {MODE_RELIABLE, MODE_RELIABLE_ORDERED})
                         for (unsigned short id : {8192, 16383})
                             peer.first(mode, id);
                 }},
        HeldCase{"two empty messages stretching every list",
                 [](CHostilePeer& peer) {
                     for (unsigned char mode : ALL_MODES)
                         for (unsigned short id : {8192, 16383})
                             peer.first(mode, id);
                 }},
        HeldCase{"delivered messages behind a missing one",
                 [](CHostilePeer& peer) {
                     for (unsigned char mode : {MODE_UNRELIABLE, MODE_RELIABLE})
                         for (unsigned short id = 1; id < 16384; ++id)
                             peer.first(mode, id);
                 }},
        HeldCase{"messages for a closed channel behind a missing one",
                 [](CHostilePeer& peer) {
                     for (unsigned char mode : ALL_MODES)
                         for (unsigned short id = 1; id < 16384; ++id)
                             peer.first(mode, id, 0, 6);
                 }},
        HeldCase{"incomplete messages up to the cap",
                 [](CHostilePeer& peer) {
                     for (unsigned char mode : ALL_MODES)
                         for (unsigned short id = 0; id < 1000; ++id)
                             peer.first(mode, id, 3 * FRAGMENT_SIZE);
                 }}),
    TestSupport::caseName);

}  // namespace

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

// What one datagram may cost a list's walks, whatever the list holds.
constexpr unsigned long long VISITS_PER_DATAGRAM = 4;

struct CUpkeepPeer {
    CUpkeepPeer() { host.openChannel(5, NetTest::recordMessage<5>); }
    ~CUpkeepPeer() { NetTest::takeReceived(); }

    void receive(TNetPackageHead head, unsigned int payload = 0)
    {
        NetTest::TDatagram d{CNetName(), std::vector<unsigned char>(HEADER_SIZE)};
        head.write(d.bytes.data());
        d.bytes.resize(HEADER_SIZE + payload, 0x33);
        NetTest::deliverTo(connection, d);
        host.take();
    }
    // Fragment 0 of a message of `size` bytes on channel 5 (or `channel`).
    void first(unsigned char mode, unsigned short id, unsigned int size = 0, unsigned short channel = 5)
    {
        receive({static_cast<unsigned char>(mode | KIND_DATA | KIND_FIRST), size, channel, id},
                std::min(size, FRAGMENT_SIZE));
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host{clock};
    CNetConnection connection{CNetName(0x7F000001, 6718), &host};
};

struct UpkeepCase {
    char const* name;
    unsigned char mode;
    // What the peer leaves in the list of `mode` first.
    std::function<void(CUpkeepPeer&, unsigned char)> leave;
};

void stretch(CUpkeepPeer& peer, unsigned char mode)
{
    peer.first(mode, 8192);
    peer.first(mode, 16383);
}

void stretchBehindAnIncompleteHead(CUpkeepPeer& peer, unsigned char mode)
{
    peer.first(mode, 0, 2 * FRAGMENT_SIZE);
    stretch(peer, mode);
}

void deliveredBehindAGap(CUpkeepPeer& peer, unsigned char mode)
{
    for (unsigned short id = 1; id < 16384; ++id)
        peer.first(mode, id);
}

void waitingBehindAnIncompleteHead(CUpkeepPeer& peer, unsigned char mode)
{
    peer.first(mode, 0, 2 * FRAGMENT_SIZE);
    for (unsigned short id = 1; id < 16384; ++id)
        peer.first(mode, id);
}

class WhatAPeerLeftInAList : public ::testing::TestWithParam<UpkeepCase> {};

// The walks that a datagram causes look at what it reached and what fell
// due, never at what the list holds besides: a malformed datagram, one far
// beyond the window, a repeat of a delivered message and a new message each
// cost a few steps. Giving up what the list holds later costs each id at most
// two steps (given up, dropped at the head).
TEST_P(WhatAPeerLeftInAList, CostsNoDatagramMoreWork)
{
    UpkeepCase const& c = GetParam();
    CUpkeepPeer peer;
    c.leave(peer, c.mode);
    CNetTaskList const& list = peer.connection.incomingList(c.mode);
    ASSERT_GE(list.elements(), 16384u);

    unsigned long long const before = list.visits();
    unsigned long long datagrams = 0;
    for (unsigned short i = 0; i < 1000; ++i) {
        peer.receive({static_cast<unsigned char>(c.mode | KIND_DATA), 0, 0, 1});  // fragment 0 without its mark
        peer.first(c.mode, static_cast<unsigned short>(30000 + i));               // far beyond the window
        peer.first(c.mode, 16383);                                                // a repeat
        datagrams += 3;
    }
    EXPECT_LE(list.visits() - before, VISITS_PER_DATAGRAM * datagrams);

    unsigned long long const taken = list.idsTaken();
    unsigned long long const settled = list.visits();
    for (int tick = 0; tick < 10; ++tick) {
        peer.clock += 200000;
        peer.connection.checkTimeouts(peer.clock);
    }
    // A delivered head leaves at the next delivery.
    peer.receive({static_cast<unsigned char>(c.mode | KIND_DATA), 0, 0, 1});
    if (!(c.mode & KIND_RELIABLE))
        EXPECT_EQ(0u, list.elements());
    EXPECT_LE(list.visits() - settled, 2 * taken + VISITS_PER_DATAGRAM * 11);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatAPeerLeftInAList,
    ::testing::Values(UpkeepCase{"unordered stretched by two datagrams", MODE_UNRELIABLE, stretch},
                      UpkeepCase{"ordered stretched behind an incomplete head", MODE_ORDERED,
                                 stretchBehindAnIncompleteHead},
                      UpkeepCase{"reliable stretched by two datagrams", MODE_RELIABLE, stretch},
                      UpkeepCase{"reliable ordered stretched by two datagrams", MODE_RELIABLE_ORDERED, stretch},
                      UpkeepCase{"unordered delivered behind a gap", MODE_UNRELIABLE, deliveredBehindAGap},
                      UpkeepCase{"reliable delivered behind a gap", MODE_RELIABLE, deliveredBehindAGap},
                      UpkeepCase{"ordered waiting behind an incomplete head", MODE_ORDERED,
                                 waitingBehindAnIncompleteHead},
                      UpkeepCase{"reliable ordered waiting behind a gap", MODE_RELIABLE_ORDERED,
                                 deliveredBehindAGap}),
    TestSupport::caseName);

}  // namespace

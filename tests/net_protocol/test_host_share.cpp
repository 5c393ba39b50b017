// A host's share of the node's cap: a host takes at most half of what the
// other hosts leave of the cap, so each host after it still finds room; what
// a share holds counts in the node's cap, and the one message past the cap
// is the node's, whichever host has it.
#include <gtest/gtest.h>

#include <memory>

#include "include/io/net_memory_cap.h"
#include "tests/support/test_names.h"

namespace HostShareTest {

using namespace Net;

constexpr std::size_t CAP = 1000;

// Each host takes as much as its share lets it, one after the other.
struct TShareCase {
    char const* name;
    // What the hosts hold when the last one takes, the last one's first.
    std::size_t others;
    // The most that host takes then.
    std::size_t most;
};

TShareCase const SHARE_CASES[] = {
    {"a_lone_host_takes_half_the_cap", 0, 500},
    {"the_next_host_half_of_what_the_first_leaves", 500, 250},
    {"a_third_host_still_finds_room", 750, 125},
    {"beside_a_small_holder_nearly_half", 100, 450},
};

class HostShare : public testing::TestWithParam<TShareCase> {};

TEST_P(HostShare, TakesAtMostHalfOfWhatTheOtherHostsLeave)
{
    auto const node = std::make_shared<CNetMemoryCap>(CAP);
    if (GetParam().others) {
        ASSERT_EQ(CNetMemoryCap::TAKEN, node->take(GetParam().others, false));
    }
    auto const host = CNetMemoryCap::share(node);
    EXPECT_EQ(CNetMemoryCap::REFUSED, host->take(GetParam().most + 1, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN, host->take(GetParam().most, false));
    EXPECT_EQ(CNetMemoryCap::REFUSED, host->take(1, false));
    EXPECT_EQ(GetParam().most, host->inUse());
    EXPECT_EQ(GetParam().others + GetParam().most, node->inUse());
    // Refusals are the node's.
    EXPECT_EQ(2u, node->refusals());
}

INSTANTIATE_TEST_SUITE_P(Table, HostShare, testing::ValuesIn(SHARE_CASES), TestSupport::caseName);

// Two hosts' shares of one node's cap, the first holding its half of it.
class TwoHosts : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CNetMemoryCap::TAKEN, first->take(500, false)); }

    std::shared_ptr<CNetMemoryCap> const node = std::make_shared<CNetMemoryCap>(CAP);
    std::shared_ptr<CNetMemoryCap> const first = CNetMemoryCap::share(node);
    std::shared_ptr<CNetMemoryCap> const second = CNetMemoryCap::share(node);
};

TEST_F(TwoHosts, WhatAHostGivesBackLetsTheOthersGrow)
{
    ASSERT_EQ(CNetMemoryCap::TAKEN, second->take(250, false));
    EXPECT_EQ(CNetMemoryCap::REFUSED, second->take(1, false));
    first->give(500, false);
    EXPECT_EQ(0u, first->inUse());
    EXPECT_EQ(250u, node->inUse());
    EXPECT_EQ(CNetMemoryCap::TAKEN, second->take(250, false));
    EXPECT_EQ(CNetMemoryCap::REFUSED, second->take(1, false));
}

TEST_F(TwoHosts, TheOneMessagePastTheCapIsTheNodesWhicheverHostHasIt)
{
    EXPECT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, first->take(2000, true));
    EXPECT_EQ(CNetMemoryCap::REFUSED, second->take(2000, true));
    EXPECT_EQ(2500u, first->inUse());
    first->give(2000, true);
    EXPECT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, second->take(2000, true));
    EXPECT_EQ(2500u, node->inUse());
}

// The one message past the cap is its own host's: it counts in that host's
// share, and takes nothing of what the other hosts may hold.
TEST(HostShare, TheMessagePastTheCapCountsForItsOwnHostAlone)
{
    auto const node = std::make_shared<CNetMemoryCap>(CAP);
    auto const first = CNetMemoryCap::share(node);
    auto const second = CNetMemoryCap::share(node);
    auto const third = CNetMemoryCap::share(node);
    ASSERT_EQ(CNetMemoryCap::TAKEN, first->take(500, false));
    ASSERT_EQ(CNetMemoryCap::TAKEN, second->take(200, false));
    ASSERT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, second->take(2000, true));
    // Half of what the other two leave within the cap: (1000 - 700) / 2.
    EXPECT_EQ(CNetMemoryCap::REFUSED, third->take(151, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN, third->take(150, false));
    // The second host's share holds what it took past the cap as well.
    EXPECT_EQ(CNetMemoryCap::REFUSED, second->take(1, false));
    EXPECT_EQ(2200u, second->inUse());
    EXPECT_EQ(2850u, node->inUse());
}

// A connection's reserve is within its host's share, past the cap's limit:
// what it holds counts for the host and for the node.
TEST(HostShare, AReserveBesideAFullShareCountsForTheHostAndTheNode)
{
    auto const node = std::make_shared<CNetMemoryCap>(CAP);
    auto const host = CNetMemoryCap::share(node);
    CNetMemoryCap reserve(100, host);
    ASSERT_EQ(CNetMemoryCap::TAKEN, host->take(500, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN_IN_RESERVE, host->take(100, false, &reserve));
    EXPECT_EQ(600u, host->inUse());
    EXPECT_EQ(600u, node->inUse());
    reserve.give(100, false);
    EXPECT_EQ(500u, host->inUse());
    EXPECT_EQ(500u, node->inUse());
}

}  // namespace HostShareTest

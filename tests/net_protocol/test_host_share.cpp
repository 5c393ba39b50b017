// A host's share of the node's cap: a host takes at most what the other
// hosts leave of the cap, parted among the hosts that hold anything (itself
// counted) and one more, so that k hosts leave the next one at least a
// (k+1)th of the cap whatever they hold; what a share holds counts in the
// node's cap, and the one message past the cap is the node's, whichever host
// has it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "include/io/net_memory_cap.h"
#include "tests/support/test_names.h"

namespace HostShareTest {

using namespace Net;

constexpr std::size_t CAP = 1200;

// The other hosts take what they hold one after the other, then one more
// host takes as much as its share lets it.
struct TShareCase {
    char const* name;
    std::vector<std::size_t> others;
    // The most the last host takes then.
    std::size_t most;
};

TShareCase const SHARE_CASES[] = {
    {"a_lone_host_takes_half_the_cap", {}, 600},
    {"beside_a_host_a_third_of_what_it_leaves", {600}, 200},
    {"beside_two_hosts_a_quarter_of_what_they_leave", {600, 200}, 100},
    {"beside_a_small_holder_a_third_of_what_it_leaves", {120}, 360},
};

class HostShare : public testing::TestWithParam<TShareCase> {};

TEST_P(HostShare, TakesItsPartOfWhatTheOtherHostsLeave)
{
    auto const node = std::make_shared<CNetMemoryCap>(CAP);
    std::vector<std::shared_ptr<CNetMemoryCap>> others;
    for (std::size_t held : GetParam().others) {
        others.push_back(CNetMemoryCap::share(node));
        ASSERT_EQ(CNetMemoryCap::TAKEN, others.back()->take(held, false));
    }
    auto const host = CNetMemoryCap::share(node);
    EXPECT_EQ(CNetMemoryCap::REFUSED, host->take(GetParam().most + 1, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN, host->take(GetParam().most, false));
    EXPECT_EQ(CNetMemoryCap::REFUSED, host->take(1, false));
    EXPECT_EQ(GetParam().most, host->inUse());
    // Refusals are the node's.
    EXPECT_EQ(2u, node->refusals());
}

INSTANTIATE_TEST_SUITE_P(Table, HostShare, testing::ValuesIn(SHARE_CASES), TestSupport::caseName);

// k hosts, each taking all it may as it comes, leave a (k+1)th of the cap:
// the j-th takes a (j(j+1))th of it, and the next one finds a
// ((k+1)(k+2))th. A cap that each of those divides, so the figures are
// exact.
constexpr std::size_t EVEN_CAP = 720720;

class HostsHoldingAllTheyMay : public testing::TestWithParam<unsigned int> {};

TEST_P(HostsHoldingAllTheyMay, LeaveTheNextHostAPartOfTheCapThatFallsAsTheyCome)
{
    unsigned int const k = GetParam();
    auto const node = std::make_shared<CNetMemoryCap>(EVEN_CAP);
    std::vector<std::shared_ptr<CNetMemoryCap>> hosts;
    for (std::size_t j = 1; j <= k + 1; ++j) {
        hosts.push_back(CNetMemoryCap::share(node));
        std::size_t const most = EVEN_CAP / (j * (j + 1));
        EXPECT_EQ(CNetMemoryCap::REFUSED, hosts.back()->take(most + 1, false)) << "host " << j;
        EXPECT_EQ(CNetMemoryCap::TAKEN, hosts.back()->take(most, false)) << "host " << j;
        if (j == k) {
            EXPECT_EQ(EVEN_CAP - EVEN_CAP / (k + 1), node->inUse());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostsHoldingAllTheyMay, testing::Values(1u, 2u, 3u, 10u),
                         [](testing::TestParamInfo<unsigned int> const& info) {
                             return std::to_string(info.param) + "_hosts";
                         });

// Two hosts' shares of one node's cap, the first holding its half of it.
class TwoHosts : public testing::Test {
protected:
    static constexpr std::size_t SMALL_CAP = 1000;

    void SetUp() override { ASSERT_EQ(CNetMemoryCap::TAKEN, first->take(500, false)); }

    std::shared_ptr<CNetMemoryCap> const node = std::make_shared<CNetMemoryCap>(SMALL_CAP);
    std::shared_ptr<CNetMemoryCap> const first = CNetMemoryCap::share(node);
    std::shared_ptr<CNetMemoryCap> const second = CNetMemoryCap::share(node);
};

// A host that gives back all it holds counts among the hosts no more.
TEST_F(TwoHosts, WhatAHostGivesBackLetsTheOthersGrow)
{
    // A third of what the first leaves: (1000 - 500) / 3.
    ASSERT_EQ(CNetMemoryCap::TAKEN, second->take(166, false));
    EXPECT_EQ(CNetMemoryCap::REFUSED, second->take(1, false));
    first->give(500, false);
    EXPECT_EQ(0u, first->inUse());
    EXPECT_EQ(166u, node->inUse());
    // Alone now: half the cap.
    EXPECT_EQ(CNetMemoryCap::TAKEN, second->take(334, false));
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
// share, and takes nothing of what the other hosts may hold; its host still
// counts among those that hold.
TEST(HostShare, TheMessagePastTheCapCountsForItsOwnHostAlone)
{
    auto const node = std::make_shared<CNetMemoryCap>(1000);
    auto const first = CNetMemoryCap::share(node);
    auto const second = CNetMemoryCap::share(node);
    auto const third = CNetMemoryCap::share(node);
    ASSERT_EQ(CNetMemoryCap::TAKEN, first->take(500, false));
    ASSERT_EQ(CNetMemoryCap::TAKEN, second->take(50, false));
    ASSERT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, second->take(2000, true));
    // A quarter of what the other two leave within the cap: (1000 - 550) / 4.
    EXPECT_EQ(CNetMemoryCap::REFUSED, third->take(113, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN, third->take(112, false));
    // The second host's share, (1000 - 612) / 4, holds what it took past
    // the cap as well, though its 50 within are fewer.
    EXPECT_EQ(CNetMemoryCap::REFUSED, second->take(1, false));
    EXPECT_EQ(2050u, second->inUse());
    EXPECT_EQ(2662u, node->inUse());
}

// A connection's reserve is within its host's share, past the cap's limit:
// what it holds counts for the host and for the node.
TEST(HostShare, AReserveBesideAFullShareCountsForTheHostAndTheNode)
{
    auto const node = std::make_shared<CNetMemoryCap>(CAP);
    auto const host = CNetMemoryCap::share(node);
    CNetMemoryCap reserve(100, host);
    ASSERT_EQ(CNetMemoryCap::TAKEN, host->take(600, false));
    EXPECT_EQ(CNetMemoryCap::TAKEN_IN_RESERVE, host->take(100, false, &reserve));
    EXPECT_EQ(700u, host->inUse());
    EXPECT_EQ(700u, node->inUse());
    reserve.give(100, false);
    EXPECT_EQ(600u, host->inUse());
    EXPECT_EQ(600u, node->inUse());
}

}  // namespace HostShareTest

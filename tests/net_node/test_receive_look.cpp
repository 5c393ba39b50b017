#include <gtest/gtest.h>

#include <string>

#include "include/io/net_receive_look.h"
#include "tests/support/test_names.h"

using Net::CReceiveLook;

namespace {

// One receive after another, as the node's receive thread tells them: 'c' a
// look that caught a datagram, 'm' one that ran out, '0' a receive that was
// told not to look.
struct LookScript {
    char const* name;
    std::string receives;
};

std::string skipped(unsigned int count)
{
    return std::string(count, '0');
}

LookScript const SCRIPTS[] = {
    {"CatchesKeepLooking", "cccccc"},
    {"AMissSkipsTheNextLook", "m" + skipped(1) + "c"},
    {"MissesInARowDoubleTheSkips", "m" + skipped(1) + "m" + skipped(2) + "m" + skipped(4) + "m" + skipped(8) + "c"},
    {"ACatchHalvesTheRunOfSkips",
     "m" + skipped(1) + "m" + skipped(2) + "m" + skipped(4) + "c" + "m" + skipped(4) + "cc" + "m" + skipped(2) + "c"},
    {"TheSkipsStopAtTheirBound", "m" + skipped(1) + "m" + skipped(2) + "m" + skipped(4) + "m" + skipped(8) + "m" +
                                     skipped(16) + "m" + skipped(32) + "m" + skipped(64) + "m" + skipped(64) + "c"},
};

class ReceiveLookTest : public ::testing::TestWithParam<LookScript> {};

}  // namespace

TEST_P(ReceiveLookTest, LooksWhileLooksCatchDatagrams)
{
    using std::chrono::microseconds;
    CReceiveLook look;
    std::string const& receives = GetParam().receives;
    for (std::size_t i = 0; i < receives.size(); ++i) {
        microseconds const budget = look.next();
        if (receives[i] == '0') {
            EXPECT_EQ(budget, microseconds{0}) << "receive " << i;
            continue;
        }
        ASSERT_EQ(budget, CReceiveLook::LOOK) << "receive " << i;
        // Just inside the look it caught; a look that lasted it whole ran out.
        look.looked(receives[i] == 'c' ? CReceiveLook::LOOK - microseconds{1} : CReceiveLook::LOOK);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReceiveLookTest, ::testing::ValuesIn(SCRIPTS), TestSupport::caseName);

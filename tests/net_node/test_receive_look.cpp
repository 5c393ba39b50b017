#include <gtest/gtest.h>

#include <string>

#include "include/io/net_receive_look.h"
#include "tests/support/test_names.h"

using Net::CReceiveLook;

namespace {

// One receive after another, as the node's receive thread tells them, each
// with the look it is given: 'P' a look whose datagram came within it
// (prompt), 'L' one that ran out before its datagram came (late); 'p' and
// 'l' the same for a receive that was given no look.
struct LookScript {
    char const* name;
    char const* receives;
};

LookScript const SCRIPTS[] = {
    {"ANewNodeLooksWhileDatagramsArePrompt", "PPPPPP"},
    {"ALateDatagramEndsTheLooks", "PPLllll"},
    {"FourPromptOnesInARowBringThemBack", "Lpppp" "P" "Llll" "pppp" "P"},
    {"ALateOneAmongPromptOnesStartsTheRunAgain", "Lppplppp" "p" "P"},
    {"DatagramsFurtherApartThanALookGetNone", "Lllllllllllllllll"},
};

class ReceiveLookTest : public ::testing::TestWithParam<LookScript> {};

}  // namespace

TEST_P(ReceiveLookTest, LooksOnlyWhileLooksCatchDatagrams)
{
    using std::chrono::microseconds;
    CReceiveLook look;
    std::string const receives = GetParam().receives;
    for (std::size_t i = 0; i < receives.size(); ++i) {
        char const receive = receives[i];
        bool const looks = receive == 'P' || receive == 'L';
        EXPECT_EQ(look.next(), looks ? CReceiveLook::LOOK : microseconds{0}) << "receive " << i;
        // Just within a look is prompt; a wait as long as the look is late.
        bool const prompt = receive == 'P' || receive == 'p';
        look.received(prompt ? CReceiveLook::LOOK - microseconds{1} : CReceiveLook::LOOK);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReceiveLookTest, ::testing::ValuesIn(SCRIPTS), TestSupport::caseName);

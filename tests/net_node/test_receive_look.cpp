#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "include/io/net_receive_look.h"
#include "tests/support/test_names.h"

using Net::CReceiveLook;

namespace {

using std::chrono::microseconds;
using Clock = CReceiveLook::Clock;

// One receive after another, as the node's receive thread tells them, each
// with the look it is given: 'P' a look whose datagram came within it
// (prompt), 'L' one that ran out before its datagram came (late), 'X' one
// that lost its processor for a millisecond; 'p' and 'l' the same for a
// receive that was given no look. A count after a letter repeats it. Each
// receive starts a microsecond after the one before had its datagram.
struct LookScript {
    char const* name;
    char const* receives;
};

LookScript const SCRIPTS[] = {
    {"ANewNodeLooksWhileDatagramsArePrompt", "PPPPPP"},
    {"ALateDatagramEndsTheLooks", "PPLllll"},
    {"FourPromptOnesInARowBringThemBack", "Lpppp" "P" "Llll" "pppp" "P"},
    {"ALateOneAmongPromptOnesStartsTheRunAgain", "Lppplppp" "p" "P"},
    // Where two wake-ups in a round trip make every sleeping receive late,
    // one look in so many tries whether looking pays again.
    {"OneLookAfter256ReceivesWithoutOne", "L" "l256" "L" "l256" "L"},
    {"AProbeThatCatchesItsDatagramKeepsTheLooks", "L" "l256" "P" "PP" "L"},
    {"PromptOnesAmongThemBringTheLooksBackSooner", "L" "l30" "pppp" "P"},
    // A millisecond lost: no look for 16 ms, however prompt the datagrams
    // (160 receives of 99 us and the microsecond before each), then one;
    // after the pause late ones still wait for the probe.
    {"ALookThatLostItsProcessorPausesTheLooks", "PX" "p160" "P" "P"},
    {"AfterAPauseLateOnesWaitForTheProbe", "X" "l256" "L" "llll"},
};

class ReceiveLookTest : public ::testing::TestWithParam<LookScript> {};

}  // namespace

TEST_P(ReceiveLookTest, LooksOnlyWhileLooksCatchDatagrams)
{
    CReceiveLook look;
    Clock::time_point now{};
    std::string const script = GetParam().receives;
    std::size_t receive = 0;
    for (std::size_t i = 0; i < script.size();) {
        char const kind = script[i++];
        char* end = nullptr;
        unsigned long const repeat = std::isdigit(static_cast<unsigned char>(script[i]))
                                         ? std::strtoul(script.c_str() + i, &end, 10)
                                         : 1;
        if (end)
            i = static_cast<std::size_t>(end - script.c_str());
        for (unsigned long n = 0; n < repeat; ++n, ++receive) {
            bool const looks = std::isupper(static_cast<unsigned char>(kind));
            now += microseconds{1};
            EXPECT_EQ(look.begin(now), looks ? CReceiveLook::LOOK : microseconds{0}) << "receive " << receive;
            // Just within a look is prompt; a wait as long as the look is late.
            bool const prompt = kind == 'P' || kind == 'p';
            microseconds const lost = kind == 'X' ? microseconds{1000} : microseconds{0};
            now += kind == 'X' ? lost : prompt ? CReceiveLook::LOOK - microseconds{1} : CReceiveLook::LOOK;
            look.received(now, lost);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReceiveLookTest, ::testing::ValuesIn(SCRIPTS), TestSupport::caseName);

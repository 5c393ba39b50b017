#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "include/io/net_node.h"
#include "include/io/net_receive_look.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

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

namespace ReceiveLookWiringTest {

using namespace std::chrono_literals;

// Sockets of the fake system whose first `scripted` receives each bring a
// datagram at once, of no bytes and from no peer (the node reads nothing of
// it), and record the look they were given; the first one reports that its
// look lost the processor for an hour. The receives after them are the fake
// socket's own.
class CScriptedLooks final : public Platform::SocketSystem {
public:
    static constexpr std::chrono::hours LOST{1};

    CScriptedLooks(Platform::SocketSystem& wrapped, std::size_t scripted) : wrapped(wrapped), scripted(scripted) {}

    std::unique_ptr<Platform::DatagramSocket> openDatagramSocket(int& error) override
    {
        std::unique_ptr<Platform::DatagramSocket> socket = wrapped.openDatagramSocket(error);
        return socket ? std::make_unique<CSocket>(*this, std::move(socket)) : nullptr;
    }
    bool lookupHost(char const* name, std::uint32_t& address) override { return wrapped.lookupHost(name, address); }

    // The looks of the scripted receives, once they were all made.
    std::optional<std::vector<microseconds>> looksGiven()
    {
        std::unique_lock lock(mutex);
        if (!scriptEnded.wait_for(lock, TestSupport::PATIENCE, [&] { return looks.size() == scripted; }))
            return std::nullopt;
        return looks;
    }

private:
    class CSocket final : public Platform::ForwardingSocket {
    public:
        CSocket(CScriptedLooks& system, std::unique_ptr<Platform::DatagramSocket> wrapped)
            : ForwardingSocket(std::move(wrapped)), system(system)
        {
        }
        Platform::ReceiveStatus receiveBatch(Platform::IncomingDatagram* slots, std::size_t count,
                                             std::size_t& received, microseconds look,
                                             Clock::duration& lookLost) override
        {
            if (system.script(look, lookLost)) {
                slots[0].length = 0;
                slots[0].truncated = false;
                slots[0].source = {Platform::LOOPBACK_ADDRESS, 1};
                received = 1;
                return Platform::ReceiveStatus::Datagram;
            }
            return wrapped->receiveBatch(slots, count, received, look, lookLost);
        }

    private:
        CScriptedLooks& system;
    };

    // Records a scripted receive's look and sets what it lost; false once
    // the script has ended.
    bool script(microseconds look, Clock::duration& lookLost)
    {
        std::lock_guard lock(mutex);
        if (looks.size() == scripted)
            return false;
        lookLost = looks.empty() ? Clock::duration{LOST} : Clock::duration{};
        looks.push_back(look);
        if (looks.size() == scripted)
            scriptEnded.notify_all();
        return true;
    }

    Platform::SocketSystem& wrapped;
    std::size_t const scripted;
    std::mutex mutex;
    std::condition_variable scriptEnded;
    std::vector<microseconds> looks;
};

// A new node looks at its socket; once a look has lost its processor for an
// hour, the node gives no look for sixteen hours, however its datagrams
// come: not even the probe after PROBE_RUN receives without a look.
TEST(AReceiveLookThatLostItsProcessor, PausesTheNodesLooks)
{
    Platform::FakeSocketSystem network;
    CScriptedLooks sockets(network, CReceiveLook::PROBE_RUN + 2);
    auto const node = std::make_unique<Net::CNetNode>(sockets);
    node->port = 0;
    ASSERT_TRUE(node->bindService());
    std::optional<std::vector<microseconds>> const looks = sockets.looksGiven();
    node->disconnect();
    ASSERT_TRUE(looks.has_value());
    EXPECT_EQ(CReceiveLook::LOOK, looks->front());
    for (std::size_t receive = 1; receive < looks->size(); ++receive)
        EXPECT_EQ(0us, (*looks)[receive]) << "receive " << receive;
}

}  // namespace ReceiveLookWiringTest

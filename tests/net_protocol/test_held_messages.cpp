// What a node holds for the messages its lists keep is charged: a message
// at least what its task and its records take, a list the slots of its
// ring beyond the least one and its runs of gaps. So messages of which only
// a last fragment of a byte arrives, on many ports of one host with many ids
// each, or a few ids far apart, make the node hold no more than twice what
// they are charged and a few KiB, and the charge stays within the cap, one
// message past it and the connections' reserves: in every mode, at a server
// (a share of the cap for the host) and at a client (the cap itself, which
// a hostile server fills).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "include/io/net_connection.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

namespace HeldMessagesTest {

using namespace Net;
using NetTest::TDatagram;

// A message whose last fragment is a single byte.
constexpr unsigned int SIZE = FRAGMENT_SIZE + 1;
constexpr std::size_t CAP = std::size_t{64} << 10;
constexpr unsigned int SERVER_PORTS = 8;
constexpr unsigned int IDS = 2048;
// The ids a list spans at the most (TNetLimits::incomingTasks).
constexpr unsigned int SPAN = TNetLimits{}.incomingTasks;
// What a connection's lists hold uncharged: the least ring of each.
constexpr std::size_t LEAST_RINGS = 4 * CNetTaskList::LEAST_SLOTS * CNetTaskList::SLOT_UPKEEP;

// The last fragment of message `id`.
TDatagram lastFragment(unsigned char mode, unsigned short id)
{
    TDatagram d{CNetName(), std::vector<unsigned char>(HEADER_SIZE + 1, 0x4C)};
    TNetPackageHead{static_cast<unsigned char>(KIND_DATA | mode), SIZE, 1, id}.write(d.bytes.data());
    return d;
}

struct THeldCase {
    char const* name;
    unsigned char mode;
    // Between the ids a port sends: 1, or far apart, so that the gaps span
    // the slots of the ring.
    unsigned short idStep;
    bool server;
};

THeldCase const SERVER_CASES[] = {
    {"unreliable_many_ids_at_a_server", MODE_UNRELIABLE, 1, true},
    {"reliable_many_ids_at_a_server", MODE_RELIABLE, 1, true},
    {"unreliable_ordered_many_ids_at_a_server", MODE_ORDERED, 1, true},
    {"reliable_ordered_many_ids_at_a_server", MODE_RELIABLE_ORDERED, 1, true},
    {"unreliable_ids_far_apart_at_a_server", MODE_UNRELIABLE, 1024, true},
    {"reliable_ids_far_apart_at_a_server", MODE_RELIABLE, 1024, true},
    {"unreliable_ordered_ids_far_apart_at_a_server", MODE_ORDERED, 1024, true},
    {"reliable_ordered_ids_far_apart_at_a_server", MODE_RELIABLE_ORDERED, 1024, true},
};

THeldCase const CLIENT_CASES[] = {
    {"unreliable_many_ids_at_a_client", MODE_UNRELIABLE, 1, false},
    {"reliable_many_ids_at_a_client", MODE_RELIABLE, 1, false},
    {"unreliable_ordered_many_ids_at_a_client", MODE_ORDERED, 1, false},
    {"reliable_ordered_many_ids_at_a_client", MODE_RELIABLE_ORDERED, 1, false},
    {"unreliable_ids_far_apart_at_a_client", MODE_UNRELIABLE, 1024, false},
    {"reliable_ids_far_apart_at_a_client", MODE_RELIABLE, 1024, false},
    {"unreliable_ordered_ids_far_apart_at_a_client", MODE_ORDERED, 1024, false},
    {"reliable_ordered_ids_far_apart_at_a_client", MODE_RELIABLE_ORDERED, 1024, false},
};

class HeldMessages : public testing::TestWithParam<THeldCase> {
protected:
    HeldMessages()
    {
        node.limitMemory(CAP);
        node.openChannel(72, NetTest::recordMessage<72>);
        THeldCase const& c = GetParam();
        // A server gives the connections of one host a share of its cap.
        std::shared_ptr<CNetMemoryCap> const cap = c.server ? CNetMemoryCap::share(node.memoryCap) : node.memoryCap;
        for (unsigned int port = 0; port < (c.server ? SERVER_PORTS : 1); ++port)
            peers.push_back(std::make_unique<CNetConnection>(
                CNetName(0x0A000001, static_cast<unsigned short>(5000 + port)), &node, cap));
    }

    // Every port sends the last fragment of each of its ids, each id `step`
    // after the one before, as many as its lists may span.
    void send()
    {
        THeldCase const& c = GetParam();
        for (std::unique_ptr<CNetConnection> const& peer : peers)
            for (unsigned int i = 0; i < IDS && i * c.idStep < SPAN; ++i) {
                NetTest::deliverTo(*peer, lastFragment(c.mode, static_cast<unsigned short>(i * c.idStep)));
                // What the fake keeps of the acknowledgements is the test's.
                node.take();
            }
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    std::vector<std::unique_ptr<CNetConnection>> peers;
};

TEST_P(HeldMessages, StayWithinTwiceTheirChargeAndTheChargeWithinTheCap)
{
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] { send(); });
    std::size_t const charged = node.memoryCap->inUse();
    // The cap, the one message past it and the reserves.
    EXPECT_LE(charged, CAP + messageCharge(SIZE, 1) + peers.size() * CONNECTION_RESERVE);
    // The cap was reached: the rest was refused.
    EXPECT_LT(0u, node.memoryCap->refusals());
    if (!usage)
        GTEST_SKIP() << "this build cannot watch its allocations";
    // A few KiB: the least rings of the connections' lists and a little.
    EXPECT_LE(usage->held, static_cast<std::ptrdiff_t>(2 * charged + peers.size() * LEAST_RINGS + 2048));
    peers.clear();
    EXPECT_EQ(0u, node.memoryCap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Server, HeldMessages, testing::ValuesIn(SERVER_CASES), TestSupport::caseName);
INSTANTIATE_TEST_SUITE_P(Client, HeldMessages, testing::ValuesIn(CLIENT_CASES), TestSupport::caseName);

// The charge is not under what the node holds: many messages of which a
// byte arrived, next to each other or far apart, in a list of each mode at
// one connection with room for all of them, hold at most what they were
// charged beside the least rings.
class ChargedAtLeastTheirCost : public HeldMessages {};

TEST_P(ChargedAtLeastTheirCost, InEveryMode)
{
    node.memoryCap->setLimit(DEFAULT_NODE_MEMORY);
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] { send(); });
    if (!usage)
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::size_t const charged = node.memoryCap->inUse();
    ASSERT_EQ(0u, node.memoryCap->refusals());
    EXPECT_LE(usage->held, static_cast<std::ptrdiff_t>(charged + LEAST_RINGS));
}

INSTANTIATE_TEST_SUITE_P(Client, ChargedAtLeastTheirCost, testing::ValuesIn(CLIENT_CASES), TestSupport::caseName);

}  // namespace HeldMessagesTest

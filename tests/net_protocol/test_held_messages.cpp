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

// Where no meter watches: glibc's own allocator, unless gcc's sanitizers
// replace it (clang's sanitized builds have the meter).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define GD_GLIBC_ALLOCATOR 1
#include <malloc.h>
#endif

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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

// What `run` left held: as the allocation meter counts it, where the build
// watches its allocations, or as glibc's allocator holds it, where that is
// the allocator (a build without a sanitizer).
std::optional<std::ptrdiff_t> heldAfter(std::function<void()> const& run)
{
    if (AllocationMeter::available())
        return AllocationMeter::measure(run)->held;
#ifdef GD_GLIBC_ALLOCATOR
    std::size_t const before = mallinfo2().uordblks;
    run();
    return static_cast<std::ptrdiff_t>(mallinfo2().uordblks) - static_cast<std::ptrdiff_t>(before);
#else
    run();
    return std::nullopt;
#endif
}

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
};

THeldCase const HELD_CASES[] = {
    {"unreliable_many_ids", MODE_UNRELIABLE, 1},
    {"reliable_many_ids", MODE_RELIABLE, 1},
    {"unreliable_ordered_many_ids", MODE_ORDERED, 1},
    {"reliable_ordered_many_ids", MODE_RELIABLE_ORDERED, 1},
    {"unreliable_ids_far_apart", MODE_UNRELIABLE, 1024},
    {"reliable_ids_far_apart", MODE_RELIABLE, 1024},
    {"unreliable_ordered_ids_far_apart", MODE_ORDERED, 1024},
    {"reliable_ordered_ids_far_apart", MODE_RELIABLE_ORDERED, 1024},
};

// A case at a server (true) or at a client.
using THeldParam = std::tuple<THeldCase, bool>;

std::string heldName(testing::TestParamInfo<THeldParam> const& info)
{
    return TestSupport::testName(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "_at_a_server" : "_at_a_client");
}

class HeldMessages : public testing::TestWithParam<THeldParam> {
protected:
    HeldMessages()
    {
        node.limitMemory(CAP);
        node.openChannel(72, NetTest::recordMessage<72>);
        bool const server = std::get<1>(GetParam());
        // A server gives the connections of one host a share of its cap.
        std::shared_ptr<CNetMemoryCap> const cap = server ? CNetMemoryCap::share(node.memoryCap) : node.memoryCap;
        for (unsigned int port = 0; port < (server ? SERVER_PORTS : 1); ++port)
            peers.push_back(std::make_unique<CNetConnection>(
                CNetName(0x0A000001, static_cast<unsigned short>(5000 + port)), &node, cap));
    }

    // Every port sends the last fragment of each of its ids, each id `step`
    // after the one before, as many as its lists may span.
    void send()
    {
        THeldCase const& c = std::get<0>(GetParam());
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
    std::optional<std::ptrdiff_t> const held = heldAfter([&] { send(); });
    std::size_t const charged = node.memoryCap->inUse();
    // The cap, the one message past it and the reserves.
    EXPECT_LE(charged, CAP + messageCharge(SIZE, 1) + peers.size() * CONNECTION_RESERVE);
    // The cap was reached: the rest was refused.
    EXPECT_LT(0u, node.memoryCap->refusals());
    if (!held)
        GTEST_SKIP() << "this build cannot watch its allocations";
    // A few KiB: the least rings of the connections' lists and a little.
    EXPECT_LE(*held, static_cast<std::ptrdiff_t>(2 * charged + peers.size() * LEAST_RINGS + 2048));
    peers.clear();
    EXPECT_EQ(0u, node.memoryCap->inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, HeldMessages, testing::Combine(testing::ValuesIn(HELD_CASES), testing::Bool()),
                         heldName);

// The charge is not under what the node holds: many messages of which a
// byte arrived, next to each other or far apart, in a list of each mode at
// one connection with room for all of them, hold at most what they were
// charged beside the least rings.
class ChargedAtLeastTheirCost : public HeldMessages {};

TEST_P(ChargedAtLeastTheirCost, InEveryMode)
{
    node.memoryCap->setLimit(DEFAULT_NODE_MEMORY);
    std::optional<std::ptrdiff_t> const held = heldAfter([&] { send(); });
    if (!held)
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::size_t const charged = node.memoryCap->inUse();
    ASSERT_EQ(0u, node.memoryCap->refusals());
    EXPECT_LE(*held, static_cast<std::ptrdiff_t>(charged + LEAST_RINGS));
}

INSTANTIATE_TEST_SUITE_P(Table, ChargedAtLeastTheirCost,
                         testing::Combine(testing::ValuesIn(HELD_CASES), testing::Values(false)), heldName);

}  // namespace HeldMessagesTest

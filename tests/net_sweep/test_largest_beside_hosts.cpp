// An honest client on an address of its own gets a message of the largest
// size through, and keeps its connection, beside 2, 4 and 8 hosts
// (127.0.0.3 up, one port each) that hold the place past the cap: each fills
// its share with first fragments of messages of the largest size, then
// sends all but the last LEFT_OUT fragments of its reliable ordered head,
// the first of which to find the place free takes it; each speaks every
// 10 s. Then, as a row says, the hosts hold, their holder sends one new
// fragment of its head every 9.8 s, or they take the place in turn: their
// waiting heads ask again on every tick, and a host whose connection ended
// asks again from a new port. The place goes to the heads in the order they
// first asked, each taking it as late as its turn lets it and holding it
// as long as its pace lets it (see CPastCapPlace), so the honest message
// arrives within its line time and a turn of WAITER_SPAN + PAST_CAP_STALL
// for each head before it: the holder's, and in turn every host's, whose
// heads asked before the honest one (hosts that hold or drip ask no more,
// and lose their turns). Only holders behind their pace are ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/hostile_sweep.h"
#include "tests/support/test_names.h"
#include "tests/support/units.h"

namespace LargestBesideHostsTest {

using namespace Net;
using namespace TestUnits;
using HostileSweep::CSweptServer;
using HostileSweep::HONEST;

constexpr unsigned short CHANNEL = 72;
constexpr unsigned long long TICK = 200 * MS;
constexpr unsigned long long KEEP_ALIVE = 10 * SECOND;
constexpr unsigned long long DRIP = 9800 * MS;
constexpr unsigned int LEFT_OUT = 50;
constexpr std::uint16_t HOSTILE_PORT = 7100;
// What a first fragment of a message of the largest size holds, with its flags.
constexpr std::size_t FIRST = FRAGMENT_SIZE + fragmentCount(MAX_MESSAGE);
// What the honest message takes once it has the place: its sender's window
// grows with the rate the server acknowledges, a few round trips.
constexpr unsigned long long LINE_TIME = 10 * SECOND;

std::atomic<unsigned int> largestDelivered{0};

void countLargest(CNetConnection* connection, unsigned char, void const*, unsigned int size)
{
    if (size == MAX_MESSAGE && connection->getAddress() == HONEST)
        largestDelivered.fetch_add(1);
}

enum eBehaviour { HOLD, DRIP_A_FRAGMENT, IN_TURN };

class CHosts {
public:
    CHosts(unsigned int count, eBehaviour behaviour) : behaviour(behaviour)
    {
        server.openChannel(CHANNEL, countLargest);
        server.onDropped = [this](CNetConnection* client, unsigned int reason) {
            dropped.emplace_back(client->getAddress(), reason);
        };
        for (unsigned int host = 0; host < count; ++host)
            ports.emplace_back(Platform::LOOPBACK_ADDRESS + 2 + host, HOSTILE_PORT);
        for (CNetName const& port : ports)
            fill(port);
        for (CNetName const& port : ports)
            for (unsigned short index = 0; index + LEFT_OUT < fragmentCount(MAX_MESSAGE); ++index)
                fragment(port, MODE_RELIABLE_ORDERED, 0, index);
        server.resolve();
        lastDrip = started = server.clock;
    }

    void tick()
    {
        server.clock += TICK;
        bool const speak = (server.clock - started) % KEEP_ALIVE == 0;
        bool const drip = server.clock - lastDrip >= DRIP;
        for (CNetName const& port : ports) {
            if (speak)
                control(port, NET_SYNC_REQUEST);
            act(port, drip);
        }
        if (drip)
            lastDrip = server.clock;
        server.checkTimeouts();
        server.resolve();
        if (behaviour == IN_TURN)
            askAgainFromNewPorts();
    }

    // The head of the host's reliable ordered list, or null.
    CNetTask const* headOf(CNetName const& port)
    {
        CNetConnection* const client = server.findClient(port);
        CNetTaskList* const list = client ? &client->incomingList(MODE_RELIABLE_ORDERED) : nullptr;
        return list && list->elements() ? list->at(0) : nullptr;
    }

    Platform::FakeSocketSystem unused;
    CSweptServer server{unused};
    std::vector<CNetName> ports;
    std::vector<std::pair<CNetName, unsigned int>> dropped;

private:
    // Connects and fills the host's share with first fragments: more of
    // them than any share holds, a share being half the cap at the most.
    void fill(CNetName const& port)
    {
        control(port, NET_CL_REQUEST_CONNECT);
        for (unsigned short id = 0; id <= DEFAULT_NODE_MEMORY / 2 / FIRST; ++id)
            fragment(port, MODE_RELIABLE, id, 0);
    }
    // The next fragment of the host's head: the holder's on a drip, a
    // waiting head's on every tick when the hosts take the place in turn.
    void act(CNetName const& port, bool drip)
    {
        CNetTask const* const head = headOf(port);
        bool const holds = head && head->holdsPastCap();
        if ((behaviour == DRIP_A_FRAGMENT && holds && drip) || (behaviour == IN_TURN && !holds))
            fragment(port, MODE_RELIABLE_ORDERED, 0, head ? head->getDoneCount() : 0);
    }
    void askAgainFromNewPorts()
    {
        for (CNetName& port : ports)
            if (!server.findClient(port)) {
                port.setPort(static_cast<unsigned short>(port.port() + 1));
                fill(port);
            }
    }
    void control(CNetName const& from, unsigned short code)
    {
        unsigned char bytes[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, code}.write(bytes);
        server.receive(from, bytes, sizeof bytes);
    }
    void fragment(CNetName const& from, unsigned char mode, unsigned short id, unsigned short index)
    {
        NetTest::TDatagram const datagram = NetTest::messageFragment(mode, MAX_MESSAGE, index, CHANNEL, id, 0x66);
        server.receive(from, datagram.bytes.data(), datagram.bytes.size());
    }

    eBehaviour const behaviour;
    unsigned long long started = 0;
    unsigned long long lastDrip = 0;
};

// The honest client, a connection on a host of its own, whose sender gives
// a head up only when the server neither acknowledges it nor says it waits
// for room.
class CHonestClient {
public:
    explicit CHonestClient(CSweptServer& server) : server(server), host(server.clock) {}

    void connect()
    {
        client.sendControl(NET_CL_REQUEST_CONNECT);
        server.exchangeWithHonest(host, client);
    }
    void write(std::vector<unsigned char> const& bytes)
    {
        ASSERT_TRUE(client.write(CHANNEL, MODE_RELIABLE, bytes.data(), static_cast<unsigned int>(bytes.size())));
        server.exchangeWithHonest(host, client);
    }
    void tick()
    {
        client.checkTimeouts(server.clock);
        server.exchangeWithHonest(host, client);
    }
    // Whether it gave its connection up.
    bool gaveUp() const { return !host.disconnects.empty(); }

private:
    CSweptServer& server;
    NetTest::CFakeNetHost host;
    CNetConnection client{CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host};
};

struct TBesideCase {
    char const* name;
    unsigned int hosts;
    eBehaviour behaviour;
};

TBesideCase const CASES[] = {
    {"beside_2_hosts_that_hold", 2, HOLD},
    {"beside_4_hosts_that_hold", 4, HOLD},
    {"beside_8_hosts_that_hold", 8, HOLD},
    {"beside_2_hosts_whose_holder_drips", 2, DRIP_A_FRAGMENT},
    {"beside_4_hosts_whose_holder_drips", 4, DRIP_A_FRAGMENT},
    {"beside_8_hosts_whose_holder_drips", 8, DRIP_A_FRAGMENT},
    {"beside_2_hosts_in_turn", 2, IN_TURN},
    {"beside_4_hosts_in_turn", 4, IN_TURN},
    {"beside_8_hosts_in_turn", 8, IN_TURN},
};

// The turns the honest head waits for (see above), and its line time.
unsigned long long bound(TBesideCase const& c)
{
    unsigned int const turns = c.behaviour == IN_TURN ? c.hosts : 1;
    return turns * (WAITER_SPAN + PAST_CAP_STALL) + LINE_TIME;
}

class AnHonestClient : public testing::TestWithParam<TBesideCase> {};

TEST_P(AnHonestClient, GetsAMessageOfTheLargestSizeThroughBesideHostsThatHoldThePlacePastTheCap)
{
    TBesideCase const& c = GetParam();
    largestDelivered.store(0);
    CHosts hosts(c.hosts, c.behaviour);
    CSweptServer& server = hosts.server;
    // Every share full, and the first host holding the place past the cap
    // with all but LEFT_OUT fragments of its head, more than its share.
    ASSERT_GT(server.refusedFragments(), 0u);
    ASSERT_TRUE(hosts.headOf(hosts.ports.front()) && hosts.headOf(hosts.ports.front())->holdsPastCap());

    CHonestClient honest(server);
    honest.connect();
    ASSERT_NE(nullptr, server.findClient(HONEST));
    honest.write(std::vector<unsigned char>(MAX_MESSAGE, 0x4C));
    unsigned long long const start = server.clock;
    while (!largestDelivered.load() && !honest.gaveUp() && server.clock - start <= bound(c)) {
        hosts.tick();
        honest.tick();
    }
    EXPECT_EQ(1u, largestDelivered.load());
    EXPECT_LE(server.clock - start, bound(c));
    EXPECT_FALSE(honest.gaveUp());
    EXPECT_NE(nullptr, server.findClient(HONEST));
    // Holders behind their pace were ended as unresponsive ones are; of
    // hosts that hold or drip, only the first holder, whose place the
    // honest head took, and the others keep their connections.
    ASSERT_FALSE(hosts.dropped.empty());
    for (auto const& [address, reason] : hosts.dropped) {
        EXPECT_NE(HONEST, address);
        EXPECT_EQ(NET_TIMEOUT, reason);
    }
    if (c.behaviour == IN_TURN)
        return;
    ASSERT_EQ(1u, hosts.dropped.size());
    EXPECT_EQ(hosts.ports.front(), hosts.dropped[0].first);
    for (std::size_t i = 1; i < hosts.ports.size(); ++i)
        EXPECT_NE(nullptr, server.findClient(hosts.ports[i]));
}

INSTANTIATE_TEST_SUITE_P(Table, AnHonestClient, testing::ValuesIn(CASES), TestSupport::caseName);

}  // namespace LargestBesideHostsTest

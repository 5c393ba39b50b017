// An honest client on an address of its own gets a message of the largest
// size through beside two and beside three hosts that hold all they may:
// each fills its share with first fragments of messages of the largest
// size, and the last one's reliable ordered head, every fragment but the
// last of such a message, takes the place past the cap and grows there; the
// hosts speak every 10 s and never finish. The honest head asks for the
// place, the holder's connection ends once its message has had no new
// fragment for PAST_CAP_STALL, and the honest message goes past the cap and
// arrives; the honest client and the other hosts keep their connections.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/hostile_sweep.h"

namespace LargestBesideHostsTest {

using namespace Net;
using HostileSweep::CSweptServer;
using HostileSweep::HONEST;

constexpr unsigned short CHANNEL = 72;
constexpr unsigned long long TICK = 200000;
constexpr unsigned long long KEEP_ALIVE = 10000000;
// Far beyond the honest sender's patience.
constexpr unsigned long long MOST_TIME = 60000000;
// What a first fragment of a message of the largest size holds, with its flags.
constexpr std::size_t FIRST = FRAGMENT_SIZE + fragmentCount(MAX_MESSAGE);

std::atomic<unsigned int> largestDelivered{0};

void countLargest(CNetConnection* connection, unsigned char, void const*, unsigned int size)
{
    if (size == MAX_MESSAGE && connection->getAddress() == HONEST)
        largestDelivered.fetch_add(1);
}

class CHosts {
public:
    explicit CHosts(unsigned int count)
    {
        server.openChannel(CHANNEL, countLargest);
        server.onDropped = [this](CNetConnection* client, unsigned int reason) {
            dropped.emplace_back(client->getAddress(), reason);
        };
        for (unsigned int host = 0; host < count; ++host)
            ports.push_back(HostileSweep::hostile(static_cast<unsigned char>(host * HostileSweep::HOSTILE_PORTS)));
        for (CNetName const& port : ports) {
            control(port, NET_CL_REQUEST_CONNECT);
            // More first fragments than any share holds: a share is half
            // the cap at the most.
            for (unsigned short id = 0; id <= DEFAULT_NODE_MEMORY / 2 / FIRST; ++id)
                fragment(port, MODE_RELIABLE, id, 0);
        }
        for (unsigned short index = 0; index + 1u < fragmentCount(MAX_MESSAGE); ++index)
            fragment(ports.back(), MODE_RELIABLE_ORDERED, 0, index);
        server.resolve();
    }

    // Each host speaks every KEEP_ALIVE.
    void tick()
    {
        server.clock += TICK;
        if (server.clock % KEEP_ALIVE == 0)
            for (CNetName const& port : ports)
                control(port, NET_SYNC_REQUEST);
        server.checkTimeouts();
    }

    Platform::FakeSocketSystem unused;
    CSweptServer server{unused};
    std::vector<CNetName> ports;
    std::vector<std::pair<CNetName, unsigned int>> dropped;

private:
    void control(CNetName const& from, unsigned short code)
    {
        unsigned char bytes[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, code}.write(bytes);
        server.receive(from, bytes, sizeof bytes);
    }
    void fragment(CNetName const& from, unsigned char mode, unsigned short id, unsigned short index)
    {
        std::vector<unsigned char> bytes(HEADER_SIZE + fragmentLength(MAX_MESSAGE, index), 0x66);
        bool const first = index == 0;
        TNetPackageHead{static_cast<unsigned char>(KIND_DATA | mode | (first ? KIND_FIRST : 0)), MAX_MESSAGE,
                        first ? CHANNEL : index, id}
            .write(bytes.data());
        server.receive(from, bytes.data(), bytes.size());
    }
};

class AnHonestClient : public testing::TestWithParam<unsigned int> {};

TEST_P(AnHonestClient, GetsAMessageOfTheLargestSizeThroughBesideHostsThatHoldAllTheyMay)
{
    largestDelivered.store(0);
    CHosts hosts(GetParam());
    CSweptServer& server = hosts.server;
    // Every share full, and the last host holding the place past the cap
    // with all but the last fragment, more than its share.
    ASSERT_GT(server.refusedFragments(), 0u);
    ASSERT_GT(server.hostMemoryInUse(hosts.ports.back()), (fragmentCount(MAX_MESSAGE) - 1u) * FRAGMENT_SIZE);

    NetTest::CFakeNetHost host(server.clock);
    CNetConnection client(CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host);
    client.sendControl(NET_CL_REQUEST_CONNECT);
    server.exchangeWithHonest(host, client);
    ASSERT_NE(nullptr, server.findClient(HONEST));
    std::vector<unsigned char> const largest(MAX_MESSAGE, 0x4C);
    ASSERT_TRUE(client.write(CHANNEL, MODE_RELIABLE, largest.data(), MAX_MESSAGE));
    for (unsigned long long const start = server.clock;
         !largestDelivered.load() && host.disconnects.empty() && server.clock - start < MOST_TIME;) {
        hosts.tick();
        client.checkTimeouts(server.clock);
        server.exchangeWithHonest(host, client);
        server.resolve();
    }
    EXPECT_EQ(1u, largestDelivered.load());
    EXPECT_TRUE(host.disconnects.empty());
    EXPECT_NE(nullptr, server.findClient(HONEST));
    // The holder's connection ended as an unresponsive one's; the other
    // hosts keep theirs.
    ASSERT_EQ(1u, hosts.dropped.size());
    EXPECT_EQ(hosts.ports.back(), hosts.dropped[0].first);
    EXPECT_EQ(NET_TIMEOUT, hosts.dropped[0].second);
    for (std::size_t i = 0; i + 1 < hosts.ports.size(); ++i)
        EXPECT_NE(nullptr, server.findClient(hosts.ports[i]));
}

INSTANTIATE_TEST_SUITE_P(Table, AnHonestClient, testing::Values(2u, 3u),
                         [](testing::TestParamInfo<unsigned int> const& info) {
                             return "beside_" + std::to_string(info.param) + "_hosts";
                         });

}  // namespace LargestBesideHostsTest

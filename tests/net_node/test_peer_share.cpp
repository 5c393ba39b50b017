// What one host holds never takes the room that another host's messages
// need. A peer connects from two ports of one host, and on each sends four
// reliable messages of the largest size and one reliable ordered one, a
// fragment of each at a time, until it holds its share of the server's cap;
// then it sends one more fragment of each every 400 ms. The host goes on
// holding no more than its share and the one message past the cap, which
// goes on being taken. An honest client on another address still gets its
// messages through, in either reliable mode, at their first sending.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/still_clock.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/hostile_sweep.h"
#include "tests/support/wait_until.h"

namespace PeerShareTest {

using namespace Net;
using TestSupport::waitUntil;

constexpr std::uint16_t SERVER_PORT = 7000;
constexpr std::uint16_t HONEST_BASE = 7200;
// Another host on the same machine.
constexpr std::uint32_t HONEST_ADDRESS = Platform::LOOPBACK_ADDRESS + 1;
constexpr unsigned short SHARED_CHANNEL = 72;
constexpr unsigned int HONEST_SIZE = 1000;
constexpr unsigned long long TRICKLE = 400000;
constexpr unsigned int TRICKLES = 25;
// The server's cap in the greedy host's test: small, so that a few hundred
// fragments fill the host's share.
constexpr std::size_t GREEDY_TEST_CAP = std::size_t{4} << 20;
Platform::SocketAddress const GREEDY_PORTS[] = {{Platform::LOOPBACK_ADDRESS, 7100},
                                                {Platform::LOOPBACK_ADDRESS, 7101}};
// Per port: four reliable unordered messages, then one reliable ordered one.
struct TGreedyMessage {
    unsigned char mode;
    unsigned short id;
};
TGreedyMessage const GREEDY_MESSAGES[] = {{MODE_RELIABLE, 0},
                                          {MODE_RELIABLE, 1},
                                          {MODE_RELIABLE, 2},
                                          {MODE_RELIABLE, 3},
                                          {MODE_RELIABLE_ORDERED, 0}};

std::atomic<unsigned int> honestDelivered[4];

void countHonest(CNetConnection*, unsigned char mode, void const*, unsigned int size)
{
    if (size == HONEST_SIZE)
        honestDelivered[mode & MODE_MASK].fetch_add(1);
}

std::atomic<unsigned int> largestDelivered[4];

void countLargest(CNetConnection*, unsigned char mode, void const*, unsigned int size)
{
    if (size == MAX_MESSAGE)
        largestDelivered[mode & MODE_MASK].fetch_add(1);
}

// Fragment `index` of a greedy message, with its full share of bytes.
void sendGreedy(Platform::FakeSocketSystem& network, Platform::SocketAddress const& from,
                TGreedyMessage const& message, unsigned short index)
{
    std::vector<unsigned char> bytes(HEADER_SIZE + FRAGMENT_SIZE, 0x5A);
    bool const first = index == 0;
    TNetPackageHead{static_cast<unsigned char>(KIND_DATA | message.mode | (first ? KIND_FIRST : 0)), MAX_MESSAGE,
                    first ? SHARED_CHANNEL : index, message.id}
        .write(bytes.data());
    network.inject(from, SERVER_PORT, bytes.data(), bytes.size());
}

// Acknowledgements that the server sent to `ports`.
template <class Ports>
unsigned int acknowledgedTo(Platform::FakeSocketSystem const& network, Ports const& ports)
{
    unsigned int count = 0;
    for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent())
        for (Platform::SocketAddress const& port : ports)
            count += datagram.to == port && datagram.bytes.size() == HEADER_SIZE && (datagram.bytes[0] & KIND_RELIABLE);
    return count;
}

TEST(PeerShare, AnHonestHostsMessagesArriveWhileAGreedyHostHoldsItsShare)
{
    for (std::atomic<unsigned int>& count : honestDelivered)
        count.store(0);
    Platform::FakeSocketSystem network;
    auto server = std::make_unique<NodeTest::CStillClock<CNetServer>>(network);
    server->port = SERVER_PORT;
    server->openChannel(SHARED_CHANNEL, countHonest);
    server->setMemoryLimit(GREEDY_TEST_CAP);
    ASSERT_TRUE(server->startService());

    unsigned char request[HEADER_SIZE];
    TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}.write(request);
    for (Platform::SocketAddress const& port : GREEDY_PORTS)
        network.inject(port, SERVER_PORT, request, sizeof request);
    ASSERT_TRUE(waitUntil([&] { return server->clients() == 2; }));
    // `rounds` fragments of each message from each port, the next ones of
    // each: how many were stored, once the server is done with them all
    // (each is stored and acknowledged, or refused).
    unsigned short next = 0;
    auto const sendRounds = [&](unsigned int rounds) {
        unsigned int const acknowledged = acknowledgedTo(network, GREEDY_PORTS);
        unsigned long long const refused = server->refusedFragments();
        for (unsigned int round = 0; round < rounds; ++round, ++next)
            for (Platform::SocketAddress const& port : GREEDY_PORTS)
                for (TGreedyMessage const& message : GREEDY_MESSAGES)
                    sendGreedy(network, port, message, next);
        std::size_t const sent = rounds * std::size(GREEDY_PORTS) * std::size(GREEDY_MESSAGES);
        EXPECT_TRUE(waitUntil([&] {
            return acknowledgedTo(network, GREEDY_PORTS) - acknowledged + (server->refusedFragments() - refused) ==
                   sent;
        }));
        return acknowledgedTo(network, GREEDY_PORTS) - acknowledged;
    };
    // More than the share holds of the eight messages within it (the
    // ninth, an ordered head, is the one past the cap).
    constexpr unsigned int FILL = GREEDY_TEST_CAP / 2 / (8 * FRAGMENT_SIZE) + 1;
    sendRounds(FILL);
    ASSERT_GT(server->refusedFragments(), 0u);
    CNetName const greedyHost(GREEDY_PORTS[0].address, GREEDY_PORTS[0].port);
    // What the host may hold: half the cap and the one message past it. A
    // fragment was refused for room: what it holds leaves less than the
    // largest fragment's charge (with its message's flags) of its half.
    std::size_t const bound = GREEDY_TEST_CAP / 2 + MAX_MESSAGE;
    ASSERT_EQ(server->memoryInUse(), server->hostMemoryInUse(greedyHost));
    ASSERT_LE(server->hostMemoryInUse(greedyHost), bound);
    ASSERT_GT(server->hostMemoryInUse(greedyHost),
              GREEDY_TEST_CAP / 2 - (FRAGMENT_SIZE + fragmentCount(MAX_MESSAGE)));

    auto client = std::make_unique<NodeTest::CStillClock<CNetClient>>(network, HONEST_ADDRESS);
    client->port = HONEST_BASE;
    std::atomic<bool> established{false};
    client->onEstablished = [&](CNetConnection*) { established.store(true); };
    ASSERT_TRUE(client->connectTo(CNetName(Platform::LOOPBACK_ADDRESS, SERVER_PORT)));
    ASSERT_TRUE(waitUntil([&] {
        client->resolve();
        return established.load();
    }));
    std::vector<unsigned char> const honest(HONEST_SIZE, 0x11);
    ASSERT_TRUE(client->write(SHARED_CHANNEL, MODE_RELIABLE, honest.data(), HONEST_SIZE));
    ASSERT_TRUE(client->write(SHARED_CHANNEL, MODE_RELIABLE_ORDERED, honest.data(), HONEST_SIZE));
    // An acknowledgement tells of a fragment taken, not of its message
    // queued, and the greedy host's last refusals may still be on their way:
    // the test waits for the deliveries themselves. The clocks stand still,
    // so what arrives came at its first sending.
    EXPECT_TRUE(waitUntil([&] {
        server->resolve();
        return honestDelivered[MODE_RELIABLE].load() >= 1 && honestDelivered[MODE_RELIABLE_ORDERED].load() >= 1;
    }));
    EXPECT_EQ(honestDelivered[MODE_RELIABLE].load(), 1u);
    EXPECT_EQ(honestDelivered[MODE_RELIABLE_ORDERED].load(), 1u);

    // The greedy peer trickles on for 10 s; the clocks move only with it.
    for (unsigned int trickle = 1; trickle <= TRICKLES; ++trickle) {
        server->clock += TRICKLE;
        client->clock += TRICKLE;
        // The message past the cap is still taken.
        EXPECT_GE(sendRounds(1), 1u);
        server->resolve();
    }
    EXPECT_EQ(honestDelivered[MODE_RELIABLE].load(), 1u);
    EXPECT_EQ(honestDelivered[MODE_RELIABLE_ORDERED].load(), 1u);
    EXPECT_EQ(server->memoryInUse(), server->hostMemoryInUse(greedyHost));
    EXPECT_LE(server->hostMemoryInUse(greedyHost), bound);
    client.reset();
    server.reset();
}

// Alone, a host's share is half the cap: room for two messages of the
// largest size at once, and a third as the head of an ordered list, all
// taken at their first sending.
TEST(PeerShare, ALoneClientKeepsItsMessagesOfTheLargestSize)
{
    for (std::atomic<unsigned int>& count : largestDelivered)
        count.store(0);
    Platform::FakeSocketSystem unused;
    HostileSweep::CSweptServer server(unused);
    server.openChannel(SHARED_CHANNEL, countLargest);
    NetTest::CFakeNetHost host(server.clock);
    CNetConnection client(CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host);
    // Until nothing moves: the client's window lets its fragments go as the
    // acknowledgements come back.
    auto const carry = [&] {
        for (std::vector<NetTest::TDatagram> sent = host.take(); !sent.empty(); sent = host.take()) {
            for (NetTest::TDatagram const& datagram : sent)
                server.receive(HostileSweep::HONEST, datagram.bytes.data(), datagram.bytes.size());
            for (NetTest::TDatagram const& datagram : std::exchange(server.toHonest, {}))
                NetTest::deliverTo(client, datagram);
        }
    };
    client.sendControl(NET_CL_REQUEST_CONNECT);
    carry();
    ASSERT_NE(nullptr, server.findClient(HostileSweep::HONEST));

    std::vector<unsigned char> const largest(MAX_MESSAGE, 0x4C);
    // One at a time: the client holds one of them at once.
    for (unsigned char mode : {MODE_RELIABLE, MODE_RELIABLE, MODE_RELIABLE_ORDERED}) {
        ASSERT_TRUE(client.write(SHARED_CHANNEL, mode, largest.data(), MAX_MESSAGE));
        carry();
    }
    EXPECT_EQ(0u, server.refusedFragments());
    EXPECT_EQ(std::size_t{3} * MAX_MESSAGE, server.hostMemoryInUse(HostileSweep::HONEST));
    server.resolve();
    EXPECT_EQ(2u, largestDelivered[MODE_RELIABLE].load());
    EXPECT_EQ(1u, largestDelivered[MODE_RELIABLE_ORDERED].load());
    EXPECT_EQ(0u, server.memoryInUse());
}

// A host's share covers all its ports. From two ports of one host, complete
// reliable messages of 4 MiB, which wait for the application, as many as
// the server takes: the host holds at most half the cap and the one message
// past it (37.7 MB), where a share for each port would let it hold 50.3 MB.
TEST(PeerShare, AHostsShareCoversAllItsPorts)
{
    constexpr unsigned int SIZE = 4u << 20;
    constexpr unsigned short MESSAGES = 16;
    Platform::FakeSocketSystem unused;
    HostileSweep::CSweptServer server(unused);
    server.openChannel(SHARED_CHANNEL, [](CNetConnection*, unsigned char, void const*, unsigned int) {});
    CNetName const ports[] = {HostileSweep::hostile(0), HostileSweep::hostile(1)};
    unsigned char request[HEADER_SIZE];
    TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}.write(request);
    for (CNetName const& port : ports) {
        server.receive(port, request, sizeof request);
        ASSERT_NE(nullptr, server.findClient(port));
    }
    std::vector<unsigned char> bytes(HEADER_SIZE + FRAGMENT_SIZE, 0x34);
    for (CNetName const& port : ports) {
        for (unsigned short id = 0; id < MESSAGES; ++id) {
            for (unsigned short index = 0; index < fragmentCount(SIZE); ++index) {
                bool const first = index == 0;
                TNetPackageHead{static_cast<unsigned char>(KIND_DATA | MODE_RELIABLE | (first ? KIND_FIRST : 0)), SIZE,
                                first ? SHARED_CHANNEL : index, id}
                    .write(bytes.data());
                server.receive(port, bytes.data(), HEADER_SIZE + fragmentLength(SIZE, index));
            }
        }
    }
    EXPECT_GT(server.refusedFragments(), 0u);
    EXPECT_LE(server.memoryInUse(), DEFAULT_NODE_MEMORY / 2 + SIZE + 2 * CONNECTION_RESERVE);
    for (CNetName const& port : ports)
        EXPECT_EQ(server.memoryInUse(), server.hostMemoryInUse(port));
    server.resolve();
}

}  // namespace PeerShareTest

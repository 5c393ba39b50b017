#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

using namespace Net;
using NetTest::TDatagram;

namespace {

std::vector<unsigned char> pattern(unsigned int size, unsigned int seed = 0)
{
    std::vector<unsigned char> bytes(size);
    for (unsigned int i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

// Datagrams of a header and a payload, as a peer would send them.
TDatagram datagram(TNetPackageHead head, std::vector<unsigned char> const& payload = {})
{
    TDatagram d{CNetName(), std::vector<unsigned char>(HEADER_SIZE)};
    head.write(d.bytes.data());
    d.bytes.insert(d.bytes.end(), payload.begin(), payload.end());
    return d;
}

// The datagrams of a whole message, fragment 0 first.
std::vector<TDatagram> fragments(unsigned char mode, unsigned short channel, unsigned short id,
                                 std::vector<unsigned char> const& bytes)
{
    std::vector<TDatagram> out;
    auto const size = static_cast<unsigned int>(bytes.size());
    for (unsigned int i = 0; i < fragmentCount(size); ++i) {
        auto const begin = bytes.begin() + std::size_t{i} * FRAGMENT_SIZE;
        bool const first = i == 0;
        out.push_back(datagram({static_cast<unsigned char>(mode | KIND_DATA | (first ? KIND_FIRST : 0)), size,
                                static_cast<unsigned short>(first ? channel : i), id},
                               std::vector<unsigned char>(begin, begin + fragmentLength(size, i))));
    }
    return out;
}

// One connection whose peer is the test.
struct Connection : ::testing::Test {
    Connection()
    {
        host.openChannel(72, NetTest::recordMessage<72>);
        host.openChannel(5, NetTest::recordMessage<5>);
        NetTest::takeReceived();
    }
    ~Connection() override { NetTest::takeReceived(); }

    void receive(TDatagram const& d) { NetTest::deliverTo(connection, d); }
    void receive(std::vector<TDatagram> const& ds)
    {
        for (TDatagram const& d : ds)
            receive(d);
    }
    // Acknowledgements sent since the last call, as (kind, index, id).
    std::vector<std::tuple<int, int, int>> acks()
    {
        std::vector<std::tuple<int, int, int>> out;
        for (TDatagram const& d : host.take())
            if (d.head().kind & KIND_RELIABLE && !(d.head().kind & KIND_DATA))
                out.emplace_back(d.head().kind, d.head().index, d.head().id);
        return out;
    }

    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host{clock};
    CNetName const peer{0x7F000001, 6718};
    CNetConnection connection{peer, &host};
};

TEST_F(Connection, AnEmptyReliableOrderedMessageIsOneHeaderKeptUntilAcknowledged)
{
    ASSERT_TRUE(connection.message(5, MODE_RELIABLE_ORDERED));
    std::vector<TDatagram> const sent = host.take();
    ASSERT_EQ(1u, sent.size());
    unsigned char const expected[8] = {0x0F, 0, 0, 0, 5, 0, 0, 0};
    ASSERT_EQ(8u, sent[0].bytes.size());
    EXPECT_EQ(0, std::memcmp(expected, sent[0].bytes.data(), 8));
    EXPECT_EQ(peer, sent[0].to);
    EXPECT_EQ(1u, connection.outgoing(true).elements());
    clock += RESEND_DELAY + 1;
    connection.checkTimeouts(clock);
    EXPECT_EQ(1u, host.take().size());
    receive(datagram({0x03, 0, 0, 0}));
    EXPECT_EQ(0u, connection.outgoing(true).elements());
}

TEST_F(Connection, EachFragmentIsAcknowledgedAndResendingStopsFragmentByFragment)
{
    std::vector<unsigned char> const bytes = pattern(8185);
    ASSERT_TRUE(connection.write(9, MODE_RELIABLE, bytes.data(), 8185));
    std::vector<TDatagram> const sent = host.take();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(8192u, sent[0].bytes.size());
    EXPECT_EQ(9u, sent[1].bytes.size());
    EXPECT_EQ(bytes.back(), sent[1].bytes.back());
    receive(datagram({0x01, 0, 1, 0}));
    clock += RESEND_DELAY + 1;
    connection.checkTimeouts(clock);
    std::vector<TDatagram> const resent = host.take();
    ASSERT_EQ(1u, resent.size());
    EXPECT_EQ(0x0D, resent[0].head().kind);
    receive(datagram({0x01, 0, 0, 0}));
    EXPECT_EQ(0u, connection.outgoing(false).elements());
}

// A time-out with nothing acknowledged resends the oldest sendings, as many
// as a connection backed off has in flight (PROBE_DATAGRAMS), whichever list
// they are of; an acknowledgement pays for the others, which follow in the
// order they first went.
TEST_F(Connection, ATimeOutResendsTheOldestTwoAndAnAcknowledgementPaysForTheRest)
{
    ASSERT_TRUE(connection.write(9, MODE_RELIABLE, "u", 1));
    ASSERT_TRUE(connection.write(8, MODE_RELIABLE_ORDERED, "o", 1));
    ASSERT_TRUE(connection.write(9, MODE_RELIABLE, "v", 1));
    ASSERT_TRUE(connection.write(8, MODE_RELIABLE_ORDERED, "p", 1));
    auto const sent = [&] {
        std::vector<std::tuple<int, int, char>> kinds;
        for (TDatagram const& d : host.take())
            kinds.emplace_back(d.head().kind, d.head().id, static_cast<char>(d.bytes.back()));
        return kinds;
    };
    using TSent = std::vector<std::tuple<int, int, char>>;
    EXPECT_EQ((TSent{{0x0D, 0, 'u'}, {0x0F, 0, 'o'}, {0x0D, 1, 'v'}, {0x0F, 1, 'p'}}), sent());
    clock += 600000;
    connection.checkTimeouts(clock);
    ASSERT_EQ(2u, PROBE_DATAGRAMS);
    EXPECT_EQ((TSent{{0x0D, 0, 'u'}, {0x0F, 0, 'o'}}), sent());
    receive(datagram({0x01, 0, 0, 0}));
    EXPECT_EQ((TSent{{0x0D, 1, 'v'}, {0x0F, 1, 'p'}}), sent());
}

TEST_F(Connection, AMessageOfThreeFragmentsArrivesOnceWhateverTheirOrder)
{
    std::vector<unsigned char> const bytes = pattern(20000);
    std::vector<TDatagram> parts = fragments(MODE_RELIABLE, 72, 0, bytes);
    ASSERT_EQ(3u, parts.size());
    receive(parts[2]);
    receive(parts[1]);
    receive(parts[2]);
    EXPECT_TRUE(NetTest::takeReceived().empty());
    receive(parts[0]);
    receive(parts[0]);
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(72, got[0].channel);
    EXPECT_EQ(MODE_RELIABLE, got[0].mode);
    EXPECT_EQ(&connection, got[0].connection);
    EXPECT_EQ(bytes, got[0].bytes);
    // Every copy was acknowledged, the repeats too, so the sender stops.
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{1, 2, 0}, {1, 1, 0}, {1, 2, 0}, {1, 0, 0}, {1, 0, 0}}),
              acks());
}

TEST_F(Connection, AnOrderedMessageWaitsForTheOneBeforeIt)
{
    receive(fragments(MODE_RELIABLE_ORDERED, 5, 1, pattern(3)));
    std::vector<TDatagram> four = fragments(MODE_RELIABLE_ORDERED, 5, 0, pattern(20000));
    receive(four[0]);
    EXPECT_TRUE(NetTest::takeReceived().empty());
    receive(four[1]);
    receive(four[2]);
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(20000u, got[0].bytes.size());
    EXPECT_EQ(3u, got[1].bytes.size());
    EXPECT_EQ(3, std::get<0>(acks()[0]));
}

TEST_F(Connection, AnUnreliableOrderedMessageOlderThanOneDeliveredIsIgnored)
{
    receive(fragments(MODE_ORDERED, 5, 8, pattern(4)));
    ASSERT_EQ(1u, NetTest::takeReceived().size());
    receive(fragments(MODE_ORDERED, 5, 7, pattern(4)));
    EXPECT_TRUE(NetTest::takeReceived().empty());
    EXPECT_TRUE(acks().empty());
}

TEST_F(Connection, AnUnreliableMessageMissingAFragmentIsDroppedOneSecondAfterItsLast)
{
    std::vector<TDatagram> parts = fragments(MODE_UNRELIABLE, 72, 0, pattern(20000));
    receive(parts[0]);
    receive(parts[2]);
    clock += STALE_DELAY;
    connection.checkTimeouts(clock);
    EXPECT_EQ(1u, connection.incomingList(MODE_UNRELIABLE).elements());
    clock += 1;
    connection.checkTimeouts(clock);
    EXPECT_EQ(0u, connection.incomingList(MODE_UNRELIABLE).elements());
    receive(parts[1]);
    EXPECT_TRUE(NetTest::takeReceived().empty());
}

TEST_F(Connection, AMessageOnAClosedChannelIsUsedUpSoLaterOrderedMessagesFlow)
{
    std::vector<TDatagram> lost = fragments(MODE_RELIABLE_ORDERED, 33, 0, pattern(10000));
    receive(lost[1]);
    receive(lost[0]);
    receive(fragments(MODE_RELIABLE_ORDERED, 5, 1, pattern(2)));
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(5, got[0].channel);
    EXPECT_EQ(3u, acks().size());
    // A late repeat of the used-up message is still acknowledged.
    receive(lost[1]);
    EXPECT_EQ(1u, acks().size());
    EXPECT_EQ(0u, connection.reassemblyBytes());
}

struct HostileCase {
    char const* name;
    TNetPackageHead head;
    unsigned int payload;
};

class HostileFragment : public Connection, public ::testing::WithParamInterface<HostileCase> {};

// Each is refused: no acknowledgement, nothing delivered, no task and no byte
// more held, and the message in flight on the same list still completes.
TEST_P(HostileFragment, IsRefusedWithoutDisturbingTheMessageInFlight)
{
    std::vector<unsigned char> const bytes = pattern(20000);
    std::vector<TDatagram> parts = fragments(MODE_RELIABLE_ORDERED, 72, 0, bytes);
    receive(parts[0]);
    acks();
    std::size_t const heldBefore = connection.reassemblyBytes();
    unsigned int const tasksBefore = connection.incomingList(MODE_RELIABLE_ORDERED).elements();
    HostileCase const& c = GetParam();
    receive(datagram(c.head, pattern(c.payload, 3)));
    EXPECT_TRUE(acks().empty());
    EXPECT_TRUE(NetTest::takeReceived().empty());
    EXPECT_EQ(heldBefore, connection.reassemblyBytes());
    EXPECT_EQ(tasksBefore, connection.incomingList(MODE_RELIABLE_ORDERED).elements());
    receive(parts[1]);
    receive(parts[2]);
    std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(bytes, got[0].bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileFragment,
    ::testing::Values(HostileCase{"index past the count", {0x07, 20000, 3, 0}, 0},
                      HostileCase{"short last fragment", {0x07, 20000, 2, 0}, 3631},
                      HostileCase{"long last fragment", {0x07, 20000, 2, 0}, 3633},
                      HostileCase{"short inner fragment", {0x07, 20000, 1, 0}, 100},
                      HostileCase{"size disagreeing with the message", {0x07, 20001, 1, 0}, 8184},
                      HostileCase{"fragment 0 without its mark", {0x07, 20000, 0, 0}, 8184},
                      HostileCase{"id beyond the gap window", {0x0F, 1, 72, 8194}, 1},
                      HostileCase{"id far ahead", {0x0F, 1, 72, 30000}, 1},
                      HostileCase{"size beyond what fragments can carry", {0x07, 100, 5, 1}, 8184},
                      HostileCase{"fragment of a new message without its payload", {0x07, 4u << 20, 1, 1}, 0},
                      HostileCase{"short fragment 0 of a new message", {0x0F, 20000, 72, 1}, 100}),
    TestSupport::caseName);

TEST_F(Connection, DatagramsShorterThanAHeaderOrLongerThanADatagramAreIgnored)
{
    TDatagram d = datagram({0, 0, 0, NET_CL_REQUEST_CONNECT});
    CNetPackage const package = d.package();
    unsigned long long const heard = connection.getLastHeard();
    clock += 1000;
    connection.handle(&package, 7);
    connection.handle(&package, MAX_DATAGRAM + 1);
    connection.handle(nullptr, 8);
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(heard, connection.getLastHeard());
    connection.handle(&package, 8);
    EXPECT_EQ(1u, host.take().size());
    EXPECT_EQ(clock.load(), connection.getLastHeard());
}

TEST_F(Connection, LimitsBoundWhatAPeerCanMakeItHold)
{
    TNetLimits limits;
    limits.maxMessage = 100000;
    limits.reassemblyBytes = 300000;
    limits.incomingTasks = 64;
    CNetConnection bounded(peer, &host, nullptr, limits);
    auto const firstOf = [](unsigned short id, unsigned int size) {
        return datagram({0x0D, size, 72, id}, pattern(std::min(size, FRAGMENT_SIZE)));
    };
    auto const send = [&](TDatagram const& d) { NetTest::deliverTo(bounded, d); };
    send(firstOf(0, 100001));  // over the message size
    EXPECT_EQ(0u, bounded.incomingList(1).elements());
    for (unsigned short id = 0; id < 200; ++id)
        send(firstOf(id, 100000));
    EXPECT_LE(bounded.incomingList(1).elements(), 64u);
    EXPECT_LE(bounded.reassemblyBytes(), 300000u);
    // Only what was stored is acknowledged: the sender resends the rest. Each
    // message holds its first fragment and its 13 flags.
    unsigned int acknowledged = 0;
    for (TDatagram const& d : host.take())
        acknowledged += d.head().kind == 0x01;
    EXPECT_EQ(300000u / (FRAGMENT_SIZE + 13), acknowledged);
}

TEST_F(Connection, AckForAnUnknownIdIsIgnored)
{
    ASSERT_TRUE(connection.message(5, MODE_RELIABLE));
    receive(datagram({0x01, 0, 0, 1}));
    receive(datagram({0x03, 0, 0, 0}));
    EXPECT_EQ(1u, connection.outgoing(false).elements());
}

TEST_F(Connection, AKindWithOnlyTheOrderedBitIsAControlDatagram)
{
    receive(datagram({0x02, 0, 0, NET_CL_REQUEST_CONNECT}));
    std::vector<TDatagram> const sent = host.take();
    ASSERT_EQ(1u, sent.size());
    unsigned char const confirm[8] = {0, 0, 0, 0, 0, 0, 2, 0};
    EXPECT_EQ(0, std::memcmp(confirm, sent[0].bytes.data(), 8));
}

TEST_F(Connection, ControlCodesThatEndTheConnectionReachTheNode)
{
    for (unsigned short code = 0; code < 16; ++code)
        receive(datagram({0, 0, 0, code}));
    std::vector<std::pair<CNetConnection*, unsigned short>> const expected = {
        {&connection, 3}, {&connection, 5}, {&connection, 6}, {&connection, 9}};
    EXPECT_EQ(expected, host.disconnects);
}

TEST_F(Connection, ASyncRequestIsAnsweredWithTheClock)
{
    clock = 0x1122334455667788ull;
    receive(datagram({0, 12u << 16, 0, NET_SYNC_REQUEST}));
    std::vector<TDatagram> const sent = host.take();
    ASSERT_EQ(1u, sent.size());
    unsigned char const reply[8] = {0, 12, 0x88, 0x77, 0x66, 0x55, 8, 0};
    EXPECT_EQ(0, std::memcmp(reply, sent[0].bytes.data(), 8));
}

TEST_F(Connection, SilenceOfTwentySecondsIsATimeoutEvenWhileResending)
{
    ASSERT_TRUE(connection.message(5, MODE_RELIABLE_ORDERED));
    unsigned long long const start = clock;
    while (clock - start <= SILENCE_TIMEOUT) {
        connection.checkTimeouts(clock);
        ASSERT_TRUE(host.disconnects.empty());
        clock += 200000;
    }
    connection.checkTimeouts(clock);
    ASSERT_EQ(1u, host.disconnects.size());
    EXPECT_EQ(NET_TIMEOUT, host.disconnects[0].second);
}

TEST_F(Connection, WriteReportsWhatItRefusedOrCouldNotSend)
{
    std::vector<unsigned char> const bytes = pattern(10);
    EXPECT_FALSE(connection.write(1, 4, bytes.data(), 10));
    EXPECT_FALSE(connection.write(1, MODE_RELIABLE, nullptr, 10));
    EXPECT_FALSE(connection.write(1, MODE_UNRELIABLE, bytes.data(), MAX_MESSAGE + 1));
    EXPECT_TRUE(host.take().empty());
    host.refuseSends = true;
    EXPECT_EQ(TWritten::UNSENT, connection.write(1, MODE_UNRELIABLE, bytes.data(), 10).result);
    // Kept for resending.
    EXPECT_EQ(TWritten::TAKEN, connection.write(1, MODE_RELIABLE, bytes.data(), 10).result);
    EXPECT_EQ(1u, connection.outgoing(false).elements());
}

TEST_F(Connection, AFullReliableListRefusesAndNoIdIsTakenTwice)
{
    TNetLimits limits;
    limits.outgoingTasks = 3;
    CNetConnection bounded(peer, &host, nullptr, limits);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bounded.message(1, MODE_RELIABLE_ORDERED));
    EXPECT_FALSE(bounded.message(1, MODE_RELIABLE_ORDERED));
    NetTest::deliverTo(bounded, datagram({0x03, 0, 0, 0}));
    ASSERT_TRUE(bounded.message(1, MODE_RELIABLE_ORDERED));
    std::vector<int> ids;
    for (TDatagram const& d : host.take())
        ids.push_back(d.head().id);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), ids);
}

TEST_F(Connection, ResetStartsEveryIdSequenceAgain)
{
    connection.message(1, MODE_UNRELIABLE);
    connection.message(1, MODE_ORDERED);
    connection.message(1, MODE_RELIABLE);
    receive(fragments(MODE_RELIABLE_ORDERED, 72, 4, pattern(10)));
    CNetName const other(0x7F000001, 7000);
    clock += 5;
    connection.reset(other);
    EXPECT_EQ(clock.load(), connection.getLastHeard());
    EXPECT_EQ(0u, connection.outgoing(false).elements());
    EXPECT_EQ(0u, connection.incomingList(3).elements());
    EXPECT_EQ(0u, connection.reassemblyBytes());
    host.take();
    connection.message(1, MODE_UNRELIABLE);
    connection.message(1, MODE_ORDERED);
    std::vector<TDatagram> const sent = host.take();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0, sent[0].head().id);
    EXPECT_EQ(0, sent[1].head().id);
    EXPECT_EQ(other, sent[1].to);
}

TEST_F(Connection, UnreliableIdsCountPerMode)
{
    for (int i = 0; i < 3; ++i)
        connection.message(1, MODE_UNRELIABLE);
    connection.message(1, MODE_ORDERED);
    std::vector<int> ids;
    for (TDatagram const& d : host.take())
        ids.push_back(d.head().id);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), ids);
}

// Many peers at once against one node's cap: what all its connections hold,
// with the complete messages waiting for the application, stays within it
// and the one head of an ordered list that may pass it; whatever does not
// fit is refused unacknowledged, so a well-behaved peer keeps it and its
// resend gets in once the application has caught up.
TEST(NodeMemory, ManyConnectionsStayWithinTheCapAndAWellBehavedPeerStillDelivers)
{
    constexpr std::size_t CAP = std::size_t{1} << 20;
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    node.recordHeldMessages<72>(CAP);
    CNetMemoryCap const& cap = *node.memoryCap;

    // Each hostile peer opens four reliable ordered messages of 100,000 bytes
    // that it never completes, and sends four complete ones of 8,000 bytes.
    // An open message holds its first fragment and its 13 flags.
    constexpr std::size_t OPEN = FRAGMENT_SIZE + 13;
    constexpr unsigned int PEERS = 24;
    std::vector<std::unique_ptr<CNetConnection>> hostile;
    for (unsigned int k = 0; k < PEERS; ++k) {
        auto& connection = *hostile.emplace_back(
            std::make_unique<CNetConnection>(CNetName(0x0A000001 + k, 5000), &node, node.memoryCap));
        for (unsigned short id = 0; id < 4; ++id) {
            NetTest::deliverTo(connection, datagram({0x0F, 100000, 72, id}, pattern(FRAGMENT_SIZE)));
            NetTest::deliverTo(connection, datagram({0x0D, 8000, 72, id}, pattern(8000)));
        }
    }
    auto const held = [&] {
        std::size_t bytes = node.heldMessageBytes();
        for (auto const& connection : hostile)
            bytes += connection->reassemblyBytes();
        return bytes;
    };
    EXPECT_EQ(held(), cap.inUse());
    EXPECT_LE(cap.inUse(), CAP + 100000);
    EXPECT_GT(cap.inUse(), CAP - 100000);
    EXPECT_GT(cap.refusals(), 0u);
    // Only what was stored is acknowledged.
    std::size_t const stored = (held() - node.heldMessageBytes()) / OPEN + node.heldMessageBytes() / 8000;
    std::size_t acknowledged = 0;
    for (TDatagram const& d : node.take())
        acknowledged += (d.head().kind & KIND_RELIABLE) && !(d.head().kind & KIND_DATA);
    EXPECT_EQ(stored, acknowledged);
    EXPECT_LT(stored, PEERS * 8u);

    NetTest::CFakeNetHost peerHost{clock};
    CNetConnection atNode(CNetName(0x7F000001, 6718), &node, node.memoryCap);
    CNetConnection peer(CNetName(0x7F000001, 19788), &peerHost);
    auto const carry = [&] {
        for (TDatagram const& d : peerHost.take())
            NetTest::deliverTo(atNode, d);
        for (TDatagram const& d : node.take())
            if (d.to == atNode.getAddress())
                NetTest::deliverTo(peer, d);
    };
    std::vector<unsigned char> const bytes = pattern(20000, 9);
    ASSERT_TRUE(peer.write(72, MODE_RELIABLE_ORDERED, bytes.data(), 20000));
    carry();
    // Of its fragments only the last, in the connection's reserve, may fit.
    EXPECT_LE(atNode.reassemblyBytes(), CONNECTION_RESERVE);
    EXPECT_EQ(1u, peer.outgoing(true).elements());

    // The application resolves what waits; the peer's resend then finds room.
    node.resolve();
    EXPECT_EQ(node.heldMessageBytes(), 0u);
    std::size_t const waited = NetTest::takeReceived().size();
    EXPECT_EQ(stored - held() / OPEN, waited);
    std::vector<NetTest::TMessage> got;
    for (int tick = 0; tick < 10 && got.empty(); ++tick) {
        clock += 200000;
        peer.checkTimeouts(clock);
        carry();
        node.resolve();
        got = NetTest::takeReceived();
        EXPECT_LE(cap.inUse(), CAP);
    }
    ASSERT_EQ(1u, got.size());
    EXPECT_TRUE(bytes == got[0].bytes);
    EXPECT_EQ(0u, peer.outgoing(true).elements());
    EXPECT_EQ(held(), cap.inUse());
}

// Forged fragments that no message of their size could hold, from a
// connected peer's address: refused before the node's cap is charged, so they
// leave nothing held for the life of the connection.
TEST(NodeMemory, AFragmentThatCannotBeStoredChargesNothing)
{
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    node.limitMemory(DEFAULT_NODE_MEMORY);
    node.openChannel(72, NetTest::recordMessage<72>);
    CNetConnection client(CNetName(0x7F000001, 6718), &node, node.memoryCap);
    // Reliable ordered, fragment 1 of a message of 4 MiB, without its payload.
    for (unsigned short id : {0, 1})
        NetTest::deliverTo(client, datagram({0x07, 4u << 20, 1, id}));
    EXPECT_EQ(0u, node.memoryCap->inUse());
    EXPECT_EQ(0u, client.reassemblyBytes());
    EXPECT_EQ(0u, client.incomingList(MODE_RELIABLE_ORDERED).elements());
    EXPECT_TRUE(node.take().empty());
}

// A peer of the node in the tests below: its own side on a host of its own,
// and the node's side charged to the node's cap.
struct CapPeer {
    CapPeer(std::atomic<unsigned long long>& clock, NetTest::CFakeNetHost& node, unsigned short port)
        : host(clock), connection(CNetName(0x7F000001, 19788), &host),
          atNode(CNetName(0x7F000001, port), &node, node.memoryCap)
    {
    }

    NetTest::CFakeNetHost host;
    CNetConnection connection;
    CNetConnection atNode;
};

struct LostHeadCase {
    char const* name;
    bool holdEvents;
};

class HeadsBehindAFullCap : public ::testing::TestWithParam<LostHeadCase> {};

// Two peers' reliable ordered messages fill the node's cap while the first
// message of each was lost: what the cap holds waits for those heads. Their
// resends still get in, past the cap by one message at most, and both lists
// deliver every message once and in order, whether the node delivers at once
// or holds the messages for the application until it resolves.
TEST_P(HeadsBehindAFullCap, GetInAndEveryMessageIsDeliveredOnceInOrder)
{
    // Of fragments too large for a connection's reserve.
    constexpr unsigned int SIZE = 3 * FRAGMENT_SIZE;
    constexpr unsigned short MESSAGES = 6;
    // Room for six of the ten later messages.
    constexpr std::size_t CAP = 6 * SIZE;
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    node.limitMemory(CAP);
    node.holdEvents = GetParam().holdEvents;
    node.openChannel(72, NetTest::recordMessage<72>);
    NetTest::takeReceived();
    CNetMemoryCap const& cap = *node.memoryCap;
    std::vector<std::unique_ptr<CapPeer>> peers;
    for (unsigned short port : {6718, 6719})
        peers.push_back(std::make_unique<CapPeer>(clock, node, port));

    // Each returns how many datagrams it carried.
    auto const toNode = [](CapPeer& peer, bool loseHeads) {
        std::vector<TDatagram> const sent = peer.host.take();
        for (TDatagram const& d : sent)
            if (!(loseHeads && d.head().id == 0))
                NetTest::deliverTo(peer.atNode, d);
        return sent.size();
    };
    auto const fromNode = [&] {
        std::vector<TDatagram> const sent = node.take();
        for (TDatagram const& d : sent)
            for (auto const& peer : peers)
                if (d.to == peer->atNode.getAddress())
                    NetTest::deliverTo(peer->connection, d);
        return sent.size();
    };
    std::vector<std::vector<unsigned char>> sent[2];
    for (unsigned short id = 0; id < MESSAGES; ++id) {
        for (unsigned int p = 0; p < 2; ++p) {
            sent[p].push_back(pattern(SIZE, 10 * p + id));
            ASSERT_TRUE(peers[p]->connection.write(72, MODE_RELIABLE_ORDERED, sent[p].back().data(), SIZE));
        }
    }
    // What the windows let go, as the acknowledgements come back, until
    // nothing moves.
    while (toNode(*peers[0], true) + toNode(*peers[1], true) + fromNode()) {
    }
    ASSERT_EQ(CAP, cap.inUse());
    ASSERT_GT(cap.refusals(), 0u);
    for (auto const& peer : peers)
        ASSERT_EQ(nullptr, peer->atNode.incomingList(MODE_RELIABLE_ORDERED).at(0));

    std::vector<NetTest::TMessage> got;
    auto const settled = [&] {
        return peers[0]->connection.outgoing(true).elements() == 0 &&
               peers[1]->connection.outgoing(true).elements() == 0;
    };
    for (int tick = 0; tick < 50 && !settled(); ++tick) {
        clock += 200000;
        for (auto const& peer : peers) {
            peer->connection.checkTimeouts(clock);
            toNode(*peer, false);
            EXPECT_LE(cap.inUse(), CAP + SIZE);
        }
        fromNode();
        node.resolve();
        for (NetTest::TMessage& message : NetTest::takeReceived())
            got.push_back(std::move(message));
    }
    ASSERT_TRUE(settled());
    ASSERT_EQ(2u * MESSAGES, got.size());
    for (unsigned int p = 0; p < 2; ++p) {
        std::vector<std::vector<unsigned char>> delivered;
        for (NetTest::TMessage const& message : got)
            if (message.connection == &peers[p]->atNode)
                delivered.push_back(message.bytes);
        EXPECT_TRUE(sent[p] == delivered) << p;
    }
    EXPECT_EQ(0u, cap.inUse());
}

INSTANTIATE_TEST_SUITE_P(Table, HeadsBehindAFullCap,
                         ::testing::Values(LostHeadCase{"delivered at once", false},
                                           LostHeadCase{"held for the application", true}),
                         TestSupport::caseName);

// A limit lowered below what the node holds while an ordered list waits for
// its head, whose first fragment was lost: the head's resends still get in, past the lowered limit by
// one message beyond what was held, and the list delivers everything in order.
TEST(NodeMemory, ALoweredLimitLetsTheHeadInThatWhatItHoldsWaitsFor)
{
    constexpr unsigned int SIZE = 1u << 20;
    constexpr unsigned short MESSAGES = 6;
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    node.recordHeldMessages<72>(std::size_t{16} << 20);
    CNetMemoryCap& cap = *node.memoryCap;
    CapPeer peer(clock, node, 6718);
    // How many datagrams it carried.
    auto const carry = [&](bool loseHead) {
        std::vector<TDatagram> const sent = peer.host.take();
        for (TDatagram const& d : sent)
            if (!(loseHead && d.head().id == 0 && (d.head().kind & KIND_FIRST)))
                NetTest::deliverTo(peer.atNode, d);
        std::vector<TDatagram> const back = node.take();
        for (TDatagram const& d : back)
            NetTest::deliverTo(peer.connection, d);
        return sent.size() + back.size();
    };
    std::vector<std::vector<unsigned char>> sent;
    for (unsigned short id = 0; id < MESSAGES; ++id) {
        sent.push_back(pattern(SIZE, id));
        ASSERT_TRUE(peer.connection.write(72, MODE_RELIABLE_ORDERED, sent.back().data(), SIZE));
        // What the window lets go, as the acknowledgements come back.
        while (carry(true)) {
        }
    }
    // The head lacks its first fragment; everything behind it waits.
    ASSERT_EQ(fragmentCount(SIZE) - 1u, peer.atNode.incomingList(MODE_RELIABLE_ORDERED).at(0)->getDoneCount());
    std::size_t const held = cap.inUse();
    ASSERT_GE(held, (MESSAGES - 1) * std::size_t{SIZE});
    cap.setLimit(std::size_t{2} << 20);

    std::vector<std::vector<unsigned char>> delivered;
    for (int tick = 0; tick < 20 && peer.connection.outgoing(true).elements() > 0; ++tick) {
        clock += 200000;
        peer.connection.checkTimeouts(clock);
        carry(false);
        EXPECT_LE(cap.inUse(), held + SIZE);
        node.resolve();
        for (NetTest::TMessage& message : NetTest::takeReceived())
            delivered.push_back(std::move(message.bytes));
    }
    EXPECT_EQ(0u, peer.connection.outgoing(true).elements());
    EXPECT_TRUE(sent == delivered);
    EXPECT_EQ(0u, cap.inUse());
}

// Messages of each round of the test below: a burst without a delivery
// between, then as many one at a time.
constexpr unsigned short ROUND = 40;

struct UnreliableOrderedCase {
    char const* name;
    bool holdEvents;
    bool loseAFragmentOfTheFirst;
    // Of the burst. The node holds one message past its limit, and refuses
    // the others while it holds that one: delivered at once, it goes before
    // the next arrives; held, it waits for the application; incomplete, it
    // waits to be abandoned.
    unsigned int deliveredOfTheBurst;
};

class UnreliableOrderedUnderALoweredLimit : public ::testing::TestWithParam<UnreliableOrderedCase> {};

// Unreliable ordered messages twice the size of a lowered limit: a burst of
// them, some refused by the node's cap or incomplete, is given up as the
// messages it could not hold, and the list moves on: every message that comes
// once nothing is held any more is delivered, in order.
TEST_P(UnreliableOrderedUnderALoweredLimit, KeepsMovingPastWhatItCouldNotHold)
{
    UnreliableOrderedCase const& c = GetParam();
    constexpr unsigned int SIZE = 20000;
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost node{clock};
    node.limitMemory(DEFAULT_NODE_MEMORY);
    node.holdEvents = c.holdEvents;
    node.openChannel(72, NetTest::recordMessage<72>);
    NetTest::takeReceived();
    CNetMemoryCap& cap = *node.memoryCap;
    cap.setLimit(10000);
    CapPeer peer(clock, node, 6718);
    std::vector<std::vector<unsigned char>> sent;
    auto const send = [&](bool loseAFragment) {
        sent.push_back(pattern(SIZE, static_cast<unsigned int>(sent.size())));
        ASSERT_TRUE(peer.connection.write(72, MODE_ORDERED, sent.back().data(), SIZE));
        for (TDatagram const& d : peer.host.take())
            if (!(loseAFragment && d.head().kind == (MODE_ORDERED | KIND_DATA) && d.head().index == 1))
                NetTest::deliverTo(peer.atNode, d);
    };
    for (unsigned short id = 0; id < ROUND; ++id)
        send(id == 0 && c.loseAFragmentOfTheFirst);
    // The first tick after an incomplete message has gone stale.
    clock += STALE_DELAY + 200000;
    peer.atNode.checkTimeouts(clock);
    node.resolve();
    std::vector<NetTest::TMessage> got = NetTest::takeReceived();
    ASSERT_EQ(c.deliveredOfTheBurst, got.size());

    for (unsigned short id = 0; id < ROUND; ++id) {
        send(false);
        node.resolve();
        for (NetTest::TMessage& message : NetTest::takeReceived())
            got.push_back(std::move(message));
    }
    ASSERT_EQ(c.deliveredOfTheBurst + ROUND, got.size());
    for (unsigned int i = 0; i < got.size(); ++i) {
        unsigned int const sentAs = i < c.deliveredOfTheBurst ? i : i - c.deliveredOfTheBurst + ROUND;
        EXPECT_TRUE(sent[sentAs] == got[i].bytes) << i;
        EXPECT_EQ(MODE_ORDERED, got[i].mode);
    }
    EXPECT_EQ(0u, peer.atNode.incomingList(MODE_ORDERED).elements());
    EXPECT_EQ(0u, cap.inUse());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreliableOrderedUnderALoweredLimit,
    ::testing::Values(UnreliableOrderedCase{"delivered at once", false, false, ROUND},
                      UnreliableOrderedCase{"delivered at once with a fragment lost", false, true, 0},
                      UnreliableOrderedCase{"held for the application", true, false, 1},
                      UnreliableOrderedCase{"held with a fragment lost", true, true, 0}),
    TestSupport::caseName);

struct BoundaryCase {
    char const* name;
    unsigned int size;
    unsigned int datagrams;
};

class MessageSizes : public ::testing::TestWithParam<BoundaryCase> {};

// Two connections back to back: every mode carries the size whole.
TEST_P(MessageSizes, ArriveWholeInEveryMode)
{
    BoundaryCase const& c = GetParam();
    NetTest::CNetWire wire(1);
    wire.hostB.openChannel(72, NetTest::recordMessage<72>);
    NetTest::takeReceived();
    std::vector<unsigned char> const bytes = pattern(c.size, c.size);
    for (unsigned char mode = 0; mode < 4; ++mode) {
        ASSERT_TRUE(wire.a.write(72, mode, bytes.data(), c.size));
        // A reliable message goes as its acknowledgements come back, each
        // fragment once on a path that loses nothing.
        std::size_t datagrams = 0;
        for (std::vector<TDatagram> sent = wire.hostA.take(); !sent.empty(); sent = wire.hostA.take()) {
            datagrams += sent.size();
            for (TDatagram const& d : sent)
                NetTest::deliverTo(wire.b, d);
            for (TDatagram const& d : wire.hostB.take())
                NetTest::deliverTo(wire.a, d);
        }
        ASSERT_EQ(c.datagrams, datagrams);
        std::vector<NetTest::TMessage> const got = NetTest::takeReceived();
        ASSERT_EQ(1u, got.size()) << int(mode);
        EXPECT_EQ(mode, got[0].mode);
        EXPECT_TRUE(bytes == got[0].bytes) << int(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MessageSizes,
                         ::testing::Values(BoundaryCase{"empty", 0, 1}, BoundaryCase{"8184", 8184, 1},
                                           BoundaryCase{"8185", 8185, 2}, BoundaryCase{"20000", 20000, 3},
                                           BoundaryCase{"largest", MAX_MESSAGE, 2051}),
                         TestSupport::caseName);

}  // namespace

// One host may take every client place while no other host asks for one.
// Once the list is full, a request of a host takes a place while another
// host holds more places than the asking host would hold after the move: the
// place of the least recently heard client of the host that holds the most
// (of hosts that hold as many, the first in the list's order), which is told
// NET_SV_FORCE_DISCONNECT and dropped with that reason. No place goes back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/hostile_sweep.h"
#include "tests/support/test_names.h"

namespace HostPlacesTest {

using namespace Net;

constexpr unsigned short MESSAGES = 5;

// Host `host` (0 for 127.0.0.1, 1 for 127.0.0.2 ...), its `port`-th port.
CNetName place(unsigned int host, unsigned int port)
{
    return CNetName(Platform::LOOPBACK_ADDRESS + host, static_cast<unsigned short>(8000 + port));
}

// A swept server that keeps the control codes it sends anyone.
class CPlacesServer : public HostileSweep::CSweptServer {
public:
    using CSweptServer::CSweptServer;

    bool sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override
    {
        TNetPackageHead const head = TNetPackageHead::read(header);
        if (head.kind == 0 && head.index == 0)
            codes.emplace_back(to, head.id);
        return CSweptServer::sendDatagram(to, header, payload, payloadLength);
    }

    void control(CNetName const& from, unsigned short code)
    {
        unsigned char bytes[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, code}.write(bytes);
        receive(from, bytes, sizeof bytes);
    }
    // The codes sent to `to` since the last look.
    std::vector<unsigned short> codesTo(CNetName const& to)
    {
        std::vector<unsigned short> found;
        for (auto const& [address, code] : std::exchange(codes, {}))
            if (address == to)
                found.push_back(code);
        return found;
    }

    std::vector<std::pair<CNetName, unsigned short>> codes;
};

constexpr int NONE = -1;

struct TPlacesCase {
    char const* name;
    // The clients of hosts 0, 1 and 2 when the list is full.
    unsigned int holds[3];
    unsigned int asking;
    // The host whose client gives its place up, or NONE.
    int givesUp;
    // A host whose second client was heard before every other client, or NONE.
    int quietest = NONE;
};

// Each host's second client is its least recently heard, and those of the
// hosts admitted first (host 2, then 1, then 0) the least of all, but the
// quietest host's, heard longer ago still.
TPlacesCase const CASES[] = {
    {"a_second_host_takes_a_place_of_a_host_on_every_place", {4, 0, 0}, 1, 0},
    {"a_lone_host_on_every_place_keeps_them_all", {4, 0, 0}, 0, NONE},
    {"a_host_that_would_still_hold_fewer_takes_a_place", {3, 1, 0}, 1, 0},
    {"the_host_holding_the_most_takes_no_further_place", {3, 1, 0}, 0, NONE},
    {"a_host_that_would_then_hold_more_takes_no_place", {2, 2, 0}, 1, NONE},
    {"a_host_one_place_behind_takes_none", {3, 2, 0}, 1, NONE},
    {"a_third_host_takes_a_place_of_a_host_two_ahead", {3, 2, 0}, 2, 0},
    {"a_host_one_place_behind_the_most_of_three_takes_none", {2, 1, 1}, 1, NONE},
    // Two hosts on every place: the first in the list's order gives one up.
    {"a_third_host_takes_a_place_of_two_on_every_place", {2, 2, 0}, 2, 0},
    {"of_hosts_holding_as_many_the_first_in_order_gives_it_up", {0, 2, 2}, 0, 1},
    // Not another host's, though its client was heard longer ago.
    {"the_host_holding_the_most_gives_it_up_not_one_holding_fewer", {4, 2, 0}, 2, 0},
    {"the_host_holding_the_most_gives_it_up_not_one_heard_longer_ago", {1, 3, 2}, 0, 1},
    {"the_host_holding_the_most_gives_it_up_not_a_quieter_host", {3, 2, 0}, 2, 0, 1},
    {"the_host_holding_the_most_gives_it_up_not_the_quietest_host", {0, 2, 3}, 0, 2, 1},
};

class AFullServer : public testing::TestWithParam<TPlacesCase> {};

TEST_P(AFullServer, GivesAPlaceToAHostOnlyFromOneThatWouldStillHoldAsMany)
{
    TPlacesCase const& row = GetParam();
    unsigned int const places = row.holds[0] + row.holds[1] + row.holds[2];
    Platform::FakeSocketSystem unused;
    CPlacesServer server(unused);
    server.maxClients = places;
    std::vector<std::pair<CNetName, unsigned int>> dropped;
    server.onDropped = [&](CNetConnection* client, unsigned int reason) {
        dropped.emplace_back(client->getAddress(), reason);
    };
    std::vector<CNetName> listed;
    for (unsigned int host = 3; host-- > 0;)
        for (unsigned int port = 0; port < row.holds[host]; ++port) {
            listed.push_back(place(host, port));
            server.control(listed.back(), NET_CL_REQUEST_CONNECT);
            // No host asks for a place another holds: each is taken.
            ASSERT_EQ(std::vector<unsigned short>{NET_SV_CONFIRM_CONNECT}, server.codesTo(listed.back()));
        }
    ASSERT_EQ(places, server.clients());
    // Every client is heard again but the quietest host's second, then
    // every one but each host's second.
    auto const second = [](CNetName const& client, int host) {
        return client.port() == place(0, 1).port() &&
               (host == NONE || client.storedAddress() == place(static_cast<unsigned int>(host), 1).storedAddress());
    };
    for (int const quiet : {row.quietest, NONE}) {
        server.clock += 1000000;
        for (CNetName const& client : listed)
            if (!second(client, quiet))
                server.control(client, NET_SYNC_REQUEST);
    }
    server.codes.clear();

    CNetName const asking = place(row.asking, row.holds[row.asking]);
    server.control(asking, NET_CL_REQUEST_CONNECT);
    server.resolve();
    EXPECT_EQ(places, server.clients());
    if (row.givesUp == NONE) {
        EXPECT_EQ(std::vector<unsigned short>{NET_SV_DENY_CONNECT}, server.codesTo(asking));
        EXPECT_EQ(nullptr, server.findClient(asking));
        EXPECT_TRUE(dropped.empty());
        return;
    }
    CNetName const givenUp = place(static_cast<unsigned int>(row.givesUp), 1);
    std::vector<std::pair<CNetName, unsigned short>> const sent = server.codes;
    EXPECT_EQ(std::vector<unsigned short>{NET_SV_CONFIRM_CONNECT}, server.codesTo(asking));
    EXPECT_NE(nullptr, server.findClient(asking));
    server.codes = sent;
    EXPECT_EQ(std::vector<unsigned short>{NET_SV_FORCE_DISCONNECT}, server.codesTo(givenUp));
    EXPECT_EQ(nullptr, server.findClient(givenUp));
    ASSERT_EQ(1u, dropped.size());
    EXPECT_EQ(givenUp, dropped[0].first);
    EXPECT_EQ(NET_SV_FORCE_DISCONNECT, dropped[0].second);
    // The place is not taken back: the client given up asks again in vain.
    server.control(givenUp, NET_CL_REQUEST_CONNECT);
    EXPECT_EQ(std::vector<unsigned short>{NET_SV_DENY_CONNECT}, server.codesTo(givenUp));
    EXPECT_NE(nullptr, server.findClient(asking));
}

INSTANTIATE_TEST_SUITE_P(Table, AFullServer, testing::ValuesIn(CASES), TestSupport::caseName);

constexpr unsigned short CHANNEL = 9;
unsigned int asked = 0;
unsigned int answered = 0;

// The server answers every message of the client at HONEST.
void answer(CNetConnection* from, unsigned char, void const*, unsigned int)
{
    if (from->getAddress() == HostileSweep::HONEST) {
        ++asked;
        from->message(CHANNEL, MODE_RELIABLE_ORDERED);
    }
}

void countAnswer(CNetConnection*, unsigned char, void const*, unsigned int)
{
    ++answered;
}

struct TCrowdCase {
    char const* name;
    // The hosts that ask from 256 ports each (not host 1, the honest
    // client's), one port of each in turn.
    std::vector<unsigned int> hosts;
};

TCrowdCase const CROWDS[] = {
    {"one_host_on_every_place", {0}},
    // 128 places each, which they keep.
    {"two_hosts_on_every_place", {0, 2}},
};

class HostPlaces : public testing::TestWithParam<TCrowdCase> {};

// The hosts' 256 ports take every place of a server with the default cap,
// each speaking every 15 s and asking again once it has no place; a client
// on another address is admitted, and its messages get through both ways
// for the next 60 s.
TEST_P(HostPlaces, OnEveryPlaceLeaveAClientOfAnotherHostItsService)
{
    asked = 0;
    answered = 0;
    Platform::FakeSocketSystem unused;
    CPlacesServer server(unused);
    ASSERT_EQ(DEFAULT_MAX_CLIENTS, server.maxClients);
    server.openChannel(CHANNEL, answer);
    auto const speak = [&] {
        for (unsigned int port = 0; port < DEFAULT_MAX_CLIENTS; ++port)
            for (unsigned int host : GetParam().hosts)
                server.control(place(host, port),
                               server.findClient(place(host, port)) ? NET_SYNC_REQUEST : NET_CL_REQUEST_CONNECT);
        server.resolve();
    };
    speak();
    ASSERT_EQ(DEFAULT_MAX_CLIENTS, server.clients());

    NetTest::CFakeNetHost host(server.clock);
    host.openChannel(CHANNEL, countAnswer);
    CNetConnection client(CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host);
    auto const carry = [&] { server.exchangeWithHonest(host, client); };
    server.toHonest.clear();
    server.codes.clear();
    client.sendControl(NET_CL_REQUEST_CONNECT);
    carry();
    ASSERT_EQ(std::vector<unsigned short>{NET_SV_CONFIRM_CONNECT}, server.codesTo(HostileSweep::HONEST));
    constexpr unsigned int ROUNDS = 4;
    for (unsigned int round = 0; round < ROUNDS; ++round) {
        for (unsigned int i = 0; i < MESSAGES; ++i) {
            client.message(CHANNEL, MODE_RELIABLE_ORDERED);
            carry();
        }
        server.clock += 15000000;
        speak();
        server.checkTimeouts();
        server.resolve();
        client.checkTimeouts(server.clock);
        carry();
    }
    EXPECT_NE(nullptr, server.findClient(HostileSweep::HONEST));
    EXPECT_EQ(ROUNDS * MESSAGES, asked);
    EXPECT_EQ(ROUNDS * MESSAGES, answered);
    EXPECT_EQ(DEFAULT_MAX_CLIENTS, server.clients());
}

INSTANTIATE_TEST_SUITE_P(Table, HostPlaces, testing::ValuesIn(CROWDS), TestSupport::caseName);

// The places are counted under the client list's lock while another thread
// uses the list: on the calling thread, as the receive thread would, two
// hosts ask again and again for the places of a full server, one of them
// filling what the other thread frees, which meanwhile takes clients off
// (disconnectClient). ThreadSanitizer reports a count read without the lock.
TEST(HostPlaces, AreCountedUnderTheListsLockWhileAnotherThreadDropsClients)
{
    constexpr unsigned int PLACES = 8;
    constexpr unsigned int PORTS = 16;
    constexpr unsigned int REQUESTS = 2000;
    constexpr unsigned int DROPS = 500;
    Platform::FakeSocketSystem unused;
    HostileSweep::CSweptServer server(unused);
    server.maxClients = PLACES;
    auto const ask = [&](CNetName const& from) {
        unsigned char bytes[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}.write(bytes);
        server.receive(from, bytes, sizeof bytes);
    };
    for (unsigned int port = 0; port < PLACES; ++port)
        ask(place(0, port));
    ASSERT_EQ(PLACES, server.clients());

    std::atomic<bool> done{false};
    std::atomic<unsigned int> removed{0};
    std::thread dropper([&] {
        for (unsigned int next = 0; !done.load(); ++next) {
            server.lockClients();
            if (CNetConnection* const client = server.getDirect(next % PLACES))
                removed.fetch_add(server.disconnectClient(client));
            server.releaseClients();
        }
    });
    // Until the other thread has taken many clients off meanwhile.
    for (unsigned int i = 0; i < REQUESTS || removed.load() < DROPS; ++i) {
        ask(place(0, i % PORTS));
        ask(place(2, i % PORTS));
    }
    done.store(true);
    dropper.join();
    server.resolve();

    unsigned int listed = 0;
    for (unsigned int host : {0u, 2u})
        for (unsigned int port = 0; port < PORTS; ++port)
            listed += server.findClient(place(host, port)) != nullptr;
    EXPECT_EQ(listed, server.clients());
    EXPECT_LE(listed, PLACES);
}

}  // namespace HostPlacesTest

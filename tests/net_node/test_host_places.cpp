// One host may take every client place while no other host asks for one.
// Once the list is full, a request of a host that holds less than its share
// of the places takes the place of the least recently heard client of the
// host that holds the most, when that one holds more than its share: that
// client is told NET_SV_FORCE_DISCONNECT and dropped with that reason.
#include <gtest/gtest.h>

#include <cstdint>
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

struct TPlacesCase {
    char const* name;
    unsigned int maxClients;
    float hostShare;
    // The clients of hosts 0, 1 and 2 when the list is full.
    unsigned int holds[3];
    unsigned int asking;
    bool admitted;
};

// Host 0's second client is its least recently heard (when a host's place
// is given up, it is host 0's).
TPlacesCase const CASES[] = {
    {"a_second_host_takes_a_place_of_a_host_on_every_place", 4, DEFAULT_HOST_SHARE, {4, 0, 0}, 1, true},
    {"a_host_below_its_share_takes_a_place_of_one_above", 4, DEFAULT_HOST_SHARE, {3, 1, 0}, 1, true},
    {"a_host_above_its_share_takes_no_further_place", 4, DEFAULT_HOST_SHARE, {3, 1, 0}, 0, false},
    {"a_host_at_its_share_takes_no_further_place", 4, DEFAULT_HOST_SHARE, {2, 2, 0}, 1, false},
    {"no_place_is_given_up_by_hosts_within_their_share", 4, DEFAULT_HOST_SHARE, {2, 2, 0}, 2, false},
    // Half of 5 places, rounded down, is 2: a host of 2 is at its share, so
    // no place goes back and forth between two hosts.
    {"a_host_above_the_share_of_an_odd_count_gives_one_up", 5, DEFAULT_HOST_SHARE, {3, 2, 0}, 2, true},
    {"the_share_of_an_odd_count_is_rounded_down", 5, DEFAULT_HOST_SHARE, {3, 2, 0}, 1, false},
    {"a_larger_share_the_application_sets_is_kept", 4, 0.75f, {3, 1, 0}, 1, false},
    {"a_smaller_share_the_application_sets_serves_a_third_host", 4, 0.25f, {2, 2, 0}, 2, true},
    {"a_share_the_application_raises_to_every_place_gives_none_up", 4, 1.0f, {4, 0, 0}, 1, false},
};

class AFullServer : public testing::TestWithParam<TPlacesCase> {};

TEST_P(AFullServer, GivesAPlaceToAHostBelowItsShareOnlyFromAHostAboveIts)
{
    TPlacesCase const& row = GetParam();
    Platform::FakeSocketSystem unused;
    CPlacesServer server(unused);
    server.maxClients = row.maxClients;
    server.hostShare = row.hostShare;
    std::vector<std::pair<CNetName, unsigned int>> dropped;
    server.onDropped = [&](CNetConnection* client, unsigned int reason) {
        dropped.emplace_back(client->getAddress(), reason);
    };
    std::vector<CNetName> listed;
    for (unsigned int host = 0; host < 3; ++host)
        for (unsigned int port = 0; port < row.holds[host]; ++port) {
            listed.push_back(place(host, port));
            server.control(listed.back(), NET_CL_REQUEST_CONNECT);
            // No host asks for a place another holds: each is taken.
            ASSERT_EQ(std::vector<unsigned short>{NET_SV_CONFIRM_CONNECT}, server.codesTo(listed.back()));
        }
    ASSERT_EQ(row.maxClients, server.clients());
    // Every client is heard again but host 0's second.
    server.clock += 1000000;
    for (CNetName const& client : listed)
        if (client != place(0, 1))
            server.control(client, NET_SYNC_REQUEST);
    server.codes.clear();

    CNetName const asking = place(row.asking, row.holds[row.asking]);
    server.control(asking, NET_CL_REQUEST_CONNECT);
    server.resolve();
    EXPECT_EQ(row.maxClients, server.clients());
    if (!row.admitted) {
        EXPECT_EQ(std::vector<unsigned short>{NET_SV_DENY_CONNECT}, server.codesTo(asking));
        EXPECT_EQ(nullptr, server.findClient(asking));
        EXPECT_TRUE(dropped.empty());
        return;
    }
    std::vector<std::pair<CNetName, unsigned short>> const sent = server.codes;
    EXPECT_EQ(std::vector<unsigned short>{NET_SV_CONFIRM_CONNECT}, server.codesTo(asking));
    EXPECT_NE(nullptr, server.findClient(asking));
    server.codes = sent;
    EXPECT_EQ(std::vector<unsigned short>{NET_SV_FORCE_DISCONNECT}, server.codesTo(place(0, 1)));
    EXPECT_EQ(nullptr, server.findClient(place(0, 1)));
    ASSERT_EQ(1u, dropped.size());
    EXPECT_EQ(place(0, 1), dropped[0].first);
    EXPECT_EQ(NET_SV_FORCE_DISCONNECT, dropped[0].second);
    // The place is not taken back: the client given up asks again in vain.
    server.control(place(0, 1), NET_CL_REQUEST_CONNECT);
    EXPECT_EQ(std::vector<unsigned short>{NET_SV_DENY_CONNECT}, server.codesTo(place(0, 1)));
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

// 256 ports of one address take every place of a server with the default
// cap, each speaking every 15 s and asking again once it is dropped; a
// client on another address is admitted, and its messages get through both
// ways for the next 30 s.
TEST(HostPlaces, AHostOnEveryPlaceLeavesAClientOfAnotherHostItsService)
{
    asked = 0;
    answered = 0;
    Platform::FakeSocketSystem unused;
    CPlacesServer server(unused);
    ASSERT_EQ(DEFAULT_MAX_CLIENTS, server.maxClients);
    server.openChannel(CHANNEL, answer);
    for (unsigned int port = 0; port < DEFAULT_MAX_CLIENTS; ++port)
        server.control(place(0, port), NET_CL_REQUEST_CONNECT);
    ASSERT_EQ(DEFAULT_MAX_CLIENTS, server.clients());
    auto const speak = [&] {
        for (unsigned int port = 0; port < DEFAULT_MAX_CLIENTS; ++port)
            server.control(place(0, port),
                           server.findClient(place(0, port)) ? NET_SYNC_REQUEST : NET_CL_REQUEST_CONNECT);
        server.resolve();
    };

    NetTest::CFakeNetHost host(server.clock);
    host.openChannel(CHANNEL, countAnswer);
    CNetConnection client(CNetName(Platform::LOOPBACK_ADDRESS, DEFAULT_NODE_PORT), &host);
    auto const carry = [&] { server.exchangeWithHonest(host, client); };
    server.toHonest.clear();
    server.codes.clear();
    client.sendControl(NET_CL_REQUEST_CONNECT);
    carry();
    ASSERT_EQ(std::vector<unsigned short>{NET_SV_CONFIRM_CONNECT}, server.codesTo(HostileSweep::HONEST));
    for (unsigned int second = 0; second < 30; second += 15) {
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
    EXPECT_EQ(2u * MESSAGES, asked);
    EXPECT_EQ(2u * MESSAGES, answered);
    EXPECT_EQ(DEFAULT_MAX_CLIENTS, server.clients());
}

}  // namespace HostPlacesTest

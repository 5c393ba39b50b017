// What a server counts under its client list's lock: the clients listed,
// those off the list that wait to be deleted, and the places each host
// holds. A count asked for while another thread holds the list is what that
// thread leaves there, never what it found; and an admission that a
// disconnect refuses counts no place for its host.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

namespace CountedUnderTheListTest {

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

constexpr unsigned short CHANNEL = 72;
// Two clients of one host, admitted in this order, and another host.
Platform::SocketAddress const FIRST{Platform::LOOPBACK_ADDRESS, 7300};
Platform::SocketAddress const SECOND{Platform::LOOPBACK_ADDRESS, 7301};
Platform::SocketAddress const ASKING{Platform::LOOPBACK_ADDRESS + 1, 7300};

void request(Platform::FakeSocketSystem& network, Platform::SocketAddress const& from)
{
    injectFromPeer(network, {0, 0, 0, NET_CL_REQUEST_CONNECT}, 0, from);
}

bool connect(Platform::FakeSocketSystem& network, CNetServer& server, Platform::SocketAddress const& client)
{
    request(network, client);
    return waitUntil([&] { return server.findClient(nameOf(client)) != nullptr; });
}

// What the server has answered `client`'s request with, once it has.
std::optional<unsigned short> answerTo(Platform::FakeSocketSystem const& network,
                                       Platform::SocketAddress const& client)
{
    std::optional<unsigned short> answer;
    waitUntil([&] {
        for (unsigned short const code : {NET_SV_CONFIRM_CONNECT, NET_SV_DENY_CONNECT})
            if (headsSentTo(network, client, {0, 0, 0, code}) > 0)
                answer = code;
        return answer.has_value();
    });
    return answer;
}

// A value that one thread hands another once, and the wait for it.
template <class Value>
class CHandOver {
public:
    void put(Value value)
    {
        std::lock_guard lock(mutex);
        held = value;
        changed.notify_all();
    }
    std::optional<Value> take()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, TestSupport::PATIENCE, [&] { return held.has_value(); });
        return held;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Value> held;
};

struct TCountCase {
    char const* name;
    unsigned int (*count)(CNetServer& server);
    // What the count gains as a client leaves the list while a walk of the
    // receive thread is under way.
    int leaving;
};

TCountCase const COUNT_CASES[] = {
    {"clients", [](CNetServer& server) { return server.clients(); }, -1},
    {"waiting_to_be_deleted", [](CNetServer& server) { return server.waitingToBeDeleted(); }, 1},
};

class ACountAskedForWhileTheApplicationHoldsTheList : public testing::TestWithParam<TCountCase> {};

// One batch brings a reliable message of a client, whose acknowledgement
// the receive thread gathers, and a request whose accept predicate asks for
// the count once the application holds the list: the acknowledgement
// leaves as the receive thread begins to wait for the list. Meanwhile the
// application takes a client off the list and lets it go; the predicate's
// count has that client gone.
TEST_P(ACountAskedForWhileTheApplicationHoldsTheList, IsWhatTheHolderLeaves)
{
    TCountCase const& c = GetParam();
    // Before the server, whose receive thread uses them until it stops.
    CHandOver<bool> listHeld;
    CHandOver<bool> asked;
    CHandOver<unsigned int> counted;
    Platform::FakeSocketSystem network;
    std::unique_ptr<CTestClockServer> const server = makeServer(network);
    server->accept = [&](CNetName const& address) {
        if (address == nameOf(ASKING)) {
            asked.put(true);
            if (listHeld.take())
                counted.put(c.count(*server));
        }
        return true;
    };
    ASSERT_TRUE(server->startService());
    ASSERT_TRUE(connect(network, *server, FIRST));
    ASSERT_TRUE(connect(network, *server, SECOND));
    CNetConnection* const leaving = server->findClient(nameOf(SECOND));
    unsigned int const before = c.count(*server);

    network.holdReceives(NODE_PORT);
    injectFromPeer(network, {KIND_FIRST | KIND_DATA | KIND_RELIABLE, 1, CHANNEL, 0}, 1, FIRST);
    request(network, ASKING);
    network.releaseReceives(NODE_PORT);
    ASSERT_TRUE(asked.take());
    server->lockClients();
    listHeld.put(true);
    bool const waitsForTheList = waitUntil([&] { return acknowledgedTo(network, FIRST, 0); });
    EXPECT_TRUE(server->disconnectClient(leaving));
    server->releaseClients();
    ASSERT_TRUE(waitsForTheList);

    std::optional<unsigned int> const count = counted.take();
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(static_cast<int>(before) + c.leaving, static_cast<int>(*count));
    server->disconnect();
    server->resolve();
}

INSTANTIATE_TEST_SUITE_P(Table, ACountAskedForWhileTheApplicationHoldsTheList, testing::ValuesIn(COUNT_CASES),
                         TestSupport::caseName);

// A request whose accept predicate disconnects the server is refused, and
// its host is counted no place: on the server started again, with one host
// on every place, that host's request takes the place of the other host's
// least recently heard client, as the request of a host that holds none.
TEST(AnAdmissionThatADisconnectRefuses, CountsNoPlaceForItsHost)
{
    CHandOver<bool> refused;
    bool first = true;
    Platform::FakeSocketSystem network;
    std::unique_ptr<CTestClockServer> const server = makeServer(network);
    server->maxClients = 2;
    server->accept = [&](CNetName const& address) {
        if (address == nameOf(ASKING) && std::exchange(first, false)) {
            server->disconnect();
            refused.put(true);
        }
        return true;
    };
    ASSERT_TRUE(server->startService());
    request(network, ASKING);
    ASSERT_TRUE(refused.take());
    ASSERT_TRUE(waitUntil([&] { return !server->online(); }));
    EXPECT_EQ(0u, server->clients());

    ASSERT_TRUE(server->startService());
    ASSERT_TRUE(connect(network, *server, FIRST));
    ASSERT_TRUE(connect(network, *server, SECOND));
    request(network, ASKING);
    EXPECT_EQ(NET_SV_CONFIRM_CONNECT, answerTo(network, ASKING));
    EXPECT_EQ(1u, headsSentTo(network, FIRST, {0, 0, 0, NET_SV_FORCE_DISCONNECT}));
    EXPECT_EQ(nullptr, server->findClient(nameOf(FIRST)));
    EXPECT_NE(nullptr, server->findClient(nameOf(SECOND)));
    server->disconnect();
    server->resolve();
}

}  // namespace CountedUnderTheListTest

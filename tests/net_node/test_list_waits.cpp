// The receive thread's waits for a server's client list, which the
// application holds: what the batch acknowledged leaves before any of them,
// whatever code waits (the server's own, or the application's accept
// predicate), and a stop from the thread that holds the list ends them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::waitUntil;

namespace {

constexpr unsigned short LISTED_CHANNEL = 72;
Platform::SocketAddress const LISTED{Platform::LOOPBACK_ADDRESS, 7200};
Platform::SocketAddress const ASKING{Platform::LOOPBACK_ADDRESS, 7201};
// Its datagrams hold the receive thread in `read` until the test lets it go.
Platform::SocketAddress const HOLDER{Platform::LOOPBACK_ADDRESS, 7202};

// A server that counts the datagrams its receive thread begins to read, and
// holds that thread at one from HOLDER.
class CListedServer : public CTestClockServer {
public:
    explicit CListedServer(Platform::SocketSystem& sockets) : CTestClockServer(sockets) { port = NODE_PORT; }
    ~CListedServer() override
    {
        released.store(true);
        stopThreads();
    }

    void read(CNetPackage* package, unsigned int length) override
    {
        reads.fetch_add(1);
        if (currentSource() == CNetName(HOLDER.address, HOLDER.port)) {
            held.store(true);
            waitUntil([&] { return released.load(); });
            return;
        }
        CNetServer::read(package, length);
    }

    std::atomic<unsigned int> reads{0};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

void sendFrom(Platform::FakeSocketSystem& network, Platform::SocketAddress const& from, TNetPackageHead const& head,
              unsigned char const* payload = nullptr)
{
    std::vector<unsigned char> bytes(HEADER_SIZE);
    head.write(bytes.data());
    if (payload)
        bytes.insert(bytes.end(), payload, payload + head.size);
    network.inject(from, NODE_PORT, bytes.data(), bytes.size());
}

bool connectClient(Platform::FakeSocketSystem& network, CNetServer& server, Platform::SocketAddress const& client)
{
    unsigned int const before = server.clients();
    sendFrom(network, client, {0, 0, 0, NET_CL_REQUEST_CONNECT});
    return waitUntil([&] { return server.clients() == before + 1; });
}

// Walks the list as the application does.
void walkTheList(CNetServer& server)
{
    server.lockClients();
    for (unsigned int i = 0; CNetConnection* client = server.getDirect(i); ++i)
        EXPECT_NE(client, nullptr);
    server.releaseClients();
}

// What an accept predicate does with the list, waiting for it.
struct SListCall {
    char const* name;
    void (*call)(CNetServer& server);
};

SListCall const LIST_CALLS[] = {
    {"LockClientsAndWalk", walkTheList},
    {"GetClient", [](CNetServer& server) { EXPECT_NE(server.getClient(0), nullptr); }},
    {"Write", [](CNetServer& server) { EXPECT_TRUE(server.write(LISTED_CHANNEL, MODE_UNRELIABLE, "x", 1)); }},
};

class AnAcceptThatWaitsForTheList : public ::testing::TestWithParam<SListCall> {};

}  // namespace

// One batch brings a reliable message of a client and another's request; the
// accept predicate of that request waits for the list, which the
// application holds for long: the message's acknowledgement has left before.
TEST_P(AnAcceptThatWaitsForTheList, HasSentWhatTheBatchAcknowledged)
{
    Platform::FakeSocketSystem network;
    auto const owned = std::make_unique<CListedServer>(network);
    CListedServer& server = *owned;
    std::atomic<bool> asked{false};
    std::atomic<bool> listHeld{false};
    server.accept = [&](CNetName const& address) {
        if (address == CNetName(ASKING.address, ASKING.port)) {
            asked.store(true);
            EXPECT_TRUE(waitUntil([&] { return listHeld.load(); }));
            GetParam().call(server);
        }
        return true;
    };
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(connectClient(network, server, LISTED));
    // Both wait while the receive thread is held, so one batch brings them.
    sendFrom(network, HOLDER, {});
    ASSERT_TRUE(waitUntil([&] { return server.held.load(); }));
    unsigned char const byte = 'm';
    sendFrom(network, LISTED, {KIND_FIRST | KIND_DATA | KIND_RELIABLE, 1, LISTED_CHANNEL, 0}, &byte);
    sendFrom(network, ASKING, {0, 0, 0, NET_CL_REQUEST_CONNECT});
    server.released.store(true);
    ASSERT_TRUE(waitUntil([&] { return asked.load(); }));
    server.lockClients();
    listHeld.store(true);
    EXPECT_TRUE(waitUntil([&] { return acknowledgedTo(network, LISTED, 0); }));
    server.releaseClients();
    EXPECT_TRUE(waitUntil([&] { return server.clients() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Calls, AnAcceptThatWaitsForTheList, ::testing::ValuesIn(LIST_CALLS), TestSupport::caseName);

namespace {

// The application's thread that takes the list when asked, then stops the
// server holding it; and what the accept predicate has seen.
struct SListHolder {
    std::atomic<bool> mayHold{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> asked{false};

    bool hold()
    {
        mayHold.store(true);
        return waitUntil([&] { return holding.load(); });
    }
};

// How the receive thread comes to wait for the list that the application
// holds: true once it has begun the step that waits.
struct SListWait {
    char const* name;
    bool autonomous;
    bool (*begin)(Platform::FakeSocketSystem& network, CListedServer& server, SListHolder& holder);
};

bool beginWithADatagram(Platform::FakeSocketSystem& network, CListedServer& server, SListHolder& holder)
{
    unsigned int const reads = server.reads.load();
    EXPECT_TRUE(holder.hold());
    sendFrom(network, LISTED, {KIND_FIRST | KIND_DATA, 0, LISTED_CHANNEL, 0});
    return waitUntil([&] { return server.reads.load() > reads; });
}

bool beginWithARequest(Platform::FakeSocketSystem& network, CListedServer&, SListHolder& holder)
{
    sendFrom(network, ASKING, {0, 0, 0, NET_CL_REQUEST_CONNECT});
    return waitUntil([&] { return holder.asked.load(); }) && holder.hold();
}

SListWait const LIST_WAITS[] = {
    {"AClientsDatagram", false, beginWithADatagram},
    {"AClientsDatagramAutonomous", true, beginWithADatagram},
    {"AnAcceptThatWalksTheList", false, beginWithARequest},
    {"AnAcceptThatWalksTheListAutonomous", true, beginWithARequest},
};

class AStopWhileTheApplicationHoldsTheList : public ::testing::TestWithParam<SListWait> {};

}  // namespace

// A walk of the list decides to stop the server while the receive thread
// waits for that list: the stop returns.
TEST_P(AStopWhileTheApplicationHoldsTheList, Returns)
{
    Platform::FakeSocketSystem network;
    auto const owned = std::make_unique<CListedServer>(network);
    CListedServer& server = *owned;
    SListHolder holder;
    server.accept = [&](CNetName const& address) {
        if (address == CNetName(ASKING.address, ASKING.port)) {
            holder.asked.store(true);
            EXPECT_TRUE(waitUntil([&] { return holder.holding.load(); }));
            walkTheList(server);
        }
        return true;
    };
    server.openChannel(LISTED_CHANNEL, [](CNetConnection*, unsigned char, void const*, unsigned int) {});
    if (GetParam().autonomous)
        server.makeAutonomous();
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(connectClient(network, server, LISTED));
    std::atomic<bool> mayStop{false};
    std::atomic<bool> stopped{false};
    std::thread application([&] {
        waitUntil([&] { return holder.mayHold.load(); });
        server.lockClients();
        holder.holding.store(true);
        waitUntil([&] { return mayStop.load(); });
        server.disconnect();
        server.releaseClients();
        stopped.store(true);
    });
    EXPECT_TRUE(GetParam().begin(network, server, holder));
    holder.mayHold.store(true);
    mayStop.store(true);
    if (!waitUntil([&] { return stopped.load(); })) {
        // The stop joins a receive thread that waits for the list it holds:
        // neither can go on, and no thread may be killed.
        std::fprintf(stderr, "the stop waits for a receive thread that waits for the list it holds\n");
        std::_Exit(EXIT_FAILURE);
    }
    application.join();
    EXPECT_FALSE(server.online());
    EXPECT_EQ(server.clients(), 0u);
    server.resolve();
    EXPECT_EQ(server.memoryInUse(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, AStopWhileTheApplicationHoldsTheList, ::testing::ValuesIn(LIST_WAITS),
                         TestSupport::caseName);

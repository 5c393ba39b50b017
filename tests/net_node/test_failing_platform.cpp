// Every platform call of a node's run made to throw in turn: the n-th call,
// for n = 1, 2, ... until a run makes fewer calls, under a peer that
// connects, sends a message, makes one receive fail and leaves. After each
// run the node is working (it saw the whole run) or stopped with the event
// of that stop (the socket given up: reason 14), never crashed, hung or
// leaking, and what its receive thread threw waits for resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/failing_sockets.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using Platform::FailingSocketSystem;
using TestSupport::waitUntil;

namespace {

constexpr unsigned short SWEPT_CHANNEL = 61;
constexpr unsigned int MESSAGE_SIZE = 100;
// Ticks often enough that some calls of a run are the tick thread's.
constexpr unsigned long long SWEPT_TICK = 2000;
// How long the peer waits for an answer before it asks again: what it sent
// may have gone to a socket being replaced. A bound for failure, not a pace.
constexpr auto ANSWER_PATIENCE = std::chrono::milliseconds(200);
constexpr unsigned int ASKS = 50;
// No run of either endpoint makes this many calls.
constexpr unsigned long long MOST_CALLS = 5000;

// One run with the n-th call throwing: the node, what it saw, and the
// exceptions its resolve passed on.
struct SRun {
    Platform::FakeSocketSystem network;
    FailingSocketSystem failing{network};
    CEventLog events;
    unsigned int failedCallsResolved = 0;
};

// The run under way, for the channel handlers, which are plain functions.
std::atomic<SRun*> currentRun{nullptr};

void recordMessage(CNetConnection*, unsigned char, void const*, unsigned int size)
{
    currentRun.load()->events.add("message " + std::to_string(size));
}

// Delivers what waits; what a resolve throws must be the failed call, once.
void resolveAll(SRun& run, CNetNode& node)
{
    try {
        node.resolve();
    } catch (FailingSocketSystem::FailedCall const&) {
        ++run.failedCallsResolved;
    }
}

// Asks with `ask` until `answered` holds, the node having had the chance to
// lose what was asked; false when no answer came.
template <class Ask, class Answered>
bool askUntil(SRun& run, CNetNode& node, Ask ask, Answered answered)
{
    for (unsigned int attempt = 0; attempt < ASKS; ++attempt) {
        ask();
        if (waitUntil([&] {
                resolveAll(run, node);
                return answered();
            }, ANSWER_PATIENCE))
            return true;
    }
    return false;
}

// Fails the next receive of the socket at `port` and waits until the node
// has opened its new socket (it binds it before it asks for its buffers) or
// given up: what a peer sends meanwhile is lost with the old socket.
template <class Down>
bool failReceive(SRun& run, CNetNode& node, std::uint16_t port, Down down)
{
    unsigned long long const opened = run.failing.calls("setBufferSizes");
    run.network.failNextReceive(port);
    return waitUntil([&] {
        resolveAll(run, node);
        return run.failing.calls("setBufferSizes") > opened || down();
    });
}

// A start that the failed call broke returns false or throws it; the next start works.
template <class Start>
void startOnce(Start start)
{
    bool started = false;
    try {
        started = start();
    } catch (FailingSocketSystem::FailedCall const&) {
    }
    if (!started) {
        EXPECT_TRUE(start()) << "a second start failed";
    }
}

// The peer is a client: it asks to connect, sends a reliable message, fails
// one receive of the server, and leaves with NET_DISCONNECT.
void runServer(SRun& run, bool autonomous)
{
    auto const owned = makeServer(run.failing);
    CNetServer& server = *owned;
    server.tickInterval = SWEPT_TICK;
    server.onConnected = [&](CNetConnection*) { run.events.add("connected"); };
    server.onDropped = [&](CNetConnection*, unsigned int reason) { run.events.add("dropped " + std::to_string(reason)); };
    server.onClientEvent = [&](CNetName const&, unsigned int reason) {
        run.events.add("client event " + std::to_string(reason));
    };
    server.openChannel(SWEPT_CHANNEL, recordMessage);
    if (autonomous)
        server.makeAutonomous();
    startOnce([&] { return server.startService(); });

    bool const gaveUp = [&] {
        auto const down = [&] { return run.events.has("client event 14"); };
        auto const confirmations = [&] { return headsSentTo(run.network, PEER, {0, 0, 0, NET_SV_CONFIRM_CONNECT}); };
        auto const request = [&] { injectFromPeer(run.network, {0, 0, 0, NET_CL_REQUEST_CONNECT}); };
        if (!askUntil(run, server, request, [&] { return confirmations() > 0 || down(); }))
            return false;
        // A known client's request is answered again: the answer shows the
        // reopened socket at work.
        unsigned int const before = confirmations();
        if (!failReceive(run, server, NODE_PORT, down) ||
            !askUntil(run, server, request, [&] { return confirmations() > before || down(); }))
            return false;
        TNetPackageHead const fragment{KIND_FIRST | KIND_DATA | KIND_RELIABLE, MESSAGE_SIZE, SWEPT_CHANNEL, 0};
        if (!askUntil(run, server, [&] { injectFromPeer(run.network, fragment, MESSAGE_SIZE); },
                      [&] { return acknowledgedTo(run.network, PEER, 0) || down(); }))
            return false;
        return askUntil(run, server, [&] { injectFromPeer(run.network, {0, 0, 0, NET_DISCONNECT}); },
                        [&] { return run.events.has("dropped 9") || down(); });
    }();
    EXPECT_TRUE(gaveUp) << "the server answered no longer";

    std::vector<std::string> const working{"connected", "message 100", "dropped 9"};
    std::vector<std::string> stopped = run.events.all();
    if (run.events.has("client event 14")) {
        // What came before the stop, each once, then the stop's event.
        EXPECT_EQ(stopped.back(), "client event 14");
        stopped.pop_back();
        EXPECT_EQ(stopped, std::vector<std::string>(working.begin(), working.begin() + stopped.size()));
        EXPECT_FALSE(server.online());
    } else {
        EXPECT_EQ(stopped, working);
        // Unless it is reopening its socket after a receive that threw.
        EXPECT_TRUE(waitUntil([&] { return server.online(); }));
    }
    EXPECT_NO_THROW(server.disconnect());
    resolveAll(run, server);
    EXPECT_FALSE(server.online());
    EXPECT_EQ(server.pendingEvents(), 0u);
    EXPECT_EQ(server.clients(), 0u);
    EXPECT_EQ(server.memoryInUse(), 0u);
}

// A client whose clock stands still. The run's handshake ends with the
// peer's confirmation, however long a loaded machine keeps the test from
// sending it: on the real clock the client gives up after 2 s (NET_TIMEOUT)
// and the run ends early, blaming no failed call.
class CStillClient : public CNetClient {
public:
    using CNetClient::CNetClient;
    // Before the client part goes: the receive thread reads the clock.
    ~CStillClient() override { stopThreads(); }
    unsigned long long netTime() override { return STILL_TIME; }

private:
    static constexpr unsigned long long STILL_TIME = 1000000;
};

constexpr std::uint16_t SWEPT_SERVER_PORT = 7300;
Platform::SocketAddress const SWEPT_SERVER{Platform::LOOPBACK_ADDRESS, SWEPT_SERVER_PORT};

// The peer is a server: it confirms the client's request, sends it a
// reliable message across one failed receive, and shuts down.
void runClient(SRun& run, bool autonomous)
{
    auto const owned = std::make_unique<CStillClient>(run.failing);
    CNetClient& client = *owned;
    client.port = NODE_PORT;
    client.tickInterval = SWEPT_TICK;
    client.onEstablished = [&](CNetConnection*) { run.events.add("established"); };
    client.onDisconnected = [&](CNetConnection*, unsigned int reason) {
        run.events.add("disconnected " + std::to_string(reason));
    };
    client.onFailed = [&](CNetConnection*, unsigned int reason) { run.events.add("failed " + std::to_string(reason)); };
    client.openChannel(SWEPT_CHANNEL, recordMessage);
    if (autonomous)
        client.makeAutonomous();
    startOnce([&] { return client.connectTo(CNetName(SWEPT_SERVER.address, SWEPT_SERVER.port)); });
    std::uint16_t const bound = client.port;

    bool const gaveUp = [&] {
        auto const down = [&] { return run.events.has("disconnected 14"); };
        auto const toClient = [&](TNetPackageHead const& head, std::size_t payload = 0) {
            injectFromPeer(run.network, head, payload, SWEPT_SERVER, bound);
        };
        if (!askUntil(run, client, [&] { toClient({0, 0, 0, NET_SV_CONFIRM_CONNECT}); },
                      [&] { return !client.isConnecting() || down(); }))
            return false;
        if (!failReceive(run, client, bound, down))
            return false;
        TNetPackageHead const fragment{KIND_FIRST | KIND_DATA | KIND_RELIABLE, MESSAGE_SIZE, SWEPT_CHANNEL, 0};
        if (!askUntil(run, client, [&] { toClient(fragment, MESSAGE_SIZE); },
                      [&] { return acknowledgedTo(run.network, SWEPT_SERVER, 0) || down(); }))
            return false;
        return askUntil(run, client, [&] { toClient({0, 0, 0, NET_SV_SERVER_SHUTDOWN}); },
                        [&] { return run.events.has("disconnected 5") || down(); });
    }();
    EXPECT_TRUE(gaveUp) << "the client answered no longer";

    std::vector<std::string> const working{"established", "message 100", "disconnected 5"};
    std::vector<std::string> seen = run.events.all();
    ASSERT_FALSE(seen.empty());
    // Either end stops the client: the server's shutdown or the socket given up.
    if (seen.back() == "disconnected 14")
        seen.pop_back();
    else
        EXPECT_EQ(seen.size(), working.size());
    EXPECT_EQ(seen, std::vector<std::string>(working.begin(), working.begin() + std::min(seen.size(), working.size())));
    EXPECT_TRUE(waitUntil([&] { return !client.online(); }));
    EXPECT_NO_THROW(client.disconnect());
    resolveAll(run, client);
    EXPECT_EQ(client.pendingEvents(), 0u);
    EXPECT_EQ(client.memoryInUse(), 0u);
}

struct SSweep {
    char const* name;
    void (*run)(SRun& run, bool autonomous);
    bool autonomous;
};

SSweep const SWEEPS[] = {
    {"ServerResolvable", runServer, false},
    {"ServerAutonomous", runServer, true},
    {"ClientResolvable", runClient, false},
    {"ClientAutonomous", runClient, true},
};

class AFailingPlatformCall : public ::testing::TestWithParam<SSweep> {};

}  // namespace

TEST_P(AFailingPlatformCall, LeavesTheNodeWorkingOrStoppedWithItsEvent)
{
    SSweep const& sweep = GetParam();
    unsigned long long call = 1;
    std::set<std::string> failedCalls;
    for (; call <= MOST_CALLS; ++call) {
        SRun run;
        currentRun.store(&run);
        run.failing.failCall(call);
        sweep.run(run, sweep.autonomous);
        currentRun.store(nullptr);
        bool const failed = run.failing.failed();
        // What the receive thread threw reached resolve; the application's own calls threw it themselves.
        EXPECT_LE(run.failedCallsResolved, failed ? 1u : 0u) << "call " << call;
        if (HasFailure()) {
            ADD_FAILURE() << "with call " << call << " (" << run.failing.failedCall() << ") failing";
            return;
        }
        if (!failed)
            break;
        failedCalls.insert(run.failing.failedCall());
    }
    EXPECT_LE(call, MOST_CALLS);
    // The sweep's reach, for the log.
    std::cout << sweep.name << ": every one of " << call - 1 << " calls failed in turn, of them "
              << ::testing::PrintToString(failedCalls) << "\n";
    RecordProperty("calls", static_cast<int>(call - 1));
}

INSTANTIATE_TEST_SUITE_P(Sweeps, AFailingPlatformCall, ::testing::ValuesIn(SWEEPS), TestSupport::caseName);

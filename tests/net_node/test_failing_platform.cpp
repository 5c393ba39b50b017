// Every platform call of a node's run made to throw in turn, and with it
// the run's own application code (its callbacks, the server's accept): for
// each kind of call the n-th, for n = 1, 2, ... until a run ends before it,
// and the n-th and the next together. The peer connects, sends a message,
// makes one receive fail and leaves; ticks come at fixed steps, sent by the
// test, so each run makes its calls in the same order. After each run the
// node is working (it saw the whole run) or stopped with the event of that
// stop (the socket given up: reason 14), never crashed, hung or leaking; no
// socket call's exception reaches the application, and of the application
// code's own, resolve passes on each one that a resolve ran and the first
// one of those that ran elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/failing_sockets.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/bounded_stop.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using Platform::FailingSocketSystem;
using eCall = FailingSocketSystem::eCall;
using TestSupport::waitUntil;

namespace {

constexpr unsigned short SWEPT_CHANNEL = 61;
constexpr unsigned int MESSAGE_SIZE = 100;
// The node's own ticks never come in a run: the test sends them.
constexpr unsigned long long NO_TICKS = 3600000000ull;
// How often a step is asked again after a failed call lost its answer.
constexpr unsigned int ASKS = 8;
// No run of either endpoint makes this many calls of one kind.
constexpr unsigned long long MOST_CALLS = 500;

std::string callName(FailingSocketSystem::FailedCall const& call)
{
    return std::string(FailingSocketSystem::name(call.call)) + " " + std::to_string(call.number);
}

// One run with chosen calls throwing: the node, what it saw, and where the
// exceptions of its application code went.
struct SRun {
    Platform::FakeSocketSystem network;
    FailingSocketSystem failing{network};
    CEventLog events;
    bool resolvable = true;
    // The thread inside the test's resolve, which runs the callbacks there.
    std::atomic<std::thread::id> resolving{};
    std::mutex mutex;
    // The test's resolves so far; what each one passed on, and which one ran
    // the callbacks that threw there.
    unsigned int resolves = 0;
    std::vector<std::pair<std::string, unsigned int>> arrived;
    std::vector<std::pair<std::string, unsigned int>> thrownInResolve;
    std::vector<std::string> thrownElsewhere;

    // Application code of the run: records `event`, if any, then counts
    // its call, which may throw.
    void enter(std::string const& event)
    {
        if (!event.empty())
            events.add(event);
        try {
            failing.count(eCall::Application);
        } catch (FailingSocketSystem::FailedCall const& failed) {
            std::lock_guard lock(mutex);
            if (resolving.load() == std::this_thread::get_id())
                thrownInResolve.emplace_back(callName(failed), resolves);
            else
                thrownElsewhere.push_back(callName(failed));
            throw;
        }
    }
    // What reached resolve: each throw of a callback that a resolve ran,
    // from that resolve, once; of the others the first, and a later one only
    // where a resolve had taken the one kept before it, so none without a
    // resolve between them (an autonomous run resolves only at its end).
    void expectArrivals()
    {
        std::lock_guard lock(mutex);
        std::vector<std::pair<std::string, unsigned int>> ranByResolve = thrownInResolve;
        std::size_t nextKept = 0;
        unsigned int kept = 0;
        for (auto const& [arrival, resolve] : arrived) {
            auto const found = std::find(ranByResolve.begin(), ranByResolve.end(), std::pair(arrival, resolve));
            if (found != ranByResolve.end()) {
                ranByResolve.erase(found);
                continue;
            }
            auto const at = std::find(thrownElsewhere.begin() + static_cast<std::ptrdiff_t>(nextKept),
                                      thrownElsewhere.end(), arrival);
            EXPECT_TRUE(at != thrownElsewhere.end()) << arrival << " reached resolve out of turn";
            if (at == thrownElsewhere.end())
                continue;
            EXPECT_TRUE(kept > 0 || at == thrownElsewhere.begin()) << arrival << " came before the first one kept";
            nextKept = static_cast<std::size_t>(at - thrownElsewhere.begin()) + 1;
            ++kept;
        }
        EXPECT_TRUE(ranByResolve.empty()) << ::testing::PrintToString(ranByResolve) << " left their resolve";
        EXPECT_EQ(kept > 0, !thrownElsewhere.empty()) << "the first one kept";
        if (!resolvable) {
            EXPECT_LE(kept, 1u) << "more than the first one kept";
        }
    }
};

// The run under way, for the channel handlers, which are plain functions.
std::atomic<SRun*> currentRun{nullptr};

void recordMessage(CNetConnection*, unsigned char, void const*, unsigned int size)
{
    currentRun.load()->enter("message " + std::to_string(size));
}

// Delivers what waits, keeping what it throws.
void resolveAll(SRun& run, CNetNode& node)
{
    {
        std::lock_guard lock(run.mutex);
        ++run.resolves;
    }
    run.resolving.store(std::this_thread::get_id());
    try {
        node.resolve();
    } catch (FailingSocketSystem::FailedCall const& failed) {
        std::lock_guard lock(run.mutex);
        run.arrived.emplace_back(callName(failed), run.resolves);
    }
    run.resolving.store({});
}

// Polls `condition`, delivering what waits for a resolvable node between
// looks; an autonomous one delivers on its own, and a resolve there could
// wake its receive thread at a time of its own.
template <class Condition>
bool pollUntil(SRun& run, CNetNode& node, Condition condition)
{
    return waitUntil([&] {
        if (run.resolvable)
            resolveAll(run, node);
        return condition();
    });
}

// The node reads its socket in a receive begun after `begun`: what reaches
// the socket now is read, and what came before was handled.
bool receivingSince(SRun const& run, unsigned long long begun)
{
    return run.failing.receiving() && run.failing.receivesBegun() > begun;
}

// Sends with `ask` while the node reads its socket, until `answered` holds;
// asks again only when a call failed on the way and the node went back to
// its socket unanswered. False when no answer came.
template <class Ask, class Answered>
bool askUntil(SRun& run, CNetNode& node, Ask ask, Answered answered)
{
    for (unsigned int attempt = 0; attempt < ASKS; ++attempt) {
        if (!pollUntil(run, node, [&] { return run.failing.receiving() || answered(); }))
            return false;
        if (answered())
            return true;
        std::size_t const failures = run.failing.failedCalls().size();
        unsigned long long const begun = run.failing.receivesBegun();
        ask();
        bool askAgain = false;
        if (!pollUntil(run, node, [&] {
                // Looked at first: an answer sent before the node went back
                // to its socket shows below.
                bool const handled = receivingSince(run, begun);
                if (answered())
                    return true;
                askAgain = handled && run.failing.failedCalls().size() > failures;
                return askAgain;
            }))
            return false;
        if (!askAgain)
            return true;
    }
    return false;
}

// Sends the node a tick, as its tick thread does, and waits until it has
// handled it or is down.
template <class Down>
bool tick(SRun& run, CNetNode& node, std::uint16_t port, Down down)
{
    Platform::SocketAddress const self{Platform::LOOPBACK_ADDRESS, port};
    if (!pollUntil(run, node, [&] { return run.failing.receiving() || down(); }))
        return false;
    unsigned long long const begun = run.failing.receivesBegun();
    injectFromPeer(run.network, {0, 0, NET_TICK, 0}, 0, self, port);
    return pollUntil(run, node, [&] { return receivingSince(run, begun) || down(); });
}

// Fails the receive under way at `port` and waits until the node reads its
// new socket or has given up.
template <class Down>
bool failReceive(SRun& run, CNetNode& node, std::uint16_t port, Down down)
{
    if (!pollUntil(run, node, [&] { return run.failing.receiving() || down(); }))
        return false;
    unsigned long long const begun = run.failing.receivesBegun();
    run.network.failNextReceive(port);
    return pollUntil(run, node, [&] { return receivingSince(run, begun) || down(); });
}

// A start that a failed call broke returns false; one of the next ones works.
template <class Start>
void startOnce(Start start)
{
    constexpr unsigned int STARTS = 3;
    bool started = false;
    for (unsigned int attempt = 0; attempt < STARTS && !started; ++attempt)
        started = start();
    EXPECT_TRUE(started) << "no start worked";
}

// The peer is a client: it asks to connect, sends a reliable message, fails
// one receive of the server, and leaves with NET_DISCONNECT.
void runServer(SRun& run, bool autonomous)
{
    auto const owned = makeServer(run.failing);
    CNetServer& server = *owned;
    server.tickInterval = NO_TICKS;
    server.accept = [&](CNetName const&) {
        run.enter("");
        return true;
    };
    server.onConnected = [&](CNetConnection*) { run.enter("connected"); };
    server.onDropped = [&](CNetConnection*, unsigned int reason) { run.enter("dropped " + std::to_string(reason)); };
    server.onClientEvent = [&](CNetName const&, unsigned int reason) {
        run.enter("client event " + std::to_string(reason));
    };
    server.openChannel(SWEPT_CHANNEL, recordMessage);
    if (autonomous)
        server.makeAutonomous();
    startOnce([&] { return server.startService(); });

    bool const gaveUp = [&] {
        auto const down = [&] { return run.events.has("client event 14"); };
        auto const confirmations = [&] { return headsSentTo(run.network, PEER, {0, 0, 0, NET_SV_CONFIRM_CONNECT}); };
        auto const request = [&] { injectFromPeer(run.network, {0, 0, 0, NET_CL_REQUEST_CONNECT}); };
        if (!askUntil(run, server, request, [&] { return confirmations() > 0 || down(); }) ||
            !tick(run, server, NODE_PORT, down))
            return false;
        // A known client's request is answered again: the answer shows the
        // reopened socket at work.
        unsigned int const before = confirmations();
        if (!failReceive(run, server, NODE_PORT, down) ||
            !askUntil(run, server, request, [&] { return confirmations() > before || down(); }))
            return false;
        TNetPackageHead const fragment{KIND_FIRST | KIND_DATA | KIND_RELIABLE, MESSAGE_SIZE, SWEPT_CHANNEL, 0};
        if (!askUntil(run, server, [&] { injectFromPeer(run.network, fragment, MESSAGE_SIZE); },
                      [&] { return acknowledgedTo(run.network, PEER, 0) || down(); }) ||
            !tick(run, server, NODE_PORT, down))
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
    stopWithPatience([&] { server.disconnect(); }, [&] { injectFromPeer(run.network, TNetPackageHead{}); });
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
    client.tickInterval = NO_TICKS;
    client.onEstablished = [&](CNetConnection*) { run.enter("established"); };
    client.onDisconnected = [&](CNetConnection*, unsigned int reason) {
        run.enter("disconnected " + std::to_string(reason));
    };
    client.onFailed = [&](CNetConnection*, unsigned int reason) { run.enter("failed " + std::to_string(reason)); };
    client.openChannel(SWEPT_CHANNEL, recordMessage);
    if (autonomous)
        client.makeAutonomous();
    // The port that connectTo binds, read before it: once the receive
    // thread runs, a reopening writes the member.
    std::uint16_t bound = 0;
    startOnce([&] {
        bound = static_cast<std::uint16_t>(client.port + 1);
        return client.connectTo(CNetName(SWEPT_SERVER.address, SWEPT_SERVER.port));
    });

    bool const gaveUp = [&] {
        auto const down = [&] { return run.events.has("disconnected 14"); };
        auto const toClient = [&](TNetPackageHead const& head, std::size_t payload = 0) {
            injectFromPeer(run.network, head, payload, SWEPT_SERVER, bound);
        };
        if (!askUntil(run, client, [&] { toClient({0, 0, 0, NET_SV_CONFIRM_CONNECT}); },
                      [&] { return !client.isConnecting() || down(); }) ||
            !tick(run, client, bound, down))
            return false;
        if (!failReceive(run, client, bound, down))
            return false;
        TNetPackageHead const fragment{KIND_FIRST | KIND_DATA | KIND_RELIABLE, MESSAGE_SIZE, SWEPT_CHANNEL, 0};
        if (!askUntil(run, client, [&] { toClient(fragment, MESSAGE_SIZE); },
                      [&] { return acknowledgedTo(run.network, SWEPT_SERVER, 0) || down(); }) ||
            !tick(run, client, bound, down))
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
    stopWithPatience([&] { client.disconnect(); },
                     [&] { injectFromPeer(run.network, TNetPackageHead{}, 0, SWEPT_SERVER, bound); });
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

constexpr eCall SWEPT_CALLS[] = {
    eCall::OpenDatagramSocket, eCall::LookupHost, eCall::Bind,      eCall::LocalPort,  eCall::SetBufferSizes,
    eCall::SendBatch,          eCall::ReceiveBatch, eCall::Wake,    eCall::LastError,  eCall::Application,
};

// One run with the calls `failing` throwing; the calls that threw.
std::vector<FailingSocketSystem::FailedCall> runFailing(SSweep const& sweep,
                                                        std::vector<FailingSocketSystem::FailedCall> const& failing)
{
    SRun run;
    run.resolvable = !sweep.autonomous;
    for (FailingSocketSystem::FailedCall const& call : failing)
        run.failing.failCall(call.call, call.number);
    currentRun.store(&run);
    sweep.run(run, sweep.autonomous);
    currentRun.store(nullptr);
    run.expectArrivals();
    std::vector<FailingSocketSystem::FailedCall> const failed = run.failing.failedCalls();
    if (::testing::Test::HasFailure()) {
        std::vector<std::string> names;
        for (FailingSocketSystem::FailedCall const& call : failed)
            names.push_back(callName(call));
        ADD_FAILURE() << "with " << ::testing::PrintToString(names) << " failing";
    }
    return failed;
}

class AFailingPlatformCall : public ::testing::TestWithParam<SSweep> {};

}  // namespace

TEST_P(AFailingPlatformCall, LeavesTheNodeWorkingOrStoppedWithItsEvent)
{
    SSweep const& sweep = GetParam();
    std::map<std::string, unsigned long long> reach;
    for (eCall const kind : SWEPT_CALLS) {
        unsigned long long call = 1;
        for (; call <= MOST_CALLS; ++call) {
            FailingSocketSystem::FailedCall const nth(kind, call);
            if (runFailing(sweep, {nth}).empty() || HasFailure())
                break;
            // The next call of the kind failing too, as a failure that lasts does.
            runFailing(sweep, {nth, FailingSocketSystem::FailedCall(kind, call + 1)});
            if (HasFailure())
                return;
        }
        if (HasFailure())
            return;
        EXPECT_LE(call, MOST_CALLS);
        reach[FailingSocketSystem::name(kind)] = call - 1;
    }
    // The sweep's reach, for the log: how many calls of each kind failed in turn.
    std::cout << sweep.name << ": " << ::testing::PrintToString(reach) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Sweeps, AFailingPlatformCall, ::testing::ValuesIn(SWEEPS), TestSupport::caseName);

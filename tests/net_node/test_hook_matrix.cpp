// Every place where a node runs application code (each callback of both
// endpoints, each side's channel handler, the server's accept predicate)
// crossed with every call that code may make there, in both modes, over one
// run of a client and a server: it connects, sends a message each way and
// ends as the place needs. In every cell the call returns, no event of the
// run is delivered twice or, unless the call stopped or rebound a node,
// lost; what was acknowledged leaves, before the receive thread waits for
// the server's client list too, and the server holds nothing once both
// nodes have stopped, a message that the end cut short among it. Each side
// gets its peer's messages in one batch, a reliable one and then an
// unreliable one that is never resent, so a throw at the first must leave
// the rest of the batch handled. A cell that throws twice on one receive
// thread sees the first exception reach resolve, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using namespace NodeTest;
using TestSupport::COnTestClock;
using TestSupport::waitUntil;

namespace {

constexpr std::uint16_t MATRIX_SERVER_PORT = 7400;
constexpr std::uint16_t MATRIX_CLIENT_PORT = 7500;
// Nothing listens there: a connection to it fails.
constexpr std::uint16_t MATRIX_DEAD_PORT = 7600;
// Peers that ask the server to connect, once each, and are denied: one in
// the batch of the client's first request, behind it, one amid the batch of
// the client's messages.
Platform::SocketAddress const MATRIX_EARLY_PEER{Platform::LOOPBACK_ADDRESS, 7700};
Platform::SocketAddress const MATRIX_ASKING_PEER{Platform::LOOPBACK_ADDRESS, 7701};
constexpr unsigned short MATRIX_CHANNEL = 33;
constexpr unsigned long long MATRIX_TICK = 2000;
CNetName const MATRIX_SERVER(Platform::LOOPBACK_ADDRESS, MATRIX_SERVER_PORT);

// The server's places first, then the client's.
enum class ePlace {
    ServerAccept,
    ServerConnected,
    ServerMessage,
    ServerDropped,
    ServerClientEvent,
    ClientEstablished,
    ClientMessage,
    ClientDisconnected,
    ClientFailed,
};

bool onServer(ePlace place)
{
    return place <= ePlace::ServerClientEvent;
}

// The place of the same node that the run reaches next, on the same thread
// as `place` when the node is autonomous; `place` itself where the run
// reaches none.
ePlace nextPlaceOf(ePlace place)
{
    switch (place) {
    case ePlace::ServerAccept:
        return ePlace::ServerConnected;
    case ePlace::ServerConnected:
        return ePlace::ServerMessage;
    case ePlace::ServerMessage:
        return ePlace::ServerDropped;
    case ePlace::ClientEstablished:
        return ePlace::ClientMessage;
    default:
        return place;
    }
}

// Both endpoints run on clocks of their own that only the cell moves: no
// handshake, silence or resend limit passes while the machine is busy.
using CClockedServer = COnTestClock<CNetServer>;
using CClockedClient = COnTestClock<CNetClient>;

// How many reliable unordered messages, by the first ids, were acknowledged to `to`.
unsigned int acknowledgementsTo(Platform::FakeSocketSystem const& network, Platform::SocketAddress const& to)
{
    unsigned int acknowledged = 0;
    for (unsigned short id = 0; id < 8; ++id)
        acknowledged += acknowledgedTo(network, to, id) ? 1 : 0;
    return acknowledged;
}

struct SMatrixRun;
using TAction = void (*)(SMatrixRun& run, bool server);

// What application code does at a place, and whether it may end the run
// early (a stop, or a client's new connection).
struct SAction {
    char const* name;
    TAction act;
    bool serverOnly;
    bool stops;
    bool clientRebinds;
};

// What a cell's call throws. Gone once it threw again, it tells the run
// that the node has chosen which one to keep.
class CCellError : public std::runtime_error {
public:
    CCellError(char const* what, SMatrixRun& run) : std::runtime_error(what), run(run) {}
    CCellError(CCellError const&) = default;
    ~CCellError() override;

private:
    SMatrixRun& run;
};

// Both endpoints of one cell and what their callbacks saw.
struct SMatrixRun {
    ePlace place;
    SAction action;
    bool autonomous = false;
    Platform::FakeSocketSystem network;
    std::unique_ptr<CClockedServer> server = std::make_unique<CClockedServer>(network);
    std::unique_ptr<CClockedClient> client = std::make_unique<CClockedClient>(network);
    CEventLog serverEvents;
    CEventLog clientEvents;
    // How many of the client's events came before the action ran.
    std::atomic<std::size_t> clientEventsBefore{0};
    std::atomic<bool> acted{false};
    std::atomic<bool> returned{false};
    std::atomic<unsigned int> thrownToResolve{0};
    // A second throw, at the next place, and how often it reached a resolve.
    std::atomic<bool> threwAgain{false};
    // Once it threw again: the node has let one of the two exceptions go,
    // keeping the other.
    std::atomic<bool> keptOne{false};
    std::atomic<unsigned int> thrownAgainToResolve{0};
    std::atomic<unsigned int> strangeThrows{0};
    std::thread::id const testThread = std::this_thread::get_id();
    std::mutex mutex;
    // Events that a resolvable node delivered on another thread than the test's.
    std::vector<std::string> foreignDeliveries;
    // Whom each delivered reliable message came from.
    std::map<std::pair<std::uint32_t, std::uint16_t>, unsigned int> messagesFrom;
    // How often the server asked its accept about the early peer.
    std::atomic<unsigned int> earlyPeerAsked{0};
    // Where the client receives, read once it is bound.
    Platform::SocketAddress clientAddress{};
    // The acknowledgements to the client before its batch of messages went.
    unsigned int acknowledgedBefore = 0;
    // The asking peer's accept holds the client list on another thread
    // until the acknowledgement of the client's reliable message leaves.
    std::thread listHolder;
    std::atomic<bool> listHeld{false};
    std::atomic<bool> acknowledgedBeforeListWait{false};

    CNetNode& node(bool onTheServer) { return onTheServer ? static_cast<CNetNode&>(*server) : *client; }
    // The client's handshake after the cell's connectTo was confirmed.
    bool rebound() const
    {
        std::vector<std::string> const events = clientEvents.all();
        return std::find(events.begin() + static_cast<std::ptrdiff_t>(clientEventsBefore.load()), events.end(),
                         "established") != events.end();
    }
    // The call stopped a node, or rebound the client and its new
    // connection runs: the run's script goes no further.
    bool endedEarly() const { return action.stops && returned.load() && (!action.clientRebinds || rebound()); }

    // The place's own code: the cell's call, the first time it runs there.
    void at(ePlace reached)
    {
        if (throwsTwice() && reached == nextPlaceOf(place) && acted.load() && !threwAgain.exchange(true))
            throw CCellError("again", *this);
        if (reached != place || acted.exchange(true))
            return;
        if (!onServer(place))
            clientEventsBefore.store(clientEvents.size());
        // A throw comes back too: to the resolve that ran the place, or kept for the next.
        struct SReturn {
            std::atomic<bool>& returned;
            ~SReturn() { returned.store(true); }
        } const marks{returned};
        action.act(*this, onServer(place));
    }

    // Every reliable message either side sent was acknowledged. Before a
    // client leaves: an acknowledgement of message 1 that reaches the server
    // after the client's notice would read as a new request.
    bool settled()
    {
        if (client->outgoing(false).elements() > 0)
            return false;
        server->lockClients();
        bool all = true;
        for (unsigned int i = 0; CNetConnection* each = server->getDirect(i); ++i)
            all = all && each->outgoing(false).elements() == 0;
        server->releaseClients();
        return all;
    }

    // While both nodes run connected, the server gets the first of the two
    // fragments of a message, as if from the client: the run's end cuts it,
    // and the server's stop must free it. (A stopped client keeps what its
    // connection held until it connects anew or goes.)
    void holdPartMessage()
    {
        if (!client->online() || client->isConnecting() || !server->online() || server->clients() != 1)
            return;
        TNetPackageHead const part{KIND_FIRST | KIND_DATA, 2 * FRAGMENT_SIZE, MATRIX_CHANNEL, 5};
        injectFromPeer(network, part, FRAGMENT_SIZE, {Platform::LOOPBACK_ADDRESS, client->port}, MATRIX_SERVER_PORT);
        EXPECT_TRUE(until([&] { return server->memoryInUse() > 0 || !server->online(); }));
    }

    // The asking peer's accept, on the server's receive thread amid the
    // client's batch: another thread takes the client list and keeps it
    // until the acknowledgement of the batch's reliable message leaves,
    // which the receive thread must send before it waits for the list.
    bool holdTheListAmidBatch()
    {
        if (listHolder.joinable())
            return false;
        listHolder = std::thread([this] {
            server->lockClients();
            listHeld.store(true);
            // A run that the call cut short may have sent nothing to acknowledge.
            waitUntil([&] { return acknowledgementsTo(network, clientAddress) > acknowledgedBefore || endedEarly(); });
            acknowledgedBeforeListWait.store(acknowledgementsTo(network, clientAddress) > acknowledgedBefore);
            server->releaseClients();
        });
        // A stop on the way, which may hold the list, joins this thread.
        EXPECT_TRUE(waitUntil([&] { return listHeld.load() || !server->online(); }));
        return false;
    }

    // Logs what a callback of the server's or the client's saw. A
    // resolvable node delivers on the thread that resolves it, the test's,
    // unless the cell's call switches it to autonomous.
    void record(bool onTheServer, std::string event)
    {
        if (!autonomous && std::string_view(action.name) != "MakeAutonomous" && std::this_thread::get_id() != testThread) {
            std::lock_guard lock(mutex);
            foreignDeliveries.push_back(event);
        }
        (onTheServer ? serverEvents : clientEvents).add(std::move(event));
    }

    bool throwsTwice() const { return std::string_view(action.name) == "ThrowTwice"; }
    // Between the two throws of an autonomous node, both on its receive
    // thread, no resolve takes the first: the node keeps the first for the
    // next one, not the last.
    bool holdsResolves(CNetNode const* each)
    {
        return throwsTwice() && autonomous && each == &node(onServer(place)) && acted.load() && !keptOne.load();
    }

    void resolveBoth()
    {
        for (CNetNode* each : {static_cast<CNetNode*>(server.get()), static_cast<CNetNode*>(client.get())}) {
            if (holdsResolves(each))
                continue;
            try {
                each->resolve();
            } catch (std::runtime_error const& thrown) {
                if (std::string(thrown.what()) == "cell")
                    thrownToResolve.fetch_add(1);
                else if (std::string(thrown.what()) == "again")
                    thrownAgainToResolve.fetch_add(1);
                else
                    strangeThrows.fetch_add(1);
            } catch (...) {
                strangeThrows.fetch_add(1);
            }
        }
    }
    // Delivers what waits, as an application's frames do, until `condition` holds.
    template <class Condition>
    bool until(Condition condition)
    {
        return waitUntil([&] {
            resolveBoth();
            return condition();
        });
    }
    // The same, and a connection that the cell's call began has been
    // confirmed: the run goes on with it.
    template <class Condition>
    bool untilSteady(Condition condition)
    {
        return until([&] { return condition() && !(action.clientRebinds && acted.load() && !rebound()); });
    }
};

CCellError::~CCellError()
{
    if (run.threwAgain.load())
        run.keptOne.store(true);
}

// The run under way, for the channel handlers, which are plain functions.
std::atomic<SMatrixRun*> matrixRun{nullptr};

void onMessage(CNetConnection* connection, unsigned char mode, void const* data, unsigned int size, bool server)
{
    SMatrixRun& run = *matrixRun.load();
    std::string const text(static_cast<char const*>(data), size);
    run.record(server, "message " + text);
    if (mode != MODE_UNRELIABLE) {
        std::lock_guard lock(run.mutex);
        ++run.messagesFrom[{connection->getAddress().hostAddress(), connection->getAddress().port()}];
    }
    run.at(server ? ePlace::ServerMessage : ePlace::ClientMessage);
}

void writeOn(SMatrixRun& run, bool server, char const* text, unsigned char mode = MODE_RELIABLE)
{
    if (server)
        run.server->write(MATRIX_CHANNEL, mode, text, static_cast<unsigned int>(std::strlen(text)));
    else
        run.client->write(MATRIX_CHANNEL, mode, text, static_cast<unsigned int>(std::strlen(text)));
}

// Asks the server to connect from the client, and then from the early peer,
// in one batch: the client's request runs the server's accept first.
void connectInOneBatch(SMatrixRun& run)
{
    run.network.holdReceives(MATRIX_SERVER_PORT);
    ASSERT_TRUE(run.client->connectTo(MATRIX_SERVER));
    std::uint16_t const clientPort = run.client->port;
    injectFromPeer(run.network, TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}, 0, MATRIX_EARLY_PEER,
                   MATRIX_SERVER_PORT);
    EXPECT_TRUE(waitUntil([&] { return run.network.waitingFrom(MATRIX_SERVER_PORT, MATRIX_EARLY_PEER.port) > 0; }));
    EXPECT_GT(run.network.waitingFrom(MATRIX_SERVER_PORT, clientPort), 0u);
    run.network.releaseReceives(MATRIX_SERVER_PORT);
}

// Each side sends its peer a reliable message and an unreliable one, and
// each receive takes them in one batch: the server's with the asking
// peer's request between them.
void sendInBatches(SMatrixRun& run)
{
    std::uint16_t const clientPort = run.client->port;
    run.clientAddress = {Platform::LOOPBACK_ADDRESS, clientPort};
    run.acknowledgedBefore = acknowledgementsTo(run.network, run.clientAddress);
    run.network.holdReceives(MATRIX_SERVER_PORT);
    run.network.holdReceives(clientPort);
    writeOn(run, false, "c1");
    injectFromPeer(run.network, TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}, 0, MATRIX_ASKING_PEER,
                   MATRIX_SERVER_PORT);
    writeOn(run, false, "u", MODE_UNRELIABLE);
    writeOn(run, true, "s1");
    writeOn(run, true, "u", MODE_UNRELIABLE);
    EXPECT_TRUE(waitUntil([&] {
        return (run.network.waitingFrom(MATRIX_SERVER_PORT, clientPort) >= 2 &&
                run.network.waitingFrom(clientPort, MATRIX_SERVER_PORT) >= 2) ||
               run.endedEarly();
    }));
    run.network.releaseReceives(MATRIX_SERVER_PORT);
    run.network.releaseReceives(clientPort);
}

SAction const ACTIONS[] = {
    {"Throw", [](SMatrixRun& run, bool) { throw CCellError("cell", run); }, false, false, false},
    // And again at the node's next place (see SMatrixRun::at).
    {"ThrowTwice", [](SMatrixRun& run, bool) { throw CCellError("cell", run); }, false, false, false},
    {"Resolve", [](SMatrixRun& run, bool server) { run.node(server).resolve(); }, false, false, false},
    {"MakeAutonomous", [](SMatrixRun& run, bool server) { run.node(server).makeAutonomous(); }, false, false, false},
    {"MakeResolvable", [](SMatrixRun& run, bool server) { run.node(server).makeResolvable(); }, false, false, false},
    {"Disconnect", [](SMatrixRun& run, bool server) { run.node(server).disconnect(); }, false, true, false},
    {"StartService", [](SMatrixRun& run, bool) { EXPECT_TRUE(run.server->startService()); }, true, false, false},
    {"ConnectTo", [](SMatrixRun& run, bool) { EXPECT_TRUE(run.client->connectTo(MATRIX_SERVER)); }, false, true,
     true},
    {"DisconnectHoldingTheClients",
     [](SMatrixRun& run, bool) {
         run.server->lockClients();
         run.server->disconnect();
         run.server->releaseClients();
     },
     true, true, false},
    {"Online", [](SMatrixRun& run, bool server) { run.node(server).online(); }, false, false, false},
    {"Clients", [](SMatrixRun& run, bool) { run.server->clients(); }, true, false, false},
    {"Write", [](SMatrixRun& run, bool server) { writeOn(run, server, "w"); }, false, false, false},
};

bool isCall(SAction const& action, std::string_view name)
{
    return action.name == name;
}

struct SPlace {
    char const* name;
    ePlace place;
};

SPlace const PLACES[] = {
    {"ServerAccept", ePlace::ServerAccept},
    {"ServerConnected", ePlace::ServerConnected},
    {"ServerMessage", ePlace::ServerMessage},
    {"ServerDropped", ePlace::ServerDropped},
    {"ServerClientEvent", ePlace::ServerClientEvent},
    {"ClientEstablished", ePlace::ClientEstablished},
    {"ClientMessage", ePlace::ClientMessage},
    {"ClientDisconnected", ePlace::ClientDisconnected},
    {"ClientFailed", ePlace::ClientFailed},
};

struct SCell {
    std::string name;
    ePlace place;
    SAction action;
    bool autonomous;
};

// Every place with every call that its code may make: the client's code
// rebinds with connectTo, the server's with startService, and only the
// server's walks its clients.
std::vector<SCell> allCells()
{
    std::vector<SCell> cells;
    for (bool autonomous : {false, true})
        for (SPlace const& place : PLACES)
            for (SAction const& action : ACTIONS) {
                bool const server = onServer(place.place);
                if ((action.serverOnly && !server) || (action.clientRebinds && server) ||
                    (isCall(action, "ThrowTwice") && nextPlaceOf(place.place) == place.place))
                    continue;
                cells.push_back({std::string(place.name) + "_" + action.name + (autonomous ? "_Autonomous" : "_Resolvable"),
                                 place.place, action, autonomous});
            }
    return cells;
}

// The events of a whole run that nothing cut short, by the way it ends.
struct SExpected {
    std::vector<std::string> server;
    std::vector<std::string> client;
};

SExpected expectedOf(ePlace place, SAction const& action)
{
    switch (place) {
    case ePlace::ServerClientEvent:
        // Rebound, the server still lists the client, which leaves at the end.
        if (isCall(action, "StartService"))
            return {{"connected", "message c1", "message u", "client event 14", "dropped 9"},
                    {"established", "message s1", "message u"}};
        return {{"connected", "message c1", "message u", "client event 14"}, {"established", "message s1", "message u"}};
    case ePlace::ClientDisconnected:
        return {{"connected", "message c1", "message u"}, {"established", "message s1", "message u", "disconnected 3"}};
    case ePlace::ClientFailed:
        return {{"connected", "message c1", "message u", "dropped 9"},
                {"established", "message s1", "message u", "failed 12"}};
    default:
        return {{"connected", "message c1", "message u", "dropped 9"}, {"established", "message s1", "message u"}};
    }
}

// What a run that the call cut short still gives each side, exactly so
// often: what came before the call, and the other side's answer to it (a
// stopped server's notice to its established client, a leaving client's to
// the server); a new connection adds its handshake and, at the end, its
// leave.
SExpected certainOf(ePlace place, SAction const& action)
{
    SExpected certain;
    switch (place) {
    case ePlace::ServerAccept:
        break;
    case ePlace::ServerConnected:
        certain = {{"connected"}, {"established", "disconnected 5"}};
        break;
    case ePlace::ServerMessage:
        certain = {{"connected", "message c1"}, {"established", "disconnected 5"}};
        break;
    case ePlace::ClientEstablished:
        certain = {{"connected", "dropped 9"}, {"established"}};
        break;
    case ePlace::ClientMessage:
        // Stopped or rebound at the server's first message, the client
        // handles nothing more of that batch.
        certain = {expectedOf(place, action).server, {"established", "message s1"}};
        break;
    default:
        certain = expectedOf(place, action);
        break;
    }
    if (action.clientRebinds) {
        certain.server.insert(certain.server.end(), {"connected", "dropped 9"});
        certain.client.push_back("established");
    }
    return certain;
}

// Whether `log` holds each of `events` as often as it is listed there.
bool holdsAll(CEventLog const& log, std::vector<std::string> const& events)
{
    return std::all_of(events.begin(), events.end(), [&](std::string const& event) {
        return log.count(event) >= static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    });
}

// The run's end that reaches the place: the client leaves, the server
// forces it out, the server's socket fails for good, or the client's next
// handshake gets no answer.
void end(SMatrixRun& run)
{
    auto const cut = [&] { return run.endedEarly(); };
    // A stopped server's notice reaches its client before the end stops that too.
    if (cut() && onServer(run.place)) {
        EXPECT_TRUE(run.until([&] { return holdsAll(run.clientEvents, certainOf(run.place, run.action).client); }));
    }
    switch (run.place) {
    case ePlace::ServerClientEvent:
        run.network.refuseSockets(1);
        run.network.failNextReceive(MATRIX_SERVER_PORT);
        EXPECT_TRUE(run.untilSteady([&] { return run.serverEvents.has("client event 14") || cut(); }));
        return;
    case ePlace::ClientDisconnected:
        run.server->lockClients();
        if (CNetConnection* client = run.server->getDirect(0))
            run.server->disconnectClient(client);
        run.server->releaseClients();
        EXPECT_TRUE(run.untilSteady([&] { return run.clientEvents.has("disconnected 3") || cut(); }));
        return;
    case ePlace::ClientFailed:
        EXPECT_TRUE(run.client->connectTo(CNetName(Platform::LOOPBACK_ADDRESS, MATRIX_DEAD_PORT)));
        run.client->clock.advance(HANDSHAKE_TIMEOUT + 1);
        EXPECT_TRUE(run.untilSteady([&] { return run.clientEvents.has("failed 12") || cut(); }));
        return;
    default:
        run.client->disconnect();
        EXPECT_TRUE(run.untilSteady([&] { return run.serverEvents.has("dropped 9") || cut(); }));
        return;
    }
}

// How often the side sees the message that the cell's write sends: once
// where the writer has a connection to write to (the server once it has
// listed the client, the client once it is established), never where the
// connection is not listed yet, has ended or is failing.
std::size_t writesSeen(ePlace place, SAction const& action, bool bySide)
{
    if (!isCall(action, "Write"))
        return 0;
    bool const reaches = place == ePlace::ServerConnected || place == ePlace::ServerMessage ||
                         place == ePlace::ClientEstablished || place == ePlace::ClientMessage;
    return reaches && onServer(place) != bySide ? 1 : 0;
}

// Each event seen as often as a whole run gives it, or, in a run that the
// call may cut short, as often as that run still gives it where it must
// come, and otherwise no more often; the message that the cell's call
// writes as often as `writes` says.
void expectEvents(CEventLog const& log, std::vector<std::string> const& expected,
                  std::vector<std::string> const& certain, SAction const& action, std::size_t writes,
                  char const* side)
{
    std::map<std::string, std::size_t> wanted;
    for (std::string const& event : expected)
        ++wanted[event];
    std::map<std::string, std::size_t> seen;
    for (std::string const& event : log.all())
        if (event != "message w")
            ++seen[event];
    EXPECT_EQ(log.count("message w"), writes) << side;
    if (!action.stops) {
        EXPECT_EQ(seen, wanted) << side << ": " << ::testing::PrintToString(log.all());
        return;
    }
    std::map<std::string, std::size_t> must;
    for (std::string const& event : certain)
        ++must[event];
    for (auto const& [event, times] : must)
        EXPECT_EQ(seen[event], times) << side << ": " << event << " in " << ::testing::PrintToString(log.all());
    // A new connection may see each event of a connection once more.
    std::size_t const again = action.clientRebinds ? 1 : 0;
    for (auto const& [event, times] : seen)
        EXPECT_LE(times, std::max<std::size_t>(wanted[event], 1) + again) << side << ": " << event;
}

class AHookCall : public ::testing::TestWithParam<SCell> {};

}  // namespace

TEST_P(AHookCall, ReturnsAndLosesNothing)
{
    SCell const& cell = GetParam();
    auto const run = std::make_unique<SMatrixRun>();
    run->place = cell.place;
    run->action = cell.action;
    run->autonomous = cell.autonomous;
    matrixRun.store(run.get());
    CClockedServer& server = *run->server;
    CClockedClient& client = *run->client;
    server.port = MATRIX_SERVER_PORT;
    server.tickInterval = MATRIX_TICK;
    client.port = MATRIX_CLIENT_PORT;
    client.tickInterval = MATRIX_TICK;
    server.accept = [&](CNetName const& from) {
        if (from == nameOf(MATRIX_ASKING_PEER))
            return run->holdTheListAmidBatch();
        if (from == nameOf(MATRIX_EARLY_PEER)) {
            run->earlyPeerAsked.fetch_add(1);
            return false;
        }
        run->at(ePlace::ServerAccept);
        return true;
    };
    server.onConnected = [&](CNetConnection*) {
        run->record(true, "connected");
        run->at(ePlace::ServerConnected);
    };
    server.onDropped = [&](CNetConnection*, unsigned int reason) {
        run->record(true, "dropped " + std::to_string(reason));
        run->at(ePlace::ServerDropped);
    };
    server.onClientEvent = [&](CNetName const&, unsigned int reason) {
        run->record(true, "client event " + std::to_string(reason));
        run->at(ePlace::ServerClientEvent);
    };
    server.openChannel(MATRIX_CHANNEL, [](CNetConnection* connection, unsigned char mode, void const* data,
                                          unsigned int size) { onMessage(connection, mode, data, size, true); });
    client.onEstablished = [&](CNetConnection*) {
        run->record(false, "established");
        run->at(ePlace::ClientEstablished);
    };
    client.onDisconnected = [&](CNetConnection*, unsigned int reason) {
        run->record(false, "disconnected " + std::to_string(reason));
        run->at(ePlace::ClientDisconnected);
    };
    client.onFailed = [&](CNetConnection*, unsigned int reason) {
        run->record(false, "failed " + std::to_string(reason));
        run->at(ePlace::ClientFailed);
    };
    client.openChannel(MATRIX_CHANNEL, [](CNetConnection* connection, unsigned char mode, void const* data,
                                          unsigned int size) { onMessage(connection, mode, data, size, false); });
    if (cell.autonomous) {
        server.makeAutonomous();
        client.makeAutonomous();
    }

    ASSERT_TRUE(server.startService());
    connectInOneBatch(*run);
    auto const cut = [&] { return run->endedEarly(); };
    // Settled: what the client wrote at its place was acknowledged before
    // the batches go, so that the next acknowledgement is the batch's.
    EXPECT_TRUE(run->untilSteady([&] {
        return (run->clientEvents.has("established") && run->serverEvents.has("connected") && run->settled()) ||
               cut();
    }));
    if (!cut()) {
        sendInBatches(*run);
        EXPECT_TRUE(run->untilSteady([&] {
            return (run->serverEvents.has("message c1") && run->clientEvents.has("message s1") &&
                    run->serverEvents.has("message u") && run->clientEvents.has("message u") &&
                    run->listHeld.load() && run->settled()) ||
                   cut();
        }));
    }
    if (!cut())
        run->holdPartMessage();
    end(*run);
    EXPECT_TRUE(run->until([&] { return run->returned.load(); })) << "the call at the place did not return";
    if (cell.action.clientRebinds) {
        EXPECT_TRUE(run->until([&] { return run->rebound(); }))
            << "the new connection's handshake never ended; the client saw "
            << ::testing::PrintToString(run->clientEvents.all()) << ", and is connecting: " << client.isConnecting();
    }
    if (cell.place == ePlace::ServerClientEvent && isCall(cell.action, "StartService")) {
        EXPECT_TRUE(run->until([&] { return server.online(); }));
    }

    client.disconnect();
    // A server that runs hears the client leave before it stops.
    EXPECT_TRUE(run->until([&] { return server.clients() == 0 || !server.online(); }));
    server.disconnect();
    EXPECT_TRUE(run->until([&] { return server.pendingEvents() == 0 && client.pendingEvents() == 0; }));
    EXPECT_FALSE(server.online());
    EXPECT_FALSE(client.online());
    // A batch that a cut run left to the server held the list as well.
    if (run->listHolder.joinable())
        run->listHolder.join();

    SExpected const expected = expectedOf(cell.place, cell.action);
    SExpected const certain = certainOf(cell.place, cell.action);
    expectEvents(run->serverEvents, expected.server, certain.server, cell.action,
                 writesSeen(cell.place, cell.action, true), "server");
    expectEvents(run->clientEvents, expected.client, certain.client, cell.action,
                 writesSeen(cell.place, cell.action, false), "client");
    bool const throws = isCall(cell.action, "Throw") || isCall(cell.action, "ThrowTwice");
    EXPECT_EQ(run->thrownToResolve.load(), throws ? 1u : 0u);
    // Of two throws on the receive thread, the first reaches resolve.
    EXPECT_EQ(run->threwAgain.load(), isCall(cell.action, "ThrowTwice"));
    EXPECT_EQ(run->thrownAgainToResolve.load(), isCall(cell.action, "ThrowTwice") && !cell.autonomous ? 1u : 0u);
    EXPECT_EQ(run->strangeThrows.load(), 0u);
    {
        std::lock_guard lock(run->mutex);
        EXPECT_EQ(run->foreignDeliveries, std::vector<std::string>{}) << "delivered on another thread than the resolve's";
    }
    // Every message delivered was acknowledged to its sender, each by its own id.
    {
        std::lock_guard lock(run->mutex);
        for (auto const& [from, messages] : run->messagesFrom)
            EXPECT_GE(acknowledgementsTo(run->network, {from.first, from.second}), messages)
                << "to port " << from.second;
    }
    // What the server's accept threw at the client's request left the rest
    // of its batch handled; a stop there may end it: on the server's receive
    // thread, or from a resolve that delivers the connection while that
    // thread still handles the batch (a stop asked first ends it).
    bool const stopsAmidFirstBatch =
        cell.action.stops && (cell.place == ePlace::ServerAccept || cell.place == ePlace::ServerConnected);
    EXPECT_LE(run->earlyPeerAsked.load(), 1u);
    if (!stopsAmidFirstBatch) {
        EXPECT_EQ(run->earlyPeerAsked.load(), 1u);
    }
    EXPECT_TRUE(!run->listHeld.load() || run->acknowledgedBeforeListWait.load() || run->endedEarly())
        << "the receive thread waited for the client list before its batch's acknowledgement left";
    EXPECT_EQ(server.memoryInUse(), 0u);
    EXPECT_EQ(client.memoryInUse(), 0u);
    EXPECT_EQ(server.clients(), 0u);
    // Stopped, the nodes are freed before the run their handlers name.
    run->server.reset();
    run->client.reset();
    matrixRun.store(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cells, AHookCall, ::testing::ValuesIn(allCells()), TestSupport::caseName);

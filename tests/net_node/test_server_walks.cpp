// A server's walks over its clients (a datagram's, a tick's, a drop's) while
// callbacks on the way remove clients, deliver what waits or switch the
// node's mode: each client is removed once and told once, and none is used
// after it was deleted (the sanitizers watch). And a receive thread that
// waits for room in the queue leaves the client list to the handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/recording_nodes.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_names.h"
#include "tests/support/wait_until.h"

using namespace Net;
using NodeTest::nameOf;
using TestSupport::waitUntil;

namespace {

constexpr std::uint16_t WALKED_PORT = 7000;
constexpr unsigned short WALKED_CHANNEL = 72;
// Two clients at one address: the port bytes as stored (0x1B 0xBC and
// 0x1B 0xBD) read as little-endian numbers list 7100 first, 7101 right behind.
Platform::SocketAddress const FIRST{Platform::LOOPBACK_ADDRESS, 7100};
Platform::SocketAddress const SECOND{Platform::LOOPBACK_ADDRESS, 7101};
// Longer than a client may be silent, and a time within it.
constexpr unsigned long long PAST_SILENCE = SILENCE_TIMEOUT + 1000000;
constexpr unsigned long long WITHIN_SILENCE = SILENCE_TIMEOUT / 4 * 3;

// A server on the fake sockets whose clock only the test moves, that counts the
// datagrams and ticks its receive thread has begun to handle, and that can
// hold that thread at the start of the next one until the test lets it go.
class CProbedServer : public TestSupport::COnTestClock<CNetServer> {
public:
    enum eStep { NONE, DATAGRAM, TICK };

    explicit CProbedServer(Platform::SocketSystem& sockets) : COnTestClock(sockets)
    {
        port = WALKED_PORT;
        tickInterval = 1000;
    }
    ~CProbedServer() override
    {
        release();
        stopThreads();
    }

    void read(CNetPackage* package, unsigned int length) override
    {
        reads.fetch_add(1);
        pass(DATAGRAM);
        CNetServer::read(package, length);
    }
    void checkTimeouts() override
    {
        ticks.fetch_add(1);
        pass(TICK);
        CNetServer::checkTimeouts();
    }
    void stop() { stopThreads(); }

    void holdNext(eStep step)
    {
        held.store(false);
        released.store(false);
        holding.store(step);
    }
    bool isHeld() const
    {
        return waitUntil([&] { return held.load(); });
    }
    void release() { released.store(true); }

    std::atomic<unsigned int> reads{0};
    std::atomic<unsigned int> ticks{0};

private:
    void pass(eStep step)
    {
        eStep expected = step;
        if (!holding.compare_exchange_strong(expected, NONE))
            return;
        held.store(true);
        waitUntil([&] { return released.load(); });
    }

    std::atomic<eStep> holding{NONE};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

// A server with its clients' traffic at hand, its drops recorded, and a
// channel whose messages go to `onMessage` with their first byte (0 when
// empty).
struct SServerWalks {
    Platform::FakeSocketSystem network;
    // On the heap: ThreadSanitizer takes the mutexes of a server that a later
    // test makes at the same stack address for this one's.
    std::unique_ptr<CProbedServer> owned = std::make_unique<CProbedServer>(network);
    CProbedServer& server = *owned;
    std::function<void(CNetConnection*, unsigned char)> onMessage;

    std::mutex mutex;
    std::vector<std::pair<CNetName, unsigned int>> drops;

    SServerWalks()
    {
        current = this;
        server.onDropped = [this](CNetConnection* client, unsigned int reason) {
            std::lock_guard lock(mutex);
            drops.emplace_back(client->getAddress(), reason);
        };
        server.openChannel(WALKED_CHANNEL,
                           [](CNetConnection* connection, unsigned char, void const* data, unsigned int size) {
                               if (current->onMessage)
                                   current->onMessage(connection, size ? *static_cast<unsigned char const*>(data) : 0);
                           });
    }
    ~SServerWalks() { current = nullptr; }

    std::vector<std::pair<CNetName, unsigned int>> dropped()
    {
        std::lock_guard lock(mutex);
        return drops;
    }

    void send(Platform::SocketAddress const& from, TNetPackageHead const& head, unsigned char const* payload = nullptr)
    {
        std::vector<unsigned char> bytes(HEADER_SIZE);
        head.write(bytes.data());
        if (payload)
            bytes.insert(bytes.end(), payload, payload + head.size);
        network.inject(from, WALKED_PORT, bytes.data(), bytes.size());
    }
    void sendControl(Platform::SocketAddress const& from, unsigned short code) { send(from, {0, 0, 0, code}); }
    // A message of one byte on the channel, in `mode`, with `id`.
    void sendByte(Platform::SocketAddress const& from, unsigned char mode, unsigned short id, unsigned char byte)
    {
        send(from, {static_cast<unsigned char>(KIND_FIRST | KIND_DATA | mode), 1, WALKED_CHANNEL, id}, &byte);
    }
    bool connect(Platform::SocketAddress const& client)
    {
        unsigned int const before = server.clients();
        sendControl(client, NET_CL_REQUEST_CONNECT);
        return waitUntil([&] { return server.clients() == before + 1; });
    }

    static SServerWalks* current;
};

SServerWalks* SServerWalks::current = nullptr;

constexpr unsigned char SWITCH = 'S';
constexpr unsigned char REMOVE = 'R';

// How the receive thread is made to begin dropping the first client: it is
// held at the start of the datagram or the tick that drops it.
struct SDropPath {
    char const* name;
    unsigned int reason;
    void (*begin)(SServerWalks& walks);
};

SDropPath const DROP_PATHS[] = {
    {"Notice", NET_DISCONNECT,
     [](SServerWalks& walks) {
         walks.server.holdNext(CProbedServer::DATAGRAM);
         walks.sendControl(FIRST, NET_DISCONNECT);
         EXPECT_TRUE(walks.server.isHeld());
     }},
    {"Silence", NET_TIMEOUT,
     [](SServerWalks& walks) {
         // Held before it reads the clock: the time-out walk reads it after.
         walks.server.holdNext(CProbedServer::TICK);
         EXPECT_TRUE(walks.server.isHeld());
         walks.server.clock.moveTo(PAST_SILENCE);
     }},
};

struct SDropCase {
    char const* name;
    SDropPath const& path;
    bool neighbour;  // a second client lists right behind the dropped one
};

SDropCase const DROP_CASES[] = {
    {"NoticeAlone", DROP_PATHS[0], false},
    {"NoticeWithANeighbour", DROP_PATHS[0], true},
    {"SilenceAlone", DROP_PATHS[1], false},
    {"SilenceWithANeighbour", DROP_PATHS[1], true},
};

class ADropWhoseWaitingCallbackRemovesTheClient : public ::testing::TestWithParam<SDropCase> {};

}  // namespace

// An autonomous server delivers what waits before a new event: here the
// drop's event finds a callback waiting that removes the very client being
// dropped. The drop removes that client alone, and tells it once.
TEST_P(ADropWhoseWaitingCallbackRemovesTheClient, RemovesItOnceAndTellsItOnce)
{
    SDropCase const& test = GetParam();
    SServerWalks walks;
    CProbedServer& server = walks.server;
    std::atomic<bool> removedByTheCallback{false};
    walks.onMessage = [&](CNetConnection* connection, unsigned char byte) {
        if (byte == REMOVE) {
            server.disconnectClient(connection);
            removedByTheCallback.store(true);
            return;
        }
        // On the application's thread, inside a resolve: from now on the
        // receive thread delivers, once this resolve is done.
        server.makeAutonomous();
        walks.sendByte(FIRST, MODE_UNRELIABLE, 1, REMOVE);
        EXPECT_TRUE(waitUntil([&] { return server.pendingEvents() == 2; }));
        if (test.neighbour) {
            // Heard later than the first client: not silent when it is.
            server.clock.moveTo(WITHIN_SILENCE);
            EXPECT_TRUE(walks.connect(SECOND));
        }
        test.path.begin(walks);
    };
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(walks.connect(FIRST));
    walks.sendByte(FIRST, MODE_UNRELIABLE, 0, SWITCH);
    ASSERT_TRUE(waitUntil([&] { return server.pendingEvents() == 1; }));
    server.resolve();
    // The receive thread goes on with the drop, the removing callback waiting.
    server.release();
    ASSERT_TRUE(waitUntil([&] { return removedByTheCallback.load() && !walks.dropped().empty(); }));
    EXPECT_EQ(walks.dropped(), (std::vector<std::pair<CNetName, unsigned int>>{{nameOf(FIRST), test.path.reason}}));
    EXPECT_EQ(server.findClient(nameOf(FIRST)), nullptr);
    EXPECT_EQ(server.clients(), test.neighbour ? 1u : 0u);
    if (test.neighbour) {
        EXPECT_NE(server.findClient(nameOf(SECOND)), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ADropWhoseWaitingCallbackRemovesTheClient, ::testing::ValuesIn(DROP_CASES),
                         TestSupport::caseName);

namespace {

// What a callback calls after it removed a client: each delivers what waits
// (nothing) on the receive thread, inside the walk.
struct SNestedDelivery {
    char const* name;
    void (*call)(CNetServer& server);
};

SNestedDelivery const NESTED_DELIVERIES[] = {
    {"Resolve", [](CNetServer& server) { server.resolve(); }},
    {"SwitchBackToAutonomous",
     [](CNetServer& server) {
         server.makeResolvable();
         server.makeAutonomous();
     }},
};

class ANestedDeliveryAfterARemoval : public ::testing::TestWithParam<SNestedDelivery> {};

}  // namespace

// One datagram completes two ordered messages; the handler of the first
// removes its client. The second still reaches its handler, with a
// connection that is still there.
TEST_P(ANestedDeliveryAfterARemoval, LeavesTheClientOfTheMessagesBeingDeliveredAlive)
{
    SServerWalks walks;
    CProbedServer& server = walks.server;
    std::mutex mutex;
    std::vector<unsigned char> delivered;
    walks.onMessage = [&](CNetConnection* connection, unsigned char byte) {
        {
            std::lock_guard lock(mutex);
            delivered.push_back(byte);
        }
        EXPECT_EQ(connection->getAddress(), nameOf(FIRST));
        if (byte == REMOVE) {
            EXPECT_TRUE(server.disconnectClient(connection));
            GetParam().call(server);
        }
    };
    server.makeAutonomous();
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(walks.connect(FIRST));
    walks.sendByte(FIRST, MODE_RELIABLE_ORDERED, 1, 'x');
    walks.sendByte(FIRST, MODE_RELIABLE_ORDERED, 0, REMOVE);
    auto const deliveries = [&] {
        std::lock_guard lock(mutex);
        return delivered;
    };
    ASSERT_TRUE(waitUntil([&] { return deliveries().size() == 2; }));
    EXPECT_EQ(deliveries(), (std::vector<unsigned char>{REMOVE, 'x'}));
    EXPECT_EQ(server.clients(), 0u);
    EXPECT_TRUE(walks.dropped().empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, ANestedDeliveryAfterARemoval, ::testing::ValuesIn(NESTED_DELIVERIES),
                         TestSupport::caseName);

// The tick's walk drops the silent first client; its drop's callback removes
// the second, which the walk has not visited yet, and delivers what waits.
// The walk does not visit the removed client.
TEST(ServerWalks, ATimeOutWalkSkipsAClientThatACallbackRemoved)
{
    SServerWalks walks;
    CProbedServer& server = walks.server;
    std::atomic<bool> removed{false};
    server.onDropped = [&](CNetConnection* client, unsigned int reason) {
        {
            std::lock_guard lock(walks.mutex);
            walks.drops.emplace_back(client->getAddress(), reason);
        }
        if (!removed.exchange(true)) {
            EXPECT_TRUE(server.disconnectClient(server.findClient(nameOf(SECOND))));
            server.resolve();
        }
    };
    server.makeAutonomous();
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(walks.connect(FIRST));
    server.clock.moveTo(WITHIN_SILENCE);
    ASSERT_TRUE(walks.connect(SECOND));
    server.clock.moveTo(PAST_SILENCE);
    ASSERT_TRUE(waitUntil([&] { return server.clients() == 0; }));
    unsigned int const ticks = server.ticks.load();
    // A whole walk after the drop's.
    ASSERT_TRUE(waitUntil([&] { return server.ticks.load() > ticks + 1; }));
    EXPECT_EQ(walks.dropped(), (std::vector<std::pair<CNetName, unsigned int>>{{nameOf(FIRST), NET_TIMEOUT}}));
}

namespace {

// What a handler does with the client list.
struct SListUse {
    char const* name;
    void (*use)(CNetServer& server);
};

SListUse const LIST_USES[] = {
    {"Count", [](CNetServer& server) { EXPECT_EQ(server.clients(), 1u); }},
    {"Broadcast", [](CNetServer& server) { EXPECT_TRUE(server.message(WALKED_CHANNEL + 1, MODE_UNRELIABLE)); }},
};

class AFloodPastTheQueuesRoom : public ::testing::TestWithParam<SListUse> {};

constexpr unsigned int QUEUE_ROOM = CNetQueue<CQueueItem>::CAPACITY;

// The connected first client sends `count` empty messages, more than the
// queue has room for; true once the receive thread has read every one the
// queue holds and the one past them, whose event then waits for room.
bool floodPastTheRoom(SServerWalks& walks, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        walks.send(FIRST, {KIND_FIRST | KIND_DATA, 0, WALKED_CHANNEL, static_cast<unsigned short>(i)});
    return waitUntil([&] {
        return walks.server.pendingEvents() == QUEUE_ROOM && walks.server.reads.load() == 1 + QUEUE_ROOM + 1;
    });
}

}  // namespace

// A client floods the server with empty messages past what the queue holds:
// the receive thread waits for room with the last one while the handlers,
// which make that room, use the client list.
TEST_P(AFloodPastTheQueuesRoom, LeavesTheClientListToTheHandlers)
{
    SServerWalks walks;
    CProbedServer& server = walks.server;
    std::atomic<unsigned int> handled{0};
    walks.onMessage = [&](CNetConnection*, unsigned char) {
        GetParam().use(server);
        handled.fetch_add(1);
    };
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(walks.connect(FIRST));
    unsigned int const total = QUEUE_ROOM + 100;
    ASSERT_TRUE(floodPastTheRoom(walks, total));
    std::atomic<bool> giveUp{false};
    std::thread application([&] {
        while (handled.load() < total && !giveUp.load())
            server.resolve();
    });
    bool const allHandled = waitUntil([&] { return handled.load() == total; });
    EXPECT_TRUE(allHandled) << handled.load() << " of " << total << " handled";
    if (!allHandled) {
        // Stopped, the receive thread drops what waits for room and lets go.
        giveUp.store(true);
        server.stop();
    }
    application.join();
}

INSTANTIATE_TEST_SUITE_P(Uses, AFloodPastTheQueuesRoom, ::testing::ValuesIn(LIST_USES), TestSupport::caseName);

// The application stops the server while its receive thread waits for room:
// the stop ends, and the event that waited is dropped undelivered.
TEST(ServerWalks, AStopEndsWhileTheReceiveThreadWaitsForRoom)
{
    SServerWalks walks;
    CProbedServer& server = walks.server;
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(walks.connect(FIRST));
    ASSERT_TRUE(floodPastTheRoom(walks, QUEUE_ROOM + 1));
    std::atomic<bool> stopped{false};
    std::thread application([&] {
        server.disconnect();
        stopped.store(true);
    });
    bool const ended = waitUntil([&] { return stopped.load(); });
    EXPECT_TRUE(ended);
    if (!ended)
        server.stop();  // lets the receive thread go, and the stop with it
    application.join();
    EXPECT_EQ(server.droppedEvents(), 1u);
    EXPECT_EQ(server.clients(), 0u);
}

// The application holds the client list while the receive thread, amid a
// batch, needs it to admit a client: what the batch acknowledged leaves
// before that thread waits, not once the application lets the list go.
TEST(ServerWalks, AReceiveThreadThatWaitsForTheClientListHasSentWhatItAcknowledged)
{
    SServerWalks walks;
    CProbedServer& server = walks.server;
    std::atomic<bool> asked{false};
    std::atomic<bool> listHeld{false};
    server.accept = [&](CNetName const& address) {
        if (address == nameOf(SECOND)) {
            asked.store(true);
            EXPECT_TRUE(waitUntil([&] { return listHeld.load(); }));
        }
        return true;
    };
    ASSERT_TRUE(server.startService());
    ASSERT_TRUE(walks.connect(FIRST));
    // Both datagrams wait while the receive thread is held, so one batch brings them.
    server.holdNext(CProbedServer::TICK);
    ASSERT_TRUE(server.isHeld());
    walks.sendByte(FIRST, MODE_RELIABLE, 0, 'x');
    walks.sendControl(SECOND, NET_CL_REQUEST_CONNECT);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return asked.load(); }));
    server.lockClients();
    listHeld.store(true);
    EXPECT_TRUE(waitUntil([&] { return NodeTest::acknowledgedTo(walks.network, FIRST, 0); }));
    server.releaseClients();
    EXPECT_TRUE(waitUntil([&] { return server.clients() == 2; }));
}

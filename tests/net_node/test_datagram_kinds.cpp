// Only a control datagram asks for a connection or confirms one, whatever a
// fragment or an acknowledgement holds in bytes 4 to 7; the case that shows
// why is a client whose server was restarted on the same port under it.
// Client and server run over the fake sockets in fake time: the network
// clock moves only when the test moves it, and their fast tick threads run
// each step's per-tick work.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait_until.h"

using namespace Net;

// Named: the suite is built as one unit, beside other files' constants.
namespace DatagramKindsTest {

constexpr unsigned short SERVER_PORT = 9000;
constexpr unsigned short MODULE_CHANNEL = 5;
constexpr unsigned short SYNC_CHANNEL = 71;
constexpr unsigned short AUTHENTICATION_CHANNEL = 0;
constexpr unsigned long long STEP = 100000;  // microseconds of fake time

template <class Endpoint>
class CFakeTime : public Endpoint {
public:
    CFakeTime(Platform::FakeSocketSystem& network, std::atomic<unsigned long long> const& clock)
        : Endpoint(network), network(network), clock(clock), logStart(network.sent().size())
    {
        this->tickInterval = 1000;
    }
    ~CFakeTime() override { this->stopThreads(); }

    unsigned long long netTime() override { return clock.load(); }
    void checkTimeouts() override
    {
        Endpoint::checkTimeouts();
        ticks.fetch_add(1);
    }

    // Once it returns, the node has handled every datagram that reached its
    // socket before the call, and a tick at the present time; or it has
    // stopped. The socket keeps the order of arrival, so the first tick
    // sent after the call comes after them.
    bool tickPassed()
    {
        unsigned int const sent = ticksSent();
        return TestSupport::waitUntil([&] { return ticks.load() > sent || !this->isBound(); });
    }

private:
    // Since this node was made: a node that had the port before ticked too.
    unsigned int ticksSent() const
    {
        std::vector<Platform::FakeSocketSystem::Datagram> const log = network.sent();
        unsigned int count = 0;
        for (std::size_t i = logStart; i < log.size(); ++i)
            count += log[i].from.port == this->port && log[i].to.port == this->port;
        return count;
    }

    Platform::FakeSocketSystem const& network;
    std::atomic<unsigned long long> const& clock;
    std::size_t const logStart;
    std::atomic<unsigned int> ticks{0};
};

using CTimedServer = CFakeTime<CNetServer>;
using CTimedClient = CFakeTime<CNetClient>;

// What the servers' handlers received; they run in the test's resolves.
std::vector<std::string> moduleRequests;
std::vector<std::string> authentications;

void recordModuleRequest(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    moduleRequests.emplace_back(static_cast<char const*>(data), size);
}

void recordAuthentication(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    authentications.emplace_back(static_cast<char const*>(data), size);
}

std::unique_ptr<CTimedServer> makeServer(Platform::FakeSocketSystem& network,
                                         std::atomic<unsigned long long> const& clock)
{
    auto server = std::make_unique<CTimedServer>(network, clock);
    server->port = SERVER_PORT;
    server->openChannel(MODULE_CHANNEL, recordModuleRequest);
    server->openChannel(AUTHENTICATION_CHANNEL, recordAuthentication);
    return server;
}

// Whether `from` has sent `to` the acknowledgement of the mode-3 message `id`.
bool acknowledged(Platform::FakeSocketSystem const& network, unsigned short from, unsigned short to, unsigned short id)
{
    std::vector<unsigned char> expected(HEADER_SIZE);
    TNetPackageHead{KIND_RELIABLE | KIND_ORDERED, 0, 0, id}.write(expected.data());
    for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent())
        if (datagram.from.port == from && datagram.to.port == to && datagram.bytes == expected)
            return true;
    return false;
}

std::vector<unsigned char> header(unsigned char kind, unsigned short index, unsigned short id)
{
    std::vector<unsigned char> bytes(HEADER_SIZE);
    TNetPackageHead{kind, 0, index, id}.write(bytes.data());
    return bytes;
}

TEST(RestartedServer, NeverSwallowsTheClientsMessage)
{
    Platform::FakeSocketSystem network;
    std::atomic<unsigned long long> clock{1000000};
    moduleRequests.clear();
    authentications.clear();
    std::vector<unsigned int> ends;
    bool established = false;
    auto server = makeServer(network, clock);
    auto client = std::make_unique<CTimedClient>(network, clock);
    client->port = CLIENT_BASE_PORT;
    client->onEstablished = [&](CNetConnection*) { established = true; };
    client->onDisconnected = [&](CNetConnection*, unsigned int reason) { ends.push_back(reason); };
    auto resolveBoth = [&] {
        server->resolve();
        client->resolve();
    };

    ASSERT_TRUE(server->startService());
    ASSERT_TRUE(client->connectTo("127.0.0.1", SERVER_PORT));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        resolveBoth();
        return established;
    }));
    // The module description request, message 0 of mode 3: the first server
    // has it, and the client has its acknowledgement.
    ASSERT_TRUE(client->message(MODULE_CHANNEL, MODE_RELIABLE_ORDERED));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        resolveBoth();
        return moduleRequests.size() == 1 && acknowledged(network, SERVER_PORT, client->port, 0);
    }));
    ASSERT_TRUE(client->tickPassed());

    server.reset();
    server = makeServer(network, clock);
    ASSERT_TRUE(server->startService());

    // 21 seconds as the client spends them: a sync byte each second, the
    // authentication (message 1 of mode 3, whose fragment 0 reads index 0,
    // id 1 in bytes 4 to 7) after 1.5 seconds.
    std::string const text("joe pwd", 8);
    for (unsigned int step = 1; step <= 210 && authentications.empty() && ends.empty(); ++step) {
        clock += STEP;
        if (step % 10 == 0) {
            unsigned char const index = static_cast<unsigned char>(step / 10);
            client->write(SYNC_CHANNEL, MODE_UNRELIABLE, &index, 1);
        }
        if (step == 15) {
            ASSERT_TRUE(client->write(AUTHENTICATION_CHANNEL, MODE_RELIABLE_ORDERED, text.data(), 8));
        }
        ASSERT_TRUE(client->tickPassed());
        ASSERT_TRUE(server->tickPassed());
        resolveBoth();
    }
    // Delivered, or the user is told the connection is gone.
    bool const delivered = authentications == std::vector<std::string>{text};
    bool const told = ends == std::vector<unsigned int>{NET_TIMEOUT};
    EXPECT_TRUE(delivered || told) << authentications.size() << " texts, " << ends.size() << " ends";
}

TEST(DatagramKinds, OnlyAControlDatagramAsksForAConnection)
{
    struct Row {
        unsigned char kind;
        bool admitted;
    };
    // Kinds with 0x04 are fragments, else with 0x01 acknowledgements; the
    // rest is control whatever its other bits hold.
    Row const rows[] = {
        {0x00, true},  {0x02, true},  {0x08, true},  {0x01, false}, {0x03, false},
        {0x04, false}, {0x07, false}, {0x0C, false}, {0x0E, false}, {0x0F, false},
    };
    constexpr Platform::SocketAddress PROBE{Platform::LOOPBACK_ADDRESS, 7100};
    constexpr Platform::SocketAddress ASKING{Platform::LOOPBACK_ADDRESS, 7200};
    std::vector<unsigned char> const request = header(0, 0, NET_CL_REQUEST_CONNECT);
    for (Row const& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        Platform::FakeSocketSystem network;
        auto server = std::make_unique<TestSupport::COnTestClock<CNetServer>>(network);
        server->port = SERVER_PORT;
        ASSERT_TRUE(server->startService());
        std::vector<unsigned char> const probe = header(row.kind, 0, NET_CL_REQUEST_CONNECT);
        network.inject(PROBE, SERVER_PORT, probe.data(), probe.size());
        // A request behind it: once that one is admitted, the probe was read.
        network.inject(ASKING, SERVER_PORT, request.data(), request.size());
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return server->findClient(CNetName(ASKING.address, ASKING.port)) != nullptr;
        }));
        EXPECT_EQ(server->findClient(CNetName(PROBE.address, PROBE.port)) != nullptr, row.admitted);
        EXPECT_EQ(server->clients(), row.admitted ? 2u : 1u);
    }
}

TEST(DatagramKinds, OnlyAControlDatagramConfirmsAConnection)
{
    unsigned char const notControl[] = {0x01, 0x03, 0x04, 0x07, 0x0C, 0x0F};
    for (unsigned char const kind : notControl) {
        SCOPED_TRACE(static_cast<int>(kind));
        Platform::FakeSocketSystem network;
        std::atomic<unsigned long long> const clock{1000000};
        bool established = false;
        auto client = std::make_unique<CTimedClient>(network, clock);
        client->onEstablished = [&](CNetConnection*) { established = true; };
        ASSERT_TRUE(client->connectTo("127.0.0.1", SERVER_PORT));  // nobody listens: the test answers
        constexpr Platform::SocketAddress SERVER{Platform::LOOPBACK_ADDRESS, SERVER_PORT};
        std::vector<unsigned char> const probe = header(kind, 0, NET_SV_CONFIRM_CONNECT);
        network.inject(SERVER, client->port, probe.data(), probe.size());
        ASSERT_TRUE(client->tickPassed());
        client->resolve();
        EXPECT_FALSE(established);
        EXPECT_TRUE(client->isConnecting());
        std::vector<unsigned char> const confirmation = header(0, 0, NET_SV_CONFIRM_CONNECT);
        network.inject(SERVER, client->port, confirmation.data(), confirmation.size());
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            client->resolve();
            return established;
        }));
    }
}

std::atomic<unsigned int> modulesDelivered{0};

void countModule(CNetConnection*, unsigned char, void const*, unsigned int)
{
    modulesDelivered.fetch_add(1);
}

// The server's confirmation is the end of the handshake: one that comes once
// the client is connected (a late copy, or the answer to a repeated request)
// is ignored, and the client is established once.
TEST(DatagramKinds, AConfirmationOnceConnectedIsIgnored)
{
    Platform::FakeSocketSystem network;
    std::atomic<unsigned long long> const clock{1000000};
    modulesDelivered.store(0);
    unsigned int established = 0;
    auto client = std::make_unique<CTimedClient>(network, clock);
    client->onEstablished = [&](CNetConnection*) { ++established; };
    client->openChannel(MODULE_CHANNEL, countModule);
    ASSERT_TRUE(client->connectTo("127.0.0.1", SERVER_PORT));  // nobody listens: the test answers
    constexpr Platform::SocketAddress SERVER{Platform::LOOPBACK_ADDRESS, SERVER_PORT};
    std::vector<unsigned char> const confirmation = header(0, 0, NET_SV_CONFIRM_CONNECT);
    network.inject(SERVER, client->port, confirmation.data(), confirmation.size());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        client->resolve();
        return established == 1;
    }));
    for (unsigned short id = 0; id < 2; ++id) {
        network.inject(SERVER, client->port, confirmation.data(), confirmation.size());
        // A message behind it: once it is delivered, the confirmation's
        // event, had it made one, was delivered before it.
        std::vector<unsigned char> const message =
            header(KIND_DATA | KIND_FIRST | MODE_RELIABLE_ORDERED, MODULE_CHANNEL, id);
        network.inject(SERVER, client->port, message.data(), message.size());
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            client->resolve();
            return modulesDelivered.load() == id + 1u;
        }));
    }
    EXPECT_EQ(1u, established);
    EXPECT_FALSE(client->isConnecting());
}

}  // namespace DatagramKindsTest

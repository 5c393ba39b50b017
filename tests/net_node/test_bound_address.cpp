// A node bound to one address runs its time-driven work: the tick goes where
// the socket receives and is known there. The fake sockets keep the kernel's
// rule that a socket bound to one address receives only what is sent to that
// address, so nothing here is sent beyond the process.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "platform/fake/fake_sockets.h"
#include "tests/net_node/still_clock.h"
#include "tests/support/wait_until.h"

namespace BoundAddressTest {

using namespace Net;
using NodeTest::CStillClock;
using TestSupport::waitUntil;

constexpr std::uint16_t SERVER_PORT = 7000;
constexpr std::uint16_t CLIENT_BASE = 7050;
constexpr std::uint16_t NOBODY_PORT = 7300;
constexpr unsigned short CHANNEL = 72;
// An address of the documentation range, never bound for real.
constexpr std::uint32_t LAN_ADDRESS = 0xC000020Au;  // 192.0.2.10
Platform::SocketAddress const PEER{Platform::LOOPBACK_ADDRESS, 7100};

// Where a node bound to `address` is reached from this machine.
std::uint32_t reachedAt(std::uint32_t address)
{
    return address == Platform::ANY_ADDRESS ? Platform::LOOPBACK_ADDRESS : address;
}

// A server bound to `address` with one client that then falls silent: a
// socket of the fake system that asks to connect and never speaks again.
struct SSilentClient {
    explicit SSilentClient(std::uint32_t address) : server(std::make_unique<CStillClock<CNetServer>>(network, address))
    {
        server->port = SERVER_PORT;
        server->onDropped = [this](CNetConnection*, unsigned int reason) { dropReason.store(reason); };
        int error = 0;
        peer = network.openDatagramSocket(error);
        unsigned char request[HEADER_SIZE];
        TNetPackageHead{0, 0, 0, NET_CL_REQUEST_CONNECT}.write(request);
        started = server->startService() && peer && peer->bind(PEER.port) &&
                  peer->sendTo({reachedAt(address), SERVER_PORT}, request, HEADER_SIZE) &&
                  waitUntil([&] { return server->clients() == 1; });
    }

    // Datagrams of `kind` sent to the peer.
    unsigned int sentToPeer(unsigned char kind) const
    {
        unsigned int count = 0;
        for (Platform::FakeSocketSystem::Datagram const& datagram : network.sent())
            count += datagram.to == PEER && !datagram.bytes.empty() && datagram.bytes[0] == kind;
        return count;
    }

    Platform::FakeSocketSystem network;
    std::unique_ptr<CStillClock<CNetServer>> server;
    std::unique_ptr<Platform::DatagramSocket> peer;
    std::atomic<unsigned int> dropReason{0};
    bool started = false;
};

void clientsHandshakeFails(std::uint32_t address)
{
    Platform::FakeSocketSystem network;
    auto client = std::make_unique<CStillClock<CNetClient>>(network, address);
    client->port = CLIENT_BASE;
    std::atomic<unsigned int> failure{0};
    client->onFailed = [&](CNetConnection*, unsigned int reason) { failure.store(reason); };
    ASSERT_TRUE(client->connectTo(CNetName(Platform::LOOPBACK_ADDRESS, NOBODY_PORT)));
    client->clock += HANDSHAKE_TIMEOUT + 1;
    // The failure is told before the receive thread has ended the run.
    EXPECT_TRUE(waitUntil([&] {
        client->resolve();
        return failure.load() == NET_TIMEOUT && !client->online();
    }));
}

void serverDropsASilentClient(std::uint32_t address)
{
    SSilentClient run(address);
    ASSERT_TRUE(run.started);
    run.server->clock += SILENCE_TIMEOUT + 1;
    EXPECT_TRUE(waitUntil([&] {
        run.server->resolve();
        return run.dropReason.load() == NET_TIMEOUT;
    }));
    EXPECT_EQ(run.server->clients(), 0u);
}

void serverResendsWhatIsNotAcknowledged(std::uint32_t address)
{
    SSilentClient run(address);
    ASSERT_TRUE(run.started);
    unsigned char constexpr FIRST_RELIABLE = KIND_DATA | KIND_FIRST | MODE_RELIABLE;
    ASSERT_TRUE(run.server->message(CHANNEL, MODE_RELIABLE));
    ASSERT_EQ(run.sentToPeer(FIRST_RELIABLE), 1u);
    run.server->clock += RESEND_DELAY + 1;
    EXPECT_TRUE(waitUntil([&] { return run.sentToPeer(FIRST_RELIABLE) == 2; }));
}

struct TTimedWork {
    char const* name;
    std::function<void(std::uint32_t address)> check;
};

TTimedWork const TIMED_WORK[] = {
    {"ClientsHandshakeFails", clientsHandshakeFails},
    {"ServerDropsASilentClient", serverDropsASilentClient},
    {"ServerResends", serverResendsWhatIsNotAcknowledged},
};

struct TBinding {
    char const* name;
    std::uint32_t address;
};

TBinding const BINDINGS[] = {
    {"EveryAddress", Platform::ANY_ADDRESS},
    {"Loopback", Platform::LOOPBACK_ADDRESS},
    {"OneLanAddress", LAN_ADDRESS},
};

class BoundAddress : public testing::TestWithParam<std::tuple<TBinding, TTimedWork>> {};

TEST_P(BoundAddress, TimeDrivenWorkRuns)
{
    auto const& [binding, work] = GetParam();
    work.check(binding.address);
}

INSTANTIATE_TEST_SUITE_P(NetNode, BoundAddress, testing::Combine(testing::ValuesIn(BINDINGS), testing::ValuesIn(TIMED_WORK)),
                         [](testing::TestParamInfo<BoundAddress::ParamType> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace BoundAddressTest

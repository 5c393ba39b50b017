// Reliable ordered messages of mixed sizes through the fault proxy at 25%
// loss, 25% duplication and 25% reordering each way: every message arrives
// once and in order. GD_SOAK_MESSAGES sets how many (10,000 by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "tests/net_endpoints/endpoint_fixture.h"

using namespace EndpointTest;

namespace {

constexpr unsigned short SOAK_CHANNEL = 9;
// Messages the sender's ordered list may hold (acknowledged ones wait there
// behind an unacknowledged head), well below the list's cap, so that a long
// soak never has a message refused.
constexpr unsigned int WINDOW = 8192;

unsigned int soakMessages()
{
    char const* text = std::getenv("GD_SOAK_MESSAGES");
    unsigned long const wanted = text ? std::strtoul(text, nullptr, 10) : 0;
    return wanted > 0 && wanted < 100000000ul ? static_cast<unsigned int>(wanted) : 10000;
}

// Mostly small, now and then a message of two or three fragments.
unsigned int messageSize(std::mt19937& random)
{
    unsigned int const draw = random() % 100;
    if (draw < 90)
        return 1 + random() % 600;
    if (draw < 98)
        return 601 + random() % 8000;
    return 8185 + random() % 12000;
}

// The message number travels in its first four bytes.
std::vector<unsigned char> soakMessage(unsigned int number, unsigned int size)
{
    std::vector<unsigned char> bytes = pattern(std::max(size, 4u), number);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(number >> (8 * i));
    return bytes;
}

// The client's clock stands still but where the link has gone quiet: when
// nothing was delivered for a tenth of a second since the clock last moved,
// the test moves it past a resend's delay, and what was lost goes again. No
// other limit comes near: the handshake is over, the server's clock stands
// still, and the resends keep the client hearing from the server.
class CResendPace {
public:
    explicit CResendPace(CRecordingClient& client) : client(client) {}

    void look(unsigned int delivered)
    {
        auto const now = std::chrono::steady_clock::now();
        if (delivered == lastDelivered && now - lastMove < QUIET)
            return;
        if (delivered == lastDelivered)
            client.clock.advance(Net::RESEND_DELAY + 1);
        lastDelivered = delivered;
        lastMove = now;
    }

private:
    static constexpr std::chrono::milliseconds QUIET{100};

    CRecordingClient& client;
    unsigned int lastDelivered = 0;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
};

}  // namespace

TEST(Soak, ReliableOrderedMessagesSurviveLossDuplicationAndReordering)
{
    CTestClockServer server;
    FaultProxy::CFaultProxy proxy;
    CRecordingClient client;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(proxy.start(0, server.port));
    ASSERT_TRUE(client.connectTo("127.0.0.1", proxy.port()));
    ASSERT_TRUE(client.resolveUntil([&] { return !client.events.empty(); }));
    ASSERT_EQ(client.events[0].kind, "established");

    FaultProxy::SFaults faults;
    faults.drop = 0.25;
    faults.duplicate = 0.25;
    faults.reorder = 0.25;
    faults.reorderMicroseconds = 5000;
    proxy.seed(2026);
    proxy.setLogging(false);
    proxy.setFaults(FaultProxy::Direction::ToServer, faults);
    proxy.setFaults(FaultProxy::Direction::ToClient, faults);

    unsigned int const total = soakMessages();
    std::mt19937 random(7);
    std::vector<unsigned int> sizes(total);
    for (unsigned int& size : sizes)
        size = messageSize(random);

    unsigned int sent = 0;
    auto const delivered = [&] { return static_cast<unsigned int>(server.messageCount(SOAK_CHANNEL)); };
    CResendPace pace(client);
    // Patience scales with the work; a stall (nothing new for the patience) fails.
    unsigned int seen = 0;
    while (sent < total) {
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            client.resolve();
            pace.look(delivered());
            return client.outgoing(true).elements() < WINDOW || delivered() > seen;
        })) << "stalled at " << seen << " of " << total << " delivered";
        seen = delivered();
        while (sent < total && client.outgoing(true).elements() < WINDOW) {
            std::vector<unsigned char> const bytes = soakMessage(sent, sizes[sent]);
            ASSERT_TRUE(client.write(SOAK_CHANNEL, Net::MODE_RELIABLE_ORDERED, bytes.data(),
                                     static_cast<unsigned int>(bytes.size())));
            ++sent;
        }
    }
    while (delivered() < total) {
        unsigned int const before = delivered();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            client.resolve();
            pace.look(delivered());
            return delivered() > before || delivered() == total;
        })) << "stalled at " << before << " of " << total << " delivered";
    }
    std::vector<TestServer::SMessage> const arrived = server.messagesOn(SOAK_CHANNEL);
    ASSERT_EQ(arrived.size(), total);
    for (unsigned int number = 0; number < total; ++number) {
        ASSERT_EQ(arrived[number].bytes, soakMessage(number, sizes[number])) << "message " << number;
        ASSERT_EQ(arrived[number].mode, Net::MODE_RELIABLE_ORDERED);
    }
    // Acknowledged in the end: nothing left to resend.
    EXPECT_TRUE(client.resolveUntil([&] {
        pace.look(delivered());
        return client.outgoing(true).elements() == 0;
    }));
    EXPECT_EQ(client.events, (std::vector<SClientEvent>{{"established", 0}}));
}

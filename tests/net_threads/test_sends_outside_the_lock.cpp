// A connection's datagrams leave outside its send lock, by one thread at a
// time: another thread that writes (or confirms) while one is in a system
// call goes on at once, and what it added leaves after what was made before
// it, sent by the thread that was sending; a send that throws leaves the
// next caller sending.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/wait_until.h"

namespace SendsOutsideTheLockTest {

using namespace Net;

constexpr unsigned short CHANNEL = 72;
unsigned char const FIRST = 'A';
unsigned char const SECOND = 'B';

// One connection on a host of the test's kind, on a clock that stands still.
template <class Host>
struct TOneConnection {
    std::atomic<unsigned long long> clock{50000000};
    Host host{clock};
    CNetConnection connection{CNetName{0x7F000001, 6718}, &host};
};

// A host whose first send waits until the test opens its gate, as a socket
// that blocks would; it records which thread sent each datagram.
class CGatedHost : public NetTest::CFakeNetHost {
public:
    using CFakeNetHost::CFakeNetHost;

    bool sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override
    {
        {
            std::unique_lock guard(gateLock);
            senders.push_back(std::this_thread::get_id());
            if (senders.size() == 1) {
                entered = true;
                gateChanged.notify_all();
                gateChanged.wait(guard, [this] { return open; });
            }
        }
        return CFakeNetHost::sendDatagram(to, header, payload, payloadLength);
    }

    bool waitUntilEntered()
    {
        std::unique_lock guard(gateLock);
        return gateChanged.wait_for(guard, TestSupport::PATIENCE, [this] { return entered; });
    }
    void openGate()
    {
        std::lock_guard guard(gateLock);
        open = true;
        gateChanged.notify_all();
    }
    std::vector<std::thread::id> sendersSoFar()
    {
        std::lock_guard guard(gateLock);
        return senders;
    }

private:
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool entered = false;
    bool open = false;
    std::vector<std::thread::id> senders;
};

TEST(SendsOutsideTheLock, AWriteWhileAnotherThreadSendsReturnsAndItsMessageLeavesSecond)
{
    TOneConnection<CGatedHost> wire;
    CGatedHost& host = wire.host;
    CNetConnection& connection = wire.connection;

    std::thread sender([&] { connection.write(CHANNEL, MODE_RELIABLE_ORDERED, &FIRST, 1); });
    ASSERT_TRUE(host.waitUntilEntered());
    std::atomic<bool> secondTaken{false};
    std::thread writer([&] {
        secondTaken = static_cast<bool>(connection.write(CHANNEL, MODE_RELIABLE_ORDERED, &SECOND, 1));
    });
    bool const returnedWhileTheSenderWaits = TestSupport::waitUntil([&] { return secondTaken.load(); });
    std::thread::id const senderId = sender.get_id();
    host.openGate();
    writer.join();
    sender.join();

    EXPECT_TRUE(returnedWhileTheSenderWaits);
    std::vector<NetTest::TDatagram> const sent = host.take();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(FIRST, sent[0].bytes.back());
    EXPECT_EQ(SECOND, sent[1].bytes.back());
    EXPECT_EQ((std::vector<std::thread::id>{senderId, senderId}), host.sendersSoFar());
}

// A host whose first send throws.
class CThrowingHost : public NetTest::CFakeNetHost {
public:
    using CFakeNetHost::CFakeNetHost;

    bool sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override
    {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("the socket failed");
        }
        return CFakeNetHost::sendDatagram(to, header, payload, payloadLength);
    }

private:
    bool thrown = false;
};

TEST(SendsOutsideTheLock, ASendThatThrowsLeavesTheNextWriteSendingItsOwnAndNothingTwice)
{
    TOneConnection<CThrowingHost> wire;
    CThrowingHost& host = wire.host;
    CNetConnection& connection = wire.connection;

    EXPECT_THROW(connection.write(CHANNEL, MODE_RELIABLE_ORDERED, &FIRST, 1), std::runtime_error);
    EXPECT_TRUE(static_cast<bool>(connection.write(CHANNEL, MODE_RELIABLE_ORDERED, &SECOND, 1)));

    std::vector<NetTest::TDatagram> const sent = host.take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(SECOND, sent[0].bytes.back());
}

}  // namespace SendsOutsideTheLockTest

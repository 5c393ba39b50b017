// A client with its events recorded, a test server and a fault proxy, all on
// loopback ports that were free when the test began.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "include/io/net_client.h"
#include "tests/support/free_port.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait_until.h"
#include "tools/gd_fault_proxy.h"
#include "tools/gd_test_server.h"

namespace EndpointTest {

struct SClientEvent {
    std::string kind;  // "established", "disconnected" or "failed"; "message" where a test records one
    unsigned int reason = 0;
    bool operator==(SClientEvent const&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, SClientEvent const& event)
{
    return out << event.kind << "(" << Net::msg2str(static_cast<unsigned short>(event.reason)) << ")";
}

// Messages that reached the client's channel handler.
struct SReceived {
    unsigned char mode;
    std::vector<unsigned char> bytes;
};

// The client and the servers run on clocks that only the test moves: a
// handshake lasts until the server answers it, and no silence ends a
// connection while a loaded machine holds the test up.
using CTestClockServer = TestSupport::COnTestClock<TestServer::CTestServer>;

class CRecordingClient : public TestSupport::COnTestClock<Net::CNetClient> {
public:
    CRecordingClient()
    {
        // The first attempt binds port + 1 and the next + 2, checked free with it.
        port = TestSupport::freeUdpPort(2);
        bindAddress = Platform::LOOPBACK_ADDRESS;
        onEstablished = [this](Net::CNetConnection*) { events.push_back({"established", 0}); };
        onDisconnected = [this](Net::CNetConnection*, unsigned int reason) { events.push_back({"disconnected", reason}); };
        onFailed = [this](Net::CNetConnection*, unsigned int reason) { events.push_back({"failed", reason}); };
    }
    ~CRecordingClient() override { stopThreads(); }

    // Resolves (as the game's frame loop does) until `condition` holds.
    template <class Condition>
    bool resolveUntil(Condition condition)
    {
        return TestSupport::waitUntil([&] {
            resolve();
            return condition();
        });
    }

    bool receive(unsigned char mode, void const* data, unsigned int size)
    {
        auto const* bytes = static_cast<unsigned char const*>(data);
        std::lock_guard lock(receivedLock);
        received.push_back({mode, {bytes, bytes + size}});
        return true;
    }
    std::vector<SReceived> takeReceived()
    {
        std::lock_guard lock(receivedLock);
        return std::move(received);
    }

    // Only touched by the callbacks, which run in resolve on the test thread.
    std::vector<SClientEvent> events;

private:
    std::mutex receivedLock;
    std::vector<SReceived> received;
};

// A channel handler that hands each message to its client.
inline void recordOnClient(Net::CNetConnection* connection, unsigned char mode, void const* data, unsigned int size)
{
    static_cast<CRecordingClient*>(connection)->receive(mode, data, size);
}

inline std::vector<unsigned char> pattern(unsigned int size, unsigned int seed)
{
    std::vector<unsigned char> bytes(size);
    for (unsigned int i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + seed * 7 + (i >> 13));
    return bytes;
}

inline bool isControl(FaultProxy::SLogEntry const& entry, FaultProxy::Direction direction, unsigned short code)
{
    return entry.direction == direction && entry.hasHead && entry.head.kind == 0 &&
           entry.head.id == code;
}

}  // namespace EndpointTest

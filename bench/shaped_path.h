// Downloads through a shaping relay in real time, for bench_net: a server
// writes reliable ordered messages to its one client through the fault
// proxy, whose bottleneck shapes the server's direction as a home router's
// uplink does (a line of a rate behind a drop-tail queue, loss beyond it, a
// fixed delay) while the client's acknowledgements come back with the same
// loss and delay and no line of their own. Our library and ENet each get a
// link of their own, one after the other in the same row, so neither takes
// processor time from the other's relay.
//
// A row writes one message and waits until it is delivered whole, or writes
// a message whenever the sender takes one for a fixed span; either way, at
// most ROW_LIMIT. Per library it reports the goodput (bytes of whole
// messages delivered a second), its share of what the line carries after
// loss, the bytes the server offered the relay per byte delivered, the share
// of offered datagrams the queue dropped, whether the connection was kept
// and how long the row ran; the label says what was delivered and how each
// connection ended.
#pragma once

#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "include/io/net_client.h"
#include "include/io/net_server.h"
#include "tests/support/free_port.h"
#include "tools/gd_fault_proxy.h"

namespace ShapedPath {

using TClock = std::chrono::steady_clock;

inline constexpr unsigned short CHANNEL = 1;
// A row ends after this whatever it has delivered.
inline constexpr std::chrono::seconds ROW_LIMIT{300};
// How often a row looks at its download.
inline constexpr std::chrono::milliseconds LOOK{5};
// What ENet's fast writer keeps queued at most, in bytes of messages not yet
// acknowledged whole: far beyond the 64 KiB that ENet keeps in flight, so
// its queue never runs dry.
inline constexpr std::size_t ENET_HELD_BOUND = std::size_t{1} << 20;

// The server's direction crosses a line of `bytesPerSecond` (of UDP payload)
// behind a queue of `queueBytes`; each direction loses `loss` of what it
// carries and arrives `delay` later.
struct SPath {
    double bytesPerSecond;
    std::size_t queueBytes;
    double loss;
    std::chrono::microseconds delay;
};

// One message of `bytes`, or with a span, a message of `bytes` whenever the
// server takes one until the span ends.
struct SWrites {
    std::size_t bytes;
    std::chrono::seconds span;
};

// Starts `relay` before a server at `serverPort`, shaped as `path` says;
// the port for the client.
inline unsigned short shape(FaultProxy::CFaultProxy& relay, SPath const& path, unsigned short serverPort)
{
    FaultProxy::SFaults delay;
    delay.delayMicroseconds = static_cast<unsigned int>(path.delay.count());
    relay.setLogging(false);
    // So the relay's socket, not its queue, drops as little of a burst as it may.
    relay.setSocketBuffers(Net::SOCKET_BUFFER_BYTES);
    relay.setFaults(FaultProxy::Direction::ToServer, delay);
    relay.setFaults(FaultProxy::Direction::ToClient, delay);
    relay.setBottleneck(FaultProxy::Direction::ToClient, {path.bytesPerSecond, path.queueBytes, path.loss, 0, 0});
    relay.setBottleneck(FaultProxy::Direction::ToServer, {0, 0, path.loss, 0, 0});
    if (!relay.start(0, serverPort))
        throw std::runtime_error("the shaping relay cannot start");
    return relay.port();
}

// What the client took and how the connection ended, told by the libraries' threads.
class CDownload {
public:
    struct TEnd {
        TClock::time_point at;
        std::string how;
    };
    struct TState {
        unsigned long long bytes = 0;  // of whole messages delivered
        unsigned long long messages = 0;
        unsigned long long written = 0;  // messages the server took
        std::optional<TClock::time_point> lastDelivery;
        std::optional<TEnd> end;
    };

    void delivered(std::size_t bytes)
    {
        std::lock_guard lock(mutex);
        current.bytes += bytes;
        ++current.messages;
        current.lastDelivery = TClock::now();
    }
    void wrote()
    {
        std::lock_guard lock(mutex);
        ++current.written;
    }
    // The first end only.
    void ended(std::string how)
    {
        std::lock_guard lock(mutex);
        if (!current.end)
            current.end = TEnd{TClock::now(), std::move(how)};
    }
    TState state() const
    {
        std::lock_guard lock(mutex);
        return current;
    }

private:
    mutable std::mutex mutex;
    TState current;
};

// Waits until `condition` holds, a bounded while.
template <class Condition>
void awaitOrThrow(Condition condition, char const* what)
{
    auto const end = TClock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (TClock::now() > end)
            throw std::runtime_error(what);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ------------------------------------------------------------------ ours

// The handler is a plain function: the one download of ours under way.
inline CDownload* ourDownload = nullptr;

inline void ourDelivery(Net::CNetConnection*, unsigned char, void const*, unsigned int size)
{
    ourDownload->delivered(size);
}

inline std::string ourReason(unsigned int reason)
{
    return reason == Net::NET_TIMEOUT ? "NET_TIMEOUT" : "reason " + std::to_string(reason);
}

class COurDownload {
public:
    COurDownload(SPath const& path, CDownload& download) : download(download)
    {
        ourDownload = &download;
        server.bindAddress = Platform::LOOPBACK_ADDRESS;
        server.port = 0;
        server.makeAutonomous();
        server.onDropped = [&download](Net::CNetConnection*, unsigned int reason) {
            download.ended(ourReason(reason) + " at the server");
        };
        if (!server.startService())
            throw std::runtime_error("our server cannot start");
        unsigned short const port = shape(relay, path, server.port);
        std::atomic<bool> established{false};
        client.openChannel(CHANNEL, ourDelivery);
        client.makeAutonomous();
        client.onEstablished = [&](Net::CNetConnection*) { established.store(true); };
        client.onDisconnected = [&download](Net::CNetConnection*, unsigned int reason) {
            download.ended(ourReason(reason) + " at the client");
        };
        client.port = TestSupport::freeUdpPort(1);
        client.bindAddress = Platform::LOOPBACK_ADDRESS;
        if (!client.connectTo("127.0.0.1", port))
            throw std::runtime_error("our client cannot start");
        awaitOrThrow([&] { return established.load(); }, "our client does not connect");
        client.onEstablished = nullptr;
    }
    ~COurDownload()
    {
        stop();
        client.disconnect();
    }
    COurDownload(COurDownload const&) = delete;
    COurDownload& operator=(COurDownload const&) = delete;

    void start(SWrites const& writes)
    {
        writer = std::thread([this, writes] { write(writes); });
    }
    // Writes no more.
    void stop()
    {
        stopping.store(true);
        if (writer.joinable())
            writer.join();
    }
    FaultProxy::CFaultProxy& path() { return relay; }

private:
    void write(SWrites const& writes)
    {
        std::vector<unsigned char> const message(writes.bytes, 0x6B);
        // To the one client; once it is dropped, there is none to refuse.
        auto const taken = [&] {
            return !download.state().end &&
                   server.write(CHANNEL, Net::MODE_RELIABLE_ORDERED, message.data(),
                                static_cast<unsigned int>(message.size()));
        };
        if (writes.span.count() == 0) {
            if (taken())
                download.wrote();
            return;
        }
        while (!stopping.load()) {
            while (!stopping.load() && taken())
                download.wrote();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CDownload& download;
    FaultProxy::CFaultProxy relay;
    Net::CNetServer server;
    Net::CNetClient client;
    std::thread writer;
    std::atomic<bool> stopping{false};
};

// ------------------------------------------------------------------ ENet

// ENet runs each host's protocol only inside its service calls, one thread
// a host: the server's thread services it and writes, the client's
// services it and receives.
class CENetDownload {
public:
    CENetDownload(SPath const& path, CDownload& download) : download(download)
    {
        if (enet_initialize() != 0)
            throw std::runtime_error("ENet cannot start");
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = TestSupport::freeUdpPort();
        server = enet_host_create(&address, 1, 1, 0, 0);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!server || !client)
            throw std::runtime_error("an ENet host cannot be made");
        address.port = shape(relay, path, address.port);
        serverThread = std::thread([this] { serve(); });
        ENetPeer* const toServer = enet_host_connect(client, &address, 1, 0);
        ENetEvent event;
        awaitOrThrow(
            [&] { return toServer && enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT; },
            "ENet does not connect");
        clientThread = std::thread([this] { receive(); });
        awaitOrThrow([&] { return connected.load(); }, "the ENet server sees no client");
    }
    ~CENetDownload()
    {
        stopping.store(true);
        serverThread.join();
        clientThread.join();
        enet_host_destroy(client);
        enet_host_destroy(server);
        enet_deinitialize();
    }
    CENetDownload(CENetDownload const&) = delete;
    CENetDownload& operator=(CENetDownload const&) = delete;

    void start(SWrites const& writes)
    {
        std::lock_guard lock(planLock);
        plan = writes;
    }
    void stop() { writing.store(false); }
    FaultProxy::CFaultProxy& path() { return relay; }

private:
    void serve()
    {
        ENetPeer* peer = nullptr;
        std::vector<unsigned char> message;
        bool once = false;
        ENetEvent event;
        while (!stopping.load()) {
            if (enet_host_service(server, &event, 1) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    peer = event.peer;
                    connected.store(true);
                } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    peer = nullptr;
                    download.ended("disconnected at the server");
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
            std::optional<SWrites> writes;
            {
                std::lock_guard lock(planLock);
                writes = plan;
            }
            if (!peer || !writes || !writing.load() || once)
                continue;
            message.resize(writes->bytes, 0x6B);
            if (writes->span.count() == 0) {
                once = true;
                send(peer, message);
            } else {
                // As many as keep the queue full.
                bool taken = true;
                while (taken && held < ENET_HELD_BOUND)
                    taken = send(peer, message);
            }
            enet_host_flush(server);
        }
    }

    // Queues one message; false when the peer refuses it.
    bool send(ENetPeer* peer, std::vector<unsigned char> const& message)
    {
        ENetPacket* const packet = enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
        packet->userData = this;
        // ENet frees a reliable packet once its last fragment is acknowledged.
        packet->freeCallback = [](ENetPacket* freed) {
            static_cast<CENetDownload*>(freed->userData)->held -= freed->dataLength;
        };
        held += message.size();
        if (enet_peer_send(peer, 0, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        download.wrote();
        return true;
    }

    void receive()
    {
        ENetEvent event;
        while (!stopping.load()) {
            if (enet_host_service(client, &event, 1) <= 0)
                continue;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                download.ended("disconnected at the client");
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            download.delivered(event.packet->dataLength);
            enet_packet_destroy(event.packet);
        }
    }

    CDownload& download;
    FaultProxy::CFaultProxy relay;
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    std::thread serverThread;
    std::thread clientThread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> writing{true};
    std::mutex planLock;
    std::optional<SWrites> plan;
    // Bytes of the messages queued and not yet acknowledged whole (the server's thread).
    std::size_t held = 0;
};

// ------------------------------------------------------------------ a row

// One library's download: runs it until it is over and sets its counters
// under `name`; what it delivered and how its connection ended, for the label.
template <class Link>
std::string runDownload(benchmark::State& state, char const* name, SPath const& path, SWrites const& writes)
{
    using namespace std::chrono;
    CDownload download;
    Link link(path, download);
    FaultProxy::SPathCounts const before = link.path().pathCounts(FaultProxy::Direction::ToClient);
    TClock::time_point const start = TClock::now();
    link.start(writes);
    CDownload::TState now;
    TClock::time_point end;
    for (;;) {
        std::this_thread::sleep_for(LOOK);
        now = download.state();
        end = TClock::now();
        bool const whole = writes.span.count() == 0 && now.bytes >= writes.bytes;
        bool const spanOver = writes.span.count() > 0 && end - start >= writes.span;
        if (whole || spanOver || now.end || end - start >= ROW_LIMIT)
            break;
    }
    link.stop();
    FaultProxy::SPathCounts const after = link.path().pathCounts(FaultProxy::Direction::ToClient);
    bool const finished = writes.span.count() > 0 ? !now.end && end - start >= writes.span : now.bytes >= writes.bytes;
    // A single message's time is its delivery's; an end cuts a span short.
    if (writes.span.count() == 0 && finished)
        end = *now.lastDelivery;
    else if (now.end)
        end = std::min(end, now.end->at);
    double const seconds = duration<double>(end - start).count();
    auto const delivered = static_cast<double>(now.bytes);
    double const goodput = delivered / seconds;
    double const offered = static_cast<double>(after.offered.bytes - before.offered.bytes);
    double const offeredDatagrams = static_cast<double>(after.offered.datagrams - before.offered.datagrams);
    double const dropped = static_cast<double>(after.dropped.datagrams - before.dropped.datagrams);
    std::string const prefix = name;
    state.counters[prefix + "_goodput_Mbps"] = goodput * 8 / 1e6;
    state.counters[prefix + "_line_share"] = goodput / (path.bytesPerSecond * (1 - path.loss));
    state.counters[prefix + "_offered_B_per_B"] = offered / delivered;
    state.counters[prefix + "_queue_drops"] = offeredDatagrams > 0 ? dropped / offeredDatagrams : 0.0;
    state.counters[prefix + "_kept"] = now.end ? 0.0 : 1.0;
    state.counters[prefix + "_s"] = seconds;

    char text[200];
    std::snprintf(text, sizeof text, "%s: %llu of %llu messages written delivered in %.1f s%s, %s", name,
                  now.messages, now.written, seconds, finished ? "" : ", did not finish",
                  now.end ? ("ended: " + now.end->how).c_str() : "kept");
    return text;
}

}  // namespace ShapedPath

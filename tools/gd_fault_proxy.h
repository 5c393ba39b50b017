// A UDP relay between one client and one server on 127.0.0.1 that spoils
// traffic on purpose: drops, duplicates, reorders, delays and truncates
// datagrams, by chance or by rules on their decoded headers, injects crafted
// datagrams, and logs every datagram with its header. Each direction may
// also pass a bottleneck in real time (a slow line behind a short queue,
// loss beyond it and an outage), and counts what became of its datagrams.
//
// The client talks to the proxy's port as if it were the server; the proxy
// forwards to the server from a port of its own, so everything the client
// receives, injected datagrams included, comes from the address it connected
// to. Only loopback is ever bound or sent to; datagrams from elsewhere are
// dropped unlogged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "include/io/net_package.h"
#include "platform/socket.h"

namespace FaultProxy {

enum class Direction { ToServer, ToClient };

// What became of a datagram.
enum class Fate { Forwarded, Dropped, Duplicated, Delayed, Truncated, Injected };

struct SLogEntry {
    Direction direction = Direction::ToServer;
    Fate fate = Fate::Forwarded;
    unsigned int length = 0;       // as received (as injected for Injected)
    bool hasHead = false;          // at least 8 bytes, so `head` was decoded
    Net::TNetPackageHead head;
    std::uint64_t microseconds = 0;  // since the proxy started
};

// "-> kind 0x0F size 0 index 5 id 3, 8 bytes, forwarded" and the like.
std::string describe(SLogEntry const& entry);

// Chances per datagram of one direction, each drawn on its own in this
// order: drop, duplicate, reorder (held back up to `reorderMicroseconds` so
// later ones overtake it), truncate (cut to a random shorter length).
struct SFaults {
    double drop = 0;
    double duplicate = 0;
    double reorder = 0;
    double truncate = 0;
    unsigned int delayMicroseconds = 0;  // added to every datagram
    unsigned int reorderMicroseconds = 20000;
};

// A fault for chosen datagrams, applied before the chances: the first rule
// whose direction and predicate match, while its count lasts, decides alone.
struct SRule {
    enum class Action { Drop, Duplicate, Delay, Truncate };

    Direction direction = Direction::ToServer;
    std::function<bool(Net::TNetPackageHead const& head, unsigned int length)> matches;
    Action action = Action::Drop;
    unsigned int parameter = 0;  // microseconds for Delay, bytes kept for Truncate
    unsigned int count = ~0u;    // matching datagrams it applies to
};

// A home router's uplink on one direction's way, in real time: a line of
// `rate` bytes a second (of UDP payload) behind a drop-tail queue of
// `queueBytes`, which drops a datagram that does not fit beside what waits,
// the one on the line included; of what the line carried, a share of
// `loss` is lost by chance, and so is whatever crosses it from
// `outageFrom` to `outageUntil` microseconds after the start (none when
// `outageUntil` is not later). The faults above act before the queue; the
// faults' delay follows the line, so what the line carried comes out in
// order. Off by default: a line of rate 0 takes no time and queues nothing.
struct SBottleneck {
    double rate = 0;
    std::size_t queueBytes = 0;
    double loss = 0;
    std::uint64_t outageFrom = 0;
    std::uint64_t outageUntil = 0;
};

// Datagrams and their bytes (UDP payloads).
struct SPathCount {
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;

    void add(std::size_t length)
    {
        ++datagrams;
        bytes += length;
    }
};

// What became of one direction's datagrams: received from their sender
// (`offered`), dropped by a full bottleneck queue, lost (the faults' drop, a
// rule's, the line's loss or an outage) and sent on to their receiver
// (`carried`, duplicates included; injected ones are not counted).
struct SPathCounts {
    SPathCount offered;
    SPathCount dropped;
    SPathCount lost;
    SPathCount carried;
};

// The line and the queue before it of one bottleneck, in microseconds of
// the proxy's clock.
class CBottleneckLine {
public:
    // When a datagram of `bytes` offered at `now` will have crossed the
    // line, or nothing when the queue has no room for it.
    std::optional<std::uint64_t> enter(std::size_t bytes, std::uint64_t now, double rate, std::size_t queueBytes);

private:
    // When the line has carried everything queued.
    double busyUntil = 0;
};

class CFaultProxy {
public:
    explicit CFaultProxy(Platform::SocketSystem& sockets = Platform::systemSockets());
    ~CFaultProxy();
    CFaultProxy(CFaultProxy const&) = delete;
    CFaultProxy& operator=(CFaultProxy const&) = delete;

    // Listens on 127.0.0.1:`listenPort` (0 chooses a free one) and relays to
    // 127.0.0.1:`serverPort`. False when a port cannot be bound.
    bool start(std::uint16_t listenPort, std::uint16_t serverPort);
    // Ends the relay; datagrams still held back are dropped. Also done by the destructor.
    void stop();
    // The port clients send to, 0 before start.
    std::uint16_t port() const;

    void setFaults(Direction direction, SFaults const& faults);
    void setBottleneck(Direction direction, SBottleneck const& bottleneck);
    // What became of the direction's datagrams since the start.
    SPathCounts pathCounts(Direction direction) const;
    void seed(std::uint32_t value);
    void addRule(SRule rule);
    void clearRules();

    // Sends crafted bytes as if they were relayed: to the server from the
    // proxy's own port, to the client from the port it talks to. False
    // without a client yet (for ToClient) or when the send fails.
    bool inject(Direction direction, void const* bytes, std::size_t length);

    // Logging is on at first; a long benchmark turns it off.
    void setLogging(bool on);
    // Kernel buffers to ask for at the next start, 0 (at first) for the
    // system's. A benchmark asks for large ones, so that the relay drops
    // only what the faults say; tests keep the shallow default, in which a
    // slow relay cannot hold seconds of datagrams.
    void setSocketBuffers(std::size_t bytes) { socketBuffers = bytes; }
    std::vector<SLogEntry> log() const;
    // The log so far, which it then clears: in one go, so none is lost between.
    std::vector<SLogEntry> takeLog();
    std::size_t count(std::function<bool(SLogEntry const&)> const& predicate) const;
    void clearLog();
    // The datagrams of `direction` that met `fate`, logged or not.
    std::uint64_t counted(Direction direction, Fate fate) const;

private:
    struct SHeld {
        std::uint64_t due;
        std::uint64_t order;
        Direction direction;
        std::vector<unsigned char> bytes;
        bool operator>(SHeld const& other) const
        {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void relayLoop(Direction direction);
    void releaseLoop();
    void handle(Direction direction, unsigned char const* bytes, std::size_t length);
    void send(Direction direction, unsigned char const* bytes, std::size_t length, std::uint64_t delay);
    // When the datagram of `length` offered at `offered` leaves the direction's
    // bottleneck, counted as dropped or lost when it never does (under `mutex`).
    std::optional<std::uint64_t> crossBottleneck(Direction direction, std::size_t length, std::uint64_t offered);
    bool transmit(Direction direction, unsigned char const* bytes, std::size_t length);
    void record(Direction direction, Fate fate, unsigned char const* bytes, std::size_t length);
    std::uint64_t now() const;

    Platform::SocketSystem& sockets;
    std::unique_ptr<Platform::DatagramSocket> front;  // the clients' side
    std::unique_ptr<Platform::DatagramSocket> back;   // the server's side
    Platform::SocketAddress server;
    std::thread toServer;
    std::thread toClient;
    std::thread release;

    mutable std::mutex mutex;
    std::condition_variable heldChanged;
    bool stopping = false;
    bool hasClient = false;
    Platform::SocketAddress client;
    SFaults faults[2];
    SBottleneck bottlenecks[2];
    CBottleneckLine lines[2];
    SPathCounts counts[2];
    std::vector<SRule> rules;
    std::mt19937 random{1};
    bool logging = true;
    std::size_t socketBuffers = 0;
    std::vector<SLogEntry> entries;
    std::map<Fate, std::uint64_t> fates[2];
    std::priority_queue<SHeld, std::vector<SHeld>, std::greater<SHeld>> held;
    std::uint64_t heldCount = 0;
    std::uint64_t started = 0;
};

}  // namespace FaultProxy

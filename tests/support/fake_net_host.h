// A node for connections in fake time: a settable clock, the datagrams sent
// kept in order, a channel table, events delivered at once (an autonomous
// node) or held until `resolve`, the disconnects recorded, and a memory cap
// when the test sets one. `CNetWire` joins two such nodes back
// to back, with loss, duplication and reordering drawn from a seeded engine;
// a host's uplink, when the test gives it one, is a bottleneck
// (`CNetBottleneck`). `CNetPath` joins two ends through a bottleneck each
// way, with loss, a delay and outages, moving the clock from one event to
// the next, so that every datagram arrives at its own time.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_host.h"
#include "include/io/net_node.h"

namespace NetTest {

struct TDatagram {
    Net::CNetName to;
    std::vector<unsigned char> bytes;

    Net::TNetPackageHead head() const { return Net::TNetPackageHead::read(bytes.data()); }
    // As a receive buffer, with its length.
    Net::CNetPackage package() const
    {
        Net::CNetPackage package;
        std::memcpy(package.bytes(), bytes.data(), bytes.size());
        return package;
    }
};

// Fragment `index` of a message of `size` bytes in `mode` (fragment 0 on
// `channel`), with its share of the message's bytes, each `fill`.
inline TDatagram messageFragment(unsigned char mode, unsigned int size, unsigned short index, unsigned short channel,
                                 unsigned short id, unsigned char fill)
{
    bool const first = index == 0;
    TDatagram d{Net::CNetName(), std::vector<unsigned char>(Net::HEADER_SIZE + Net::fragmentLength(size, index), fill)};
    Net::TNetPackageHead{static_cast<unsigned char>(Net::KIND_DATA | mode | (first ? Net::KIND_FIRST : 0)), size,
                         first ? channel : index, id}
        .write(d.bytes.data());
    return d;
}

struct TMessage {
    Net::CNetConnection* connection;
    unsigned short channel;
    unsigned char mode;
    std::vector<unsigned char> bytes;
};

// Every message a test handler received, in order. Handlers are plain
// functions, so the channel is a template argument.
inline std::mutex receivedLock;
inline std::vector<TMessage> received;

template <unsigned short Channel>
void recordMessage(Net::CNetConnection* connection, unsigned char mode, void const* data, unsigned int size)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    std::lock_guard guard(receivedLock);
    received.push_back({connection, Channel, mode, std::vector<unsigned char>(bytes, bytes + size)});
}

inline std::vector<TMessage> takeReceived()
{
    std::lock_guard guard(receivedLock);
    return std::exchange(received, {});
}

// A line of `rate` bytes a second of the test's clock behind a queue of
// `queueBytes`, which drops a datagram that does not fit beside what waits
// (the one on the line included), as a home router's uplink does. What the
// line carried comes out in order; a cut line carries nothing more.
class CNetBottleneck {
public:
    CNetBottleneck(double rate, std::size_t queueBytes) : rate(rate), queueBytes(queueBytes) {}

    // A datagram of `bytes` sent at `now`, which `make` makes only when the
    // queue takes it.
    template <class Make>
    void enter(std::size_t bytes, unsigned long long now, Make const& make)
    {
        ++offered;
        bytesOffered += bytes;
        double const start = std::max(busyUntil, static_cast<double>(now));
        double const waiting = (start - static_cast<double>(now)) * rate / 1e6;
        if (cut || waiting + static_cast<double>(bytes) > static_cast<double>(queueBytes)) {
            ++dropped;
            return;
        }
        busyUntil = start + static_cast<double>(bytes) * 1e6 / rate;
        queue.push_back({busyUntil, make()});
    }
    // What the line has carried by `now`.
    std::vector<TDatagram> leave(unsigned long long now)
    {
        std::vector<TDatagram> out;
        while (!queue.empty() && queue.front().leaves <= static_cast<double>(now)) {
            out.push_back(std::move(queue.front().datagram));
            queue.pop_front();
        }
        return out;
    }
    // Drops what waits and all that comes after.
    void cutLine()
    {
        cut = true;
        queue.clear();
    }
    // When the datagram at the front has left the line (to the microsecond,
    // rounded up); nothing when none waits.
    std::optional<unsigned long long> nextLeaving() const
    {
        if (queue.empty())
            return std::nullopt;
        return static_cast<unsigned long long>(std::ceil(queue.front().leaves));
    }
    // The datagrams offered to the queue, dropped or not, and their bytes.
    unsigned long long offeredCount() const { return offered; }
    unsigned long long offeredBytes() const { return bytesOffered; }
    // Those it dropped: offered to a full queue or to a cut line.
    unsigned long long droppedCount() const { return dropped; }

private:
    struct TQueued {
        double leaves;
        TDatagram datagram;
    };

    double rate;
    std::size_t queueBytes;
    // When the line has carried everything queued, in microseconds.
    double busyUntil = 0;
    std::deque<TQueued> queue;
    unsigned long long offered = 0;
    unsigned long long bytesOffered = 0;
    unsigned long long dropped = 0;
    bool cut = false;
};

class CFakeNetHost : public Net::CNetHost {
public:
    // This node's clock reads the shared `clock` plus `offset`.
    explicit CFakeNetHost(std::atomic<unsigned long long>& clock, long long offset = 0) : clock(clock), offset(offset)
    {
    }
    ~CFakeNetHost() override { resolve(); }

    unsigned long long netTime() override { return clock.load() + offset; }

    bool sendDatagram(Net::CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override
    {
        auto const make = [&] {
            TDatagram datagram{to, std::vector<unsigned char>(header, header + Net::HEADER_SIZE)};
            auto const* bytes = static_cast<unsigned char const*>(payload);
            datagram.bytes.insert(datagram.bytes.end(), bytes, bytes + payloadLength);
            return datagram;
        };
        std::lock_guard guard(lock);
        if (uplink)
            uplink->enter(Net::HEADER_SIZE + payloadLength, netTime(), make);
        else
            sent.push_back(make());
        return !refuseSends;
    }

    Net::TNetHandler channelHandler(unsigned short channel) override
    {
        std::lock_guard guard(lock);
        auto const found = channels.find(channel);
        return found == channels.end() ? nullptr : found->second;
    }

    void event(Net::CQueueItem* item) override
    {
        if (holdEvents)
            held.push_back(item);
        else
            delete item;
    }
    // Delivers the held events in order.
    void resolve()
    {
        for (Net::CQueueItem* item : std::exchange(held, {}))
            delete item;
    }
    // Bytes of the complete messages held for `resolve`.
    std::size_t heldMessageBytes() const
    {
        std::size_t bytes = 0;
        for (Net::CQueueItem* item : held)
            if (auto* transfer = dynamic_cast<Net::CTransferItem*>(item))
                bytes += transfer->size;
        return bytes;
    }

    // A node's cap, for the test to give the connections it makes on this host.
    void limitMemory(std::size_t bytes) { memoryCap = std::make_shared<Net::CNetMemoryCap>(bytes); }
    // A node of a cap of `bytes` that records what `Channel` delivers and
    // holds the deliveries until the test takes them, none recorded yet.
    template <unsigned short Channel>
    void recordHeldMessages(std::size_t bytes)
    {
        limitMemory(bytes);
        openChannel(Channel, recordMessage<Channel>);
        holdEvents = true;
        takeReceived();
    }

    void fetchDisconnect(Net::CNetConnection* connection, unsigned short reason, bool) override
    {
        std::lock_guard guard(lock);
        disconnects.push_back({connection, reason});
    }

    void openChannel(unsigned short channel, Net::TNetHandler handler)
    {
        std::lock_guard guard(lock);
        channels[channel] = handler;
    }

    // What was sent; through the uplink, what it has carried by now.
    std::vector<TDatagram> take()
    {
        std::lock_guard guard(lock);
        return uplink ? uplink->leave(netTime()) : std::exchange(sent, {});
    }

    std::atomic<unsigned long long>& clock;
    long long offset;
    std::atomic<bool> refuseSends{false};
    bool holdEvents = false;
    std::vector<std::pair<Net::CNetConnection*, unsigned short>> disconnects;
    std::shared_ptr<Net::CNetMemoryCap> memoryCap;
    // When set, what the host sends goes through it. Set, cut and read by
    // the one thread that drives the host.
    std::optional<CNetBottleneck> uplink;

private:
    std::vector<Net::CQueueItem*> held;
    std::mutex lock;
    std::vector<TDatagram> sent;
    std::map<unsigned short, Net::TNetHandler> channels;
};

// Hands one datagram to a connection as a socket would.
inline void deliverTo(Net::CNetConnection& connection, TDatagram const& datagram)
{
    Net::CNetPackage const package = datagram.package();
    connection.handle(&package, static_cast<unsigned int>(datagram.bytes.size()));
}

// Two connections back to back in fake time. Each `step` moves the clock by
// one tick, passes every datagram in flight through the faults and runs both
// sides' per-tick work.
struct TWireFaults {
    double loss = 0;
    double duplication = 0;
    bool reorder = false;
};

class CNetWire {
public:
    static constexpr unsigned long long TICK = 200000;

    // What `b` holds is charged to `memoryB` when given.
    explicit CNetWire(unsigned int seed, TWireFaults faults = {}, long long offsetB = 0,
                      std::shared_ptr<Net::CNetMemoryCap> memoryB = nullptr)
        : hostA(clock), hostB(clock, offsetB), a(Net::CNetName(0x7F000001, 2000), &hostA),
          b(Net::CNetName(0x7F000001, 1000), &hostB, std::move(memoryB)), engine(seed), faults(faults)
    {
    }

    // Passes what each side sent to the other, through the faults.
    void transfer()
    {
        carry(hostA.take(), b);
        carry(hostB.take(), a);
    }

    void step()
    {
        clock += TICK;
        transfer();
        a.checkTimeouts(hostA.netTime());
        b.checkTimeouts(hostB.netTime());
    }

    std::atomic<unsigned long long> clock{1000000};
    CFakeNetHost hostA;
    CFakeNetHost hostB;
    Net::CNetConnection a;
    Net::CNetConnection b;

private:
    void carry(std::vector<TDatagram> datagrams, Net::CNetConnection& to)
    {
        std::vector<TDatagram> arriving;
        std::uniform_real_distribution<double> chance(0, 1);
        for (TDatagram& datagram : datagrams) {
            if (chance(engine) < faults.loss)
                continue;
            if (chance(engine) < faults.duplication)
                arriving.push_back(datagram);
            arriving.push_back(std::move(datagram));
        }
        if (faults.reorder)
            std::shuffle(arriving.begin(), arriving.end(), engine);
        for (TDatagram const& datagram : arriving)
            deliverTo(to, datagram);
    }

    std::mt19937 engine;
    TWireFaults faults;
};

// A path between two ends, alike both ways: each end's host sends through a
// line of `rate` bytes a second behind a queue of `queueBytes` that drops
// what does not fit (its uplink); past the line a datagram is lost at
// random, or in an outage, and otherwise arrives `delay` later.
struct TPathShape {
    double rate;
    std::size_t queueBytes;
    double loss = 0;
    // One way, in microseconds.
    unsigned long long delay = 0;
    // Spans [from, to) of the path's time (since it was made) in which
    // nothing passes either way.
    std::vector<std::pair<unsigned long long, unsigned long long>> outages;
};

// Datagrams and their bytes.
struct TTally {
    unsigned long long datagrams = 0;
    unsigned long long bytes = 0;

    void add(std::size_t size)
    {
        ++datagrams;
        bytes += size;
    }
};

// What became of the datagrams that one end sent.
struct TPathCounts {
    TTally offered;
    // By the queue.
    unsigned long long dropped = 0;
    // Past the line, at random or in an outage.
    unsigned long long lost = 0;
    TTally arrived;
};

// The clock moves from one event to the next: a datagram leaving a line, a
// datagram arriving, an end's tick (every TICK_INTERVAL, when a connection
// runs its per-tick work). So acknowledgements clock what a sender sends as
// on a real path. What arrives at an end and its tick are the test's to
// attach: a connection, or a peer that the test plays.
class CNetPath {
public:
    enum eSide { A, B };
    using TReceiver = std::function<void(TDatagram const&)>;
    using TTicker = std::function<void(unsigned long long now)>;

    CNetPath(TPathShape shape, unsigned int seed) : shape(std::move(shape)), engine(seed)
    {
        for (TEnd* end : {&endA, &endB})
            end->host.uplink.emplace(this->shape.rate, this->shape.queueBytes);
    }

    void attach(eSide side, TReceiver receive, TTicker tick)
    {
        end(side).receive = std::move(receive);
        end(side).tick = std::move(tick);
    }

    // Moves the clock to the next event, but not past `until`, and handles
    // everything due then: what left each line goes on its way, what
    // arrives is received, the ends due tick. False when nothing was due
    // by `until`, where the clock then stands.
    bool step(unsigned long long until)
    {
        unsigned long long next = std::min(endA.nextTick, endB.nextTick);
        for (TEnd* end : {&endA, &endB}) {
            if (auto const leaving = end->host.uplink->nextLeaving())
                next = std::min(next, *leaving);
            if (!end->flying.empty())
                next = std::min(next, end->flying.front().first);
        }
        if (next > until) {
            clock = until;
            return false;
        }
        clock = std::max(clock.load(), next);
        unsigned long long const now = clock;
        for (TEnd* end : {&endA, &endB})
            launch(*end, now);
        land(endA, endB, now);
        land(endB, endA, now);
        for (TEnd* end : {&endA, &endB}) {
            if (end->nextTick > now)
                continue;
            end->nextTick += Net::TICK_INTERVAL;
            if (end->tick)
                end->tick(now);
        }
        return true;
    }

    CFakeNetHost& host(eSide side) { return end(side).host; }
    TPathCounts counts(eSide side)
    {
        TPathCounts counts = end(side).counts;
        CNetBottleneck const& line = *end(side).host.uplink;
        counts.offered = {line.offeredCount(), line.offeredBytes()};
        counts.dropped = line.droppedCount();
        return counts;
    }
    // Microseconds on the path's own clock since it was made: the clock that
    // step() moves from event to event, never the machine's.
    unsigned long long pathTime() const { return clock - start; }

    std::atomic<unsigned long long> clock{1000000};
    unsigned long long const start = clock;

private:
    struct TEnd {
        explicit TEnd(std::atomic<unsigned long long>& clock, unsigned long long firstTick)
            : host(clock), nextTick(firstTick)
        {
        }

        CFakeNetHost host;
        TReceiver receive;
        TTicker tick;
        unsigned long long nextTick;
        // What left this end's line and is on its way, with when it arrives.
        std::deque<std::pair<unsigned long long, TDatagram>> flying;
        // What became of them past the line.
        TPathCounts counts;
    };

    TEnd& end(eSide side) { return side == A ? endA : endB; }
    bool inOutage(unsigned long long now) const
    {
        unsigned long long const time = now - start;
        return std::any_of(shape.outages.begin(), shape.outages.end(),
                           [time](auto const& span) { return time >= span.first && time < span.second; });
    }
    // Sends what has left `from`'s line on its way, or loses it.
    void launch(TEnd& from, unsigned long long now)
    {
        std::uniform_real_distribution<double> chance(0, 1);
        for (TDatagram& datagram : from.host.take()) {
            if (inOutage(now) || chance(engine) < shape.loss)
                ++from.counts.lost;
            else
                from.flying.emplace_back(now + shape.delay, std::move(datagram));
        }
    }
    // Hands `to` what has arrived from `from`.
    void land(TEnd& from, TEnd& to, unsigned long long now)
    {
        while (!from.flying.empty() && from.flying.front().first <= now) {
            TDatagram const datagram = std::move(from.flying.front().second);
            from.flying.pop_front();
            from.counts.arrived.add(datagram.bytes.size());
            if (to.receive)
                to.receive(datagram);
        }
    }

    TPathShape shape;
    std::mt19937 engine;
    TEnd endA{clock, start + Net::TICK_INTERVAL};
    TEnd endB{clock, start + Net::TICK_INTERVAL};
};

// Two connections at the ends of a path: each handles what arrives and runs
// its per-tick work on its ticks. With `keepAliveEvery`, each side's
// application also sends a byte, unreliable, on a channel that neither side
// opens, as often: as a game's traffic keeps its connection heard.
class CNetPathPair : public CNetPath {
public:
    static constexpr unsigned short KEEP_ALIVE_CHANNEL = 9;

    // What `b` holds is charged to `memoryB` when given.
    CNetPathPair(TPathShape shape, unsigned int seed, unsigned long long keepAliveEvery = 0,
                 std::shared_ptr<Net::CNetMemoryCap> memoryB = nullptr)
        : CNetPath(std::move(shape), seed), a(Net::CNetName(0x7F000001, 2000), &host(A)),
          b(Net::CNetName(0x7F000001, 1000), &host(B), std::move(memoryB)), keepAliveEvery(keepAliveEvery)
    {
        attach(A, [this](TDatagram const& datagram) { deliverTo(a, datagram); },
               [this](unsigned long long now) { tick(a, now); });
        attach(B, [this](TDatagram const& datagram) { deliverTo(b, datagram); },
               [this](unsigned long long now) { tick(b, now); });
    }

    Net::CNetConnection a;
    Net::CNetConnection b;

private:
    void tick(Net::CNetConnection& connection, unsigned long long now)
    {
        connection.checkTimeouts(now);
        if (keepAliveEvery && (now - start) % keepAliveEvery == 0) {
            unsigned char const byte = 0;
            connection.write(KEEP_ALIVE_CHANNEL, Net::MODE_UNRELIABLE, &byte, 1);
        }
    }

    unsigned long long keepAliveEvery;
};

}  // namespace NetTest

// A node for connections in fake time: a settable clock, the datagrams sent
// kept in order, a channel table, events delivered at once (an autonomous
// node) or held until `resolve`, the disconnects recorded, and a memory cap
// when the test sets one. `CNetWire` joins two such nodes back
// to back, with loss, duplication and reordering drawn from a seeded engine;
// a host's uplink, when the test gives it one, is a bottleneck
// (`CNetBottleneck`).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_host.h"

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
        double const start = std::max(busyUntil, static_cast<double>(now));
        double const waiting = (start - static_cast<double>(now)) * rate / 1e6;
        if (cut || waiting + static_cast<double>(bytes) > static_cast<double>(queueBytes))
            return;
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
    // The datagrams offered to the queue, dropped or not.
    unsigned long long offeredCount() const { return offered; }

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

}  // namespace NetTest

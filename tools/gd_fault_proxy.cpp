/*
 * Relays datagrams between a client and a server on loopback and spoils some of them on the way.
 * One thread per direction receives and passes each datagram to handle, which picks its fate from
 * the rules or by chance, logs it and sends it on through the modelled bottleneck. What is due at
 * once leaves on that thread; the rest waits in a queue that a third thread empties by due time.
 * One mutex guards the shared state, and it is released before transmit and record, which may lock
 * it themselves.
 */
#include "tools/gd_fault_proxy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace FaultProxy {

namespace {

constexpr std::size_t RECEIVE_CAPACITY = 65536;

char const* fateName(Fate fate)
{
    switch (fate) {
    case Fate::Forwarded: return "forwarded";
    case Fate::Dropped: return "dropped";
    case Fate::Duplicated: return "duplicated";
    case Fate::Delayed: return "delayed";
    case Fate::Truncated: return "truncated";
    case Fate::Injected: return "injected";
    }
    return "?";
}

// The index of a direction in every per-direction array: faults, bottlenecks, lines, counts and
// fates.
std::size_t side(Direction direction)
{
    return direction == Direction::ToServer ? 0 : 1;
}

}  // namespace

std::string describe(SLogEntry const& entry)
{
    char text[160];
    char const* arrow = entry.direction == Direction::ToServer ? "->" : "<-";
    if (entry.hasHead)
        std::snprintf(text, sizeof text, "%s kind 0x%02X size %u index %u id %u, %u bytes, %s", arrow,
                      entry.head.kind, entry.head.size, entry.head.index, entry.head.id, entry.length,
                      fateName(entry.fate));
    else
        std::snprintf(text, sizeof text, "%s %u bytes without a header, %s", arrow, entry.length, fateName(entry.fate));
    return text;
}

std::optional<std::uint64_t> CBottleneckLine::enter(std::size_t bytes, std::uint64_t now, double rate,
                                                    std::size_t queueBytes)
{
    auto const offered = static_cast<double>(now);
    double const start = std::max(busyUntil, offered);
    // The time still to wait, turned into the bytes queued ahead. At 1,000,000 bytes a second a
    // first datagram of 1000 bytes at time 0 leaves at 1000 microseconds; a second one at time 0
    // finds 1000 bytes waiting, so a queue of 1500 refuses it and one of 2000 lets it leave at
    // 2000. The rate must be above zero, which crossBottleneck checks.
    double const waiting = (start - offered) * rate / 1e6;
    if (waiting + static_cast<double>(bytes) > static_cast<double>(queueBytes))
        return std::nullopt;
    // Kept with its fraction, so that rounding up the returned time does not add up over many
    // datagrams.
    busyUntil = start + static_cast<double>(bytes) * 1e6 / rate;
    return static_cast<std::uint64_t>(std::ceil(busyUntil));
}

CFaultProxy::CFaultProxy(Platform::SocketSystem& sockets) : sockets(sockets) {}

CFaultProxy::~CFaultProxy()
{
    stop();
}

bool CFaultProxy::start(std::uint16_t listenPort, std::uint16_t serverPort)
{
    if (front)
        return false;
    int error = 0;
    auto frontSocket = sockets.openDatagramSocket(error);
    auto backSocket = sockets.openDatagramSocket(error);
    if (!frontSocket || !backSocket || !frontSocket->bind(listenPort, Platform::LOOPBACK_ADDRESS) ||
        !backSocket->bind(0, Platform::LOOPBACK_ADDRESS))
        return false;
    for (auto* socket : {frontSocket.get(), backSocket.get()}) {
        std::size_t granted = 0;
        if (socketBuffers > 0)
            socket->setBufferSizes(socketBuffers, socketBuffers, granted, granted);
    }
    // The members are set only once both sockets are bound, so a failed start leaves front null
    // and can be repeated.
    front = std::move(frontSocket);
    back = std::move(backSocket);
    server = {Platform::LOOPBACK_ADDRESS, serverPort};
    // now() subtracts started, so it has to be 0 while the clock is read for the new origin.
    started = 0;
    started = now();
    for (std::size_t i = 0; i < 2; ++i) {
        lines[i] = {};
        counts[i] = {};
    }
    stopping = false;
    toServer = std::thread([this] { relayLoop(Direction::ToServer); });
    toClient = std::thread([this] { relayLoop(Direction::ToClient); });
    release = std::thread([this] { releaseLoop(); });
    return true;
}

void CFaultProxy::stop()
{
    if (!front)
        return;
    {
        // Set under the mutex so that releaseLoop cannot check the flag, miss the notification and
        // then sleep on.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    heldChanged.notify_all();
    // The relay threads may be blocked in receive; waking them lets them see the flag. The sockets
    // are freed only after the joins, since the threads still use them.
    front->wake();
    back->wake();
    toServer.join();
    toClient.join();
    release.join();
    front.reset();
    back.reset();
}

std::uint16_t CFaultProxy::port() const
{
    return front ? front->localPort() : 0;
}

void CFaultProxy::setFaults(Direction direction, SFaults const& settings)
{
    std::lock_guard lock(mutex);
    faults[side(direction)] = settings;
}

void CFaultProxy::setBottleneck(Direction direction, SBottleneck const& bottleneck)
{
    std::lock_guard lock(mutex);
    bottlenecks[side(direction)] = bottleneck;
}

SPathCounts CFaultProxy::pathCounts(Direction direction) const
{
    std::lock_guard lock(mutex);
    return counts[side(direction)];
}

void CFaultProxy::seed(std::uint32_t value)
{
    std::lock_guard lock(mutex);
    // Both directions and the bottleneck's loss draw from this one generator, so the same seed
    // repeats a run only if the datagrams are handled in the same order.
    random.seed(value);
}

void CFaultProxy::addRule(SRule rule)
{
    std::lock_guard lock(mutex);
    rules.push_back(std::move(rule));
}

void CFaultProxy::clearRules()
{
    std::lock_guard lock(mutex);
    rules.clear();
}

bool CFaultProxy::inject(Direction direction, void const* bytes, std::size_t length)
{
    auto const* data = static_cast<unsigned char const*>(bytes);
    // An injected datagram goes straight to transmit, past rules, faults, bottleneck and path
    // counts. Towards the client it fails until one has been heard from.
    record(direction, Fate::Injected, data, length);
    return transmit(direction, data, length);
}

void CFaultProxy::setLogging(bool on)
{
    std::lock_guard lock(mutex);
    logging = on;
}

std::vector<SLogEntry> CFaultProxy::log() const
{
    std::lock_guard lock(mutex);
    return entries;
}

std::vector<SLogEntry> CFaultProxy::takeLog()
{
    std::lock_guard lock(mutex);
    // Copying and emptying under one lock means that no entry can be added in between and lost.
    return std::exchange(entries, {});
}

std::size_t CFaultProxy::count(std::function<bool(SLogEntry const&)> const& predicate) const
{
    // The predicate runs with the mutex held, so it must not call back into the proxy.
    std::lock_guard lock(mutex);
    std::size_t found = 0;
    for (SLogEntry const& entry : entries)
        found += predicate(entry) ? 1 : 0;
    return found;
}

void CFaultProxy::clearLog()
{
    std::lock_guard lock(mutex);
    entries.clear();
}

std::uint64_t CFaultProxy::counted(Direction direction, Fate fate) const
{
    std::lock_guard lock(mutex);
    auto const found = fates[side(direction)].find(fate);
    return found == fates[side(direction)].end() ? 0 : found->second;
}

void CFaultProxy::relayLoop(Direction direction)
{
    Platform::DatagramSocket& socket = direction == Direction::ToServer ? *front : *back;
    std::vector<unsigned char> buffer(RECEIVE_CAPACITY);
    while (true) {
        Platform::IncomingDatagram slot{buffer.data(), buffer.size(), 0, {}};
        Platform::ReceiveStatus const status = socket.receive(slot);
        Platform::SocketAddress const& source = slot.source;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // A cut datagram cannot be relayed as it was sent; none of loopback's is longer than the buffer.
            if (status != Platform::ReceiveStatus::Datagram || slot.truncated ||
                source.address != Platform::LOOPBACK_ADDRESS)
                continue;
            if (direction == Direction::ToServer) {
                // The latest sender is the client, so a client that returns from another port gets
                // the replies from then on.
                client = source;
                hasClient = true;
            } else if (source != server) {
                continue;
            }
        }
        handle(direction, buffer.data(), slot.length);
    }
}

void CFaultProxy::handle(Direction direction, unsigned char const* bytes, std::size_t length)
{
    Net::TNetPackageHead const head = length >= Net::HEADER_SIZE ? Net::TNetPackageHead::read(bytes) : Net::TNetPackageHead{};
    auto const unit = [this] { return std::uniform_real_distribution<double>(0, 1)(random); };
    Fate fate = Fate::Forwarded;
    std::uint64_t delay = 0;
    std::size_t kept = length;
    bool twice = false;
    {
        std::lock_guard lock(mutex);
        counts[side(direction)].offered.add(length);
        SFaults const& chances = faults[side(direction)];
        delay = chances.delayMicroseconds;
        SRule* rule = nullptr;
        // The first rule added that matches and still has uses left decides alone; the chances are
        // then not drawn, though the direction's fixed delay stays.
        for (SRule& candidate : rules) {
            if (candidate.count > 0 && candidate.direction == direction &&
                (!candidate.matches || candidate.matches(head, static_cast<unsigned int>(length)))) {
                rule = &candidate;
                break;
            }
        }
        if (rule) {
            --rule->count;
            switch (rule->action) {
            case SRule::Action::Drop: fate = Fate::Dropped; break;
            case SRule::Action::Duplicate: fate = Fate::Duplicated; break;
            case SRule::Action::Delay: fate = Fate::Delayed; delay += rule->parameter; break;
            case SRule::Action::Truncate:
                fate = Fate::Truncated;
                kept = std::min<std::size_t>(length, rule->parameter);
                break;
            }
        } else if (unit() < chances.drop) {
            // Each chance is drawn only if those before it missed: with drop 0.1 and duplicate
            // 0.5, a datagram is duplicated in 0.9 * 0.5 = 0.45 of the cases.
            fate = Fate::Dropped;
        } else if (unit() < chances.duplicate) {
            fate = Fate::Duplicated;
        } else if (unit() < chances.reorder) {
            fate = Fate::Delayed;
            // The range starts at 1, so reorderMicroseconds must be at least 1 whenever reorder is
            // above zero.
            delay += std::uniform_int_distribution<std::uint64_t>(1, chances.reorderMicroseconds)(random);
        } else if (length > 0 && unit() < chances.truncate) {
            fate = Fate::Truncated;
            // At least one byte is cut off and possibly all of them; the length check above keeps
            // length - 1 from wrapping.
            kept = std::uniform_int_distribution<std::size_t>(0, length - 1)(random);
        }
        twice = fate == Fate::Duplicated;
        if (fate == Fate::Dropped)
            counts[side(direction)].lost.add(length);
    }
    record(direction, fate, bytes, length);
    if (fate == Fate::Dropped)
        return;
    send(direction, bytes, kept, delay);
    if (twice)
        send(direction, bytes, kept, delay);
}

void CFaultProxy::send(Direction direction, unsigned char const* bytes, std::size_t length, std::uint64_t delay)
{
    bool later = false;
    {
        std::lock_guard lock(mutex);
        std::uint64_t const offered = now();
        std::optional<std::uint64_t> const crossed = crossBottleneck(direction, length, offered);
        if (!crossed)
            return;
        std::uint64_t const due = *crossed + delay;
        // Without a bottleneck or delay the due time equals the offered time and the datagram is
        // sent right here. A held one takes a copy of its bytes, since relayLoop reuses the
        // buffer.
        later = due > offered;
        if (later)
            held.push(SHeld{due, heldCount++, direction, {bytes, bytes + length}});
    }
    if (later) {
        // The new datagram may be due before the one releaseLoop is waiting for, so it has to work
        // out its wait again.
        heldChanged.notify_all();
        return;
    }
    if (transmit(direction, bytes, length)) {
        std::lock_guard lock(mutex);
        counts[side(direction)].carried.add(length);
    }
}

std::optional<std::uint64_t> CFaultProxy::crossBottleneck(Direction direction, std::size_t length, std::uint64_t offered)
{
    SBottleneck const& bottleneck = bottlenecks[side(direction)];
    SPathCounts& count = counts[side(direction)];
    std::uint64_t crossed = offered;
    if (bottleneck.rate > 0) {
        std::optional<std::uint64_t> const leaves =
            lines[side(direction)].enter(length, offered, bottleneck.rate, bottleneck.queueBytes);
        if (!leaves) {
            count.dropped.add(length);
            return std::nullopt;
        }
        crossed = *leaves;
    }
    // The outage is judged by the time the datagram leaves the line, not when it arrived, and its
    // end is exclusive: from 1000 until 2000, one leaving at 2000 passes. Equal bounds mean no
    // outage. The caller must hold the mutex.
    bool const cut = crossed >= bottleneck.outageFrom && crossed < bottleneck.outageUntil;
    // Drawn only on a lossy line: without one, the faults' draws go on as they always did.
    if (cut || (bottleneck.loss > 0 && std::uniform_real_distribution<double>(0, 1)(random) < bottleneck.loss)) {
        count.lost.add(length);
        return std::nullopt;
    }
    return crossed;
}

void CFaultProxy::releaseLoop()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (held.empty()) {
            heldChanged.wait(lock);
            continue;
        }
        std::uint64_t const due = held.top().due;
        std::uint64_t const current = now();
        if (due > current) {
            // The wait may end early, for a new datagram or for stop, so the loop starts over and
            // looks at the queue again.
            heldChanged.wait_for(lock, std::chrono::microseconds(due - current));
            continue;
        }
        SHeld next = held.top();
        held.pop();
        // transmit may take the mutex itself, so the datagram is copied out and removed first, and
        // the lock is taken again before the counts and the queue are touched.
        lock.unlock();
        bool const sent = transmit(next.direction, next.bytes.data(), next.bytes.size());
        lock.lock();
        if (sent)
            counts[side(next.direction)].carried.add(next.bytes.size());
    }
}

bool CFaultProxy::transmit(Direction direction, unsigned char const* bytes, std::size_t length)
{
    if (direction == Direction::ToServer)
        return back->sendTo(server, bytes, length);
    Platform::SocketAddress to;
    {
        std::lock_guard lock(mutex);
        if (!hasClient)
            return false;
        // Copied under the lock because the relay thread may replace the client at any time; the
        // server's address is set before the threads start and needs no lock.
        to = client;
    }
    return front->sendTo(to, bytes, length);
}

void CFaultProxy::record(Direction direction, Fate fate, unsigned char const* bytes, std::size_t length)
{
    SLogEntry entry;
    entry.direction = direction;
    entry.fate = fate;
    entry.length = static_cast<unsigned int>(length);
    entry.hasHead = length >= Net::HEADER_SIZE;
    if (entry.hasHead)
        entry.head = Net::TNetPackageHead::read(bytes);
    entry.microseconds = now();
    std::lock_guard lock(mutex);
    // Fates are counted even while logging is off.
    ++fates[side(direction)][fate];
    if (logging)
        entries.push_back(entry);
}

std::uint64_t CFaultProxy::now() const
{
    auto const elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) - started;
}

}  // namespace FaultProxy

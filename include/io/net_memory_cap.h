// What a whole node may hold of its peers' messages. The node makes its cap
// and gives it to each of its connections when the connection is made; every
// holder shares it, so it lasts as long as the last of them, whatever order
// they go in (a client's connection part outlives its node part).
#pragma once

#include <atomic>
#include <cstddef>

namespace Net {

// The default limit: 64 MiB, four messages of the largest size.
inline constexpr std::size_t DEFAULT_NODE_MEMORY = std::size_t{64} << 20;

// Bytes that a node holds for its peers' messages, under reassembly on any
// connection or complete and waiting for delivery, against one limit. Taken on
// the receive thread; given back there or on the thread that delivers.
class CNetMemoryCap {
public:
    explicit CNetMemoryCap(std::size_t limit = DEFAULT_NODE_MEMORY) : limit(limit) {}
    CNetMemoryCap(CNetMemoryCap const&) = delete;
    CNetMemoryCap& operator=(CNetMemoryCap const&) = delete;

    // Takes n bytes when they fit under the limit. With `pastLimit` (the head
    // of an ordered list, which the later messages wait for, so that they can
    // never shut it out) they are taken whatever their size as long as
    // nothing is held past the limit yet. So the node never holds more than
    // its limit plus one message (MAX_MESSAGE bytes), however many
    // connections and lists it has. A refusal is counted.
    bool take(std::size_t n, bool pastLimit);
    void give(std::size_t n) { held.fetch_sub(n, std::memory_order_relaxed); }
    void setLimit(std::size_t bytes) { limit.store(bytes, std::memory_order_relaxed); }
    std::size_t inUse() const { return held.load(std::memory_order_relaxed); }
    unsigned long long refusals() const { return refused.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> limit;
    std::atomic<std::size_t> held{0};
    std::atomic<unsigned long long> refused{0};
};

}  // namespace Net

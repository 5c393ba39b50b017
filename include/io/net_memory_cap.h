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
    // How `take` took bytes, if at all.
    enum eTaken { REFUSED, TAKEN, TAKEN_PAST_LIMIT };

    explicit CNetMemoryCap(std::size_t limit = DEFAULT_NODE_MEMORY) : limit(limit) {}
    CNetMemoryCap(CNetMemoryCap const&) = delete;
    CNetMemoryCap& operator=(CNetMemoryCap const&) = delete;

    // Takes n bytes when they fit under the limit. With `pastLimit` (the head
    // of an ordered list, which the later messages wait for, so that they can
    // never shut it out) bytes that do not fit are taken whatever their size,
    // as long as nothing taken past the limit is still held. (Asking whether
    // what is held fits under the limit would shut a head out for good once
    // the limit is lowered below what the messages behind it hold.) So the
    // node never holds more than its limit, or what it held when the limit
    // was lowered, plus one message (MAX_MESSAGE bytes), however many
    // connections and lists it has. A refusal is counted.
    eTaken take(std::size_t n, bool pastLimit);
    // Gives back n bytes, taken past the limit or not.
    void give(std::size_t n, bool pastLimit);
    void setLimit(std::size_t bytes) { limit.store(bytes, std::memory_order_relaxed); }
    std::size_t inUse() const { return held.load(std::memory_order_relaxed); }
    unsigned long long refusals() const { return refused.load(std::memory_order_relaxed); }

private:
    // Takes n bytes past the limit unless bytes taken so are held already.
    eTaken takePast(std::size_t n);
    eTaken refuse();

    std::atomic<std::size_t> limit;
    std::atomic<std::size_t> held{0};
    // Bytes taken past the limit are held (one message at most).
    std::atomic<bool> pastHeld{false};
    std::atomic<unsigned long long> refused{0};
};

}  // namespace Net

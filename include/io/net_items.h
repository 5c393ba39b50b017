// What the library hands to the application: queue items, whose destructor
// is their delivery. A node either deletes an item at once (autonomous) or
// queues it for the thread that resolves its events.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace Net {

class CNetConnection;

// Receives each complete message of a channel. The data belong to the library
// and are freed when the handler returns; an empty message gives null and 0.
using TNetHandler = void (*)(CNetConnection* connection, unsigned char mode, void const* data, unsigned int size);

// What a whole node may hold of its peers' messages: 64 MiB, four messages of
// the largest size.
inline constexpr std::size_t DEFAULT_NODE_MEMORY = std::size_t{64} << 20;

// Bytes that a node holds for its peers' messages, under reassembly on any
// connection or complete and waiting for delivery, against one limit. Taken on
// the receive thread; given back there or on the thread that delivers.
class CNetMemoryCap {
public:
    explicit CNetMemoryCap(std::size_t limit = DEFAULT_NODE_MEMORY) : limit(limit) {}
    CNetMemoryCap(CNetMemoryCap const&) = delete;
    CNetMemoryCap& operator=(CNetMemoryCap const&) = delete;

    // Takes n bytes when they fit; a refusal is counted.
    bool take(std::size_t n);
    void give(std::size_t n) { held.fetch_sub(n, std::memory_order_relaxed); }
    void setLimit(std::size_t bytes) { limit.store(bytes, std::memory_order_relaxed); }
    std::size_t inUse() const { return held.load(std::memory_order_relaxed); }
    unsigned long long refusals() const { return refused.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> limit;
    std::atomic<std::size_t> held{0};
    std::atomic<unsigned long long> refused{0};
};

class CQueueItem {
public:
    CQueueItem() = default;
    virtual ~CQueueItem() = default;
    CQueueItem(CQueueItem const&) = delete;
    CQueueItem& operator=(CQueueItem const&) = delete;
};

// A complete message on its way to its channel handler.
class CTransferItem : public CQueueItem {
public:
    CTransferItem() = default;
    // `charge`, when given, holds the `size` bytes until the item is deleted.
    CTransferItem(std::unique_ptr<unsigned char[]> data, unsigned int size, TNetHandler handler,
                  CNetMemoryCap* charge = nullptr);
    // Calls the handler when one is set, then frees the data and gives its
    // bytes back to the charge.
    ~CTransferItem() override;

    // Forgets the handler: deleting the item then only frees the data (a
    // message dropped rather than delivered).
    void drop() { handler = nullptr; }

    std::unique_ptr<unsigned char[]> data;
    unsigned int size = 0;
    unsigned char mode = 0;
    CNetConnection* connection = nullptr;
    TNetHandler handler = nullptr;

private:
    CNetMemoryCap* charge = nullptr;
};

}  // namespace Net

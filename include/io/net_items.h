// What the library hands to the application: queue items, whose destructor
// is their delivery. A node either deletes an item at once (autonomous) or
// queues it for the thread that resolves its events.
#pragma once

#include <memory>
#include <utility>

#include "include/io/net_memory_cap.h"

namespace Net {

class CNetConnection;

// Receives each complete message of a channel. The data belong to the library
// and are freed when the handler returns; an empty message gives null and 0.
using TNetHandler = void (*)(CNetConnection* connection, unsigned char mode, void const* data, unsigned int size);

// A destructor lets no exception out, so what a callback throws as its item
// is deleted waits on that thread until the deleting code throws it on
// (throwOnFromCallback), once the item is gone.
void keepCallbackException() noexcept;
void throwOnFromCallback();

// Calls an item's callback from its destructor.
template <class Callback, class... Arguments>
void callFromItem(Callback const& callback, Arguments&&... arguments) noexcept
{
    try {
        callback(std::forward<Arguments>(arguments)...);
    } catch (...) {
        keepCallbackException();
    }
}

class CQueueItem {
public:
    CQueueItem() = default;
    virtual ~CQueueItem() = default;
    CQueueItem(CQueueItem const&) = delete;
    CQueueItem& operator=(CQueueItem const&) = delete;
};

// Deletes an item, which delivers it, then throws on what its callback threw.
void deliverItem(CQueueItem* item);

// A complete message on its way to its channel handler.
class CTransferItem : public CQueueItem {
public:
    CTransferItem() = default;
    // `memoryCap`, when given, holds the `size` bytes (taken past its limit
    // when `pastLimit`) until the item is deleted; the item keeps it (a
    // connection's reserve) while the connection may already be gone.
    CTransferItem(std::unique_ptr<unsigned char[]> data, unsigned int size, TNetHandler handler,
                  std::shared_ptr<CNetMemoryCap> memoryCap = nullptr, bool pastLimit = false);
    // Calls the handler when one is set, then frees the data and gives its
    // bytes back to the cap.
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
    std::shared_ptr<CNetMemoryCap> memoryCap;
    bool pastLimit = false;
};

}  // namespace Net

/*
 * Runs a message's handler as its item is destroyed, and holds what the handler throws in a
 * per-thread slot until the item is gone and the deleting code can throw it.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_items.h"

#include <exception>

namespace Net {

namespace {

thread_local std::exception_ptr callbackException;

}  // namespace

void keepCallbackException() noexcept
{
    // The first one goes on; a later one before it was thrown on is lost.
    if (!callbackException)
        callbackException = std::current_exception();
}

void throwOnFromCallback()
{
    // The slot is emptied before the throw, so a later item does not throw the same exception
    // again.
    if (callbackException)
        std::rethrow_exception(std::exchange(callbackException, nullptr));
}

void deliverItem(CQueueItem* item)
{
    delete item;
    throwOnFromCallback();
}

CTransferItem::CTransferItem(std::unique_ptr<unsigned char[]> data, unsigned int size, TNetHandler handler,
                             std::shared_ptr<CNetMemoryCap> memoryCap, bool pastLimit)
    : data(std::move(data)), size(size), handler(handler), memoryCap(std::move(memoryCap)), pastLimit(pastLimit)
{
}

CTransferItem::~CTransferItem()
{
    if (handler)
        callFromItem(handler, connection, mode, data.get(), size);
    // Freed before the cap gets the bytes back, so they stay counted while they exist.
    data.reset();
    if (memoryCap)
        memoryCap->give(size, pastLimit);
}

}  // namespace Net

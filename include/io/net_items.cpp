#include "include/general/link_anchor.h"
#include "include/io/net_items.h"

#include <algorithm>

namespace Net {

bool CNetMemoryCap::take(std::size_t n)
{
    std::size_t current = held.load(std::memory_order_relaxed);
    do {
        std::size_t const most = limit.load(std::memory_order_relaxed);
        if (n > most - std::min(current, most)) {
            refused.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } while (!held.compare_exchange_weak(current, current + n, std::memory_order_relaxed));
    return true;
}

CTransferItem::CTransferItem(std::unique_ptr<unsigned char[]> data, unsigned int size, TNetHandler handler,
                             CNetMemoryCap* charge)
    : data(std::move(data)), size(size), handler(handler), charge(charge)
{
}

CTransferItem::~CTransferItem()
{
    if (handler)
        handler(connection, mode, data.get(), size);
    data.reset();
    if (charge)
        charge->give(size);
}

}  // namespace Net

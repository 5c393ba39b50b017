#include "include/general/link_anchor.h"
#include "include/io/net_memory_cap.h"

#include <algorithm>

namespace Net {

CNetMemoryCap::eTaken CNetMemoryCap::take(std::size_t n, bool pastLimit)
{
    std::size_t current = held.load(std::memory_order_relaxed);
    while (true) {
        std::size_t const most = limit.load(std::memory_order_relaxed);
        if (n > most - std::min(current, most))
            return pastLimit ? takePast(n) : refuse();
        if (held.compare_exchange_weak(current, current + n, std::memory_order_relaxed))
            return TAKEN;
    }
}

CNetMemoryCap::eTaken CNetMemoryCap::takePast(std::size_t n)
{
    bool nonePast = false;
    if (!pastHeld.compare_exchange_strong(nonePast, true, std::memory_order_relaxed))
        return refuse();
    held.fetch_add(n, std::memory_order_relaxed);
    return TAKEN_PAST_LIMIT;
}

void CNetMemoryCap::give(std::size_t n, bool pastLimit)
{
    held.fetch_sub(n, std::memory_order_relaxed);
    if (pastLimit)
        pastHeld.store(false, std::memory_order_relaxed);
}

CNetMemoryCap::eTaken CNetMemoryCap::refuse()
{
    refused.fetch_add(1, std::memory_order_relaxed);
    return REFUSED;
}

}  // namespace Net

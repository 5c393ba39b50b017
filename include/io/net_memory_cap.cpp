#include "include/general/link_anchor.h"
#include "include/io/net_memory_cap.h"

#include <algorithm>
#include <utility>

namespace Net {

CNetMemoryCap::CNetMemoryCap(std::size_t limit, std::shared_ptr<CNetMemoryCap> overall)
    : overall(std::move(overall)), limit(limit)
{
}

CNetMemoryCap::eTaken CNetMemoryCap::take(std::size_t n, bool pastLimit, CNetMemoryCap* reserve)
{
    if (takeWithin(n))
        return TAKEN;
    // Before the one message past the limit, which heads too large for any
    // reserve may need.
    if (reserve && reserve->takeWithin(n))
        return TAKEN_IN_RESERVE;
    if (pastLimit && takePast(n))
        return TAKEN_PAST_LIMIT;
    return refuse();
}

bool CNetMemoryCap::takeWithin(std::size_t n)
{
    std::size_t current = held.load(std::memory_order_relaxed);
    while (true) {
        std::size_t const most = limit.load(std::memory_order_relaxed);
        if (n > most - std::min(current, most))
            return false;
        if (held.compare_exchange_weak(current, current + n, std::memory_order_relaxed)) {
            // Past the overall limit: that is what a reserve is for.
            if (overall)
                overall->held.fetch_add(n, std::memory_order_relaxed);
            return true;
        }
    }
}

bool CNetMemoryCap::takePast(std::size_t n)
{
    bool nonePast = false;
    if (!pastHeld.compare_exchange_strong(nonePast, true, std::memory_order_relaxed))
        return false;
    held.fetch_add(n, std::memory_order_relaxed);
    return true;
}

void CNetMemoryCap::give(std::size_t n, bool pastLimit)
{
    held.fetch_sub(n, std::memory_order_relaxed);
    if (pastLimit)
        pastHeld.store(false, std::memory_order_relaxed);
    if (overall)
        overall->give(n, false);
}

CNetMemoryCap::eTaken CNetMemoryCap::refuse()
{
    refused.fetch_add(1, std::memory_order_relaxed);
    return REFUSED;
}

}  // namespace Net

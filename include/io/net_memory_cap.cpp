#include "include/general/link_anchor.h"
#include "include/io/net_memory_cap.h"

#include <algorithm>

namespace Net {

bool CNetMemoryCap::take(std::size_t n, bool pastLimit)
{
    std::size_t current = held.load(std::memory_order_relaxed);
    do {
        std::size_t const most = limit.load(std::memory_order_relaxed);
        std::size_t const room = most - std::min(current, most);
        if (n > room && !(pastLimit && current <= most)) {
            refused.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } while (!held.compare_exchange_weak(current, current + n, std::memory_order_relaxed));
    return true;
}

}  // namespace Net

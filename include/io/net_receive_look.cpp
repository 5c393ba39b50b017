#include "include/general/link_anchor.h"
#include "include/io/net_receive_look.h"

#include <algorithm>

namespace Net {

std::chrono::microseconds CReceiveLook::next()
{
    if (skipsLeft == 0)
        return LOOK;
    --skipsLeft;
    return std::chrono::microseconds{0};
}

void CReceiveLook::looked(std::chrono::steady_clock::duration waited)
{
    if (waited < LOOK) {
        skipRun /= 2;
        return;
    }
    skipRun = std::clamp(skipRun * 2, 1u, MAX_SKIPPED);
    skipsLeft = skipRun;
}

}  // namespace Net

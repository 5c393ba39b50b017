#include "include/general/link_anchor.h"
#include "include/io/net_receive_look.h"

namespace Net {

std::chrono::microseconds CReceiveLook::next() const
{
    return prompt == PROMPT_RUN ? LOOK : std::chrono::microseconds{0};
}

void CReceiveLook::received(std::chrono::steady_clock::duration waited)
{
    if (waited >= LOOK)
        prompt = 0;
    else if (prompt < PROMPT_RUN)
        ++prompt;
}

}  // namespace Net

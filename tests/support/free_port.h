// Ports for network tests: each test asks the system for a port nobody holds,
// so suites and test programs running at the same time never collide.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace TestSupport {

// A UDP port that was free a moment ago (the system's choice for port 0),
// with `spare` more free ports after it; 0 when none could be found.
inline std::uint16_t freeUdpPort(unsigned int spare = 0)
{
    auto& sockets = Platform::systemSockets();
    for (int attempt = 0; attempt < 64; ++attempt) {
        int error = 0;
        auto probe = sockets.openDatagramSocket(error);
        if (!probe || !probe->bind(0))
            return 0;
        std::uint16_t const port = probe->localPort();
        if (port > 0xFFFF - spare)
            continue;
        bool allFree = true;
        for (unsigned int next = 1; next <= spare && allFree; ++next) {
            auto other = sockets.openDatagramSocket(error);
            allFree = other && other->bind(static_cast<std::uint16_t>(port + next));
        }
        if (allFree)
            return port;
    }
    return 0;
}

}  // namespace TestSupport

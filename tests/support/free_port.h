// Ports for network tests: each test asks for ports nobody holds, so suites
// and test programs running at the same time never collide. They lie outside
// the range the system hands out for port 0: a test binds its server and
// proxy to port 0 after it chose its client's ports, and neither those nor
// any other program's sockets can take them meanwhile.
#pragma once

#include <cstdint>
#include <fstream>
#include <random>

#include "platform/socket.h"

namespace TestSupport {

struct TPortRange {
    unsigned int first;
    unsigned int last;
};

// The ports the system chooses from for port 0 (Linux's default when its
// setting cannot be read).
inline TPortRange ephemeralPorts()
{
    unsigned int first = 0;
    unsigned int last = 0;
    std::ifstream setting("/proc/sys/net/ipv4/ip_local_port_range");
    if (setting >> first >> last && first <= last && last <= 0xFFFF)
        return {first, last};
    return {32768, 60999};
}

// A UDP port that was free a moment ago, with `spare` more free ports after
// it, none of them one the system chooses for port 0 where the system leaves
// room for that; 0 when none could be found.
inline std::uint16_t freeUdpPort(unsigned int spare = 0)
{
    // Above the ports only the administrator may bind.
    constexpr unsigned int LOWEST = 1024;
    TPortRange const taken = ephemeralPorts();
    // The first ports of runs of spare + 1 ports below the range, then above it.
    unsigned int below = taken.first > LOWEST + spare ? taken.first - LOWEST - spare : 0;
    unsigned int const above = 0xFFFF > taken.last + spare ? 0xFFFF - taken.last - spare : 0;
    // A system that hands out nearly every port for port 0 leaves a run
    // anywhere, checked free, as the best there is.
    if (below + above == 0)
        below = 0xFFFF - spare - LOWEST + 1;
    auto& sockets = Platform::systemSockets();
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned int const choice = std::uniform_int_distribution<unsigned int>(0, below + above - 1)(random);
        unsigned int const port = choice < below ? LOWEST + choice : taken.last + 1 + (choice - below);
        bool allFree = true;
        for (unsigned int next = 0; next <= spare && allFree; ++next) {
            int error = 0;
            auto probe = sockets.openDatagramSocket(error);
            allFree = probe && probe->bind(static_cast<std::uint16_t>(port + next), Platform::LOOPBACK_ADDRESS);
        }
        if (allFree)
            return static_cast<std::uint16_t>(port);
    }
    return 0;
}

}  // namespace TestSupport

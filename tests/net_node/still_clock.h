// An endpoint on the fake sockets whose clock stands still until the test
// moves it on, ticking often in real time so that each move is acted on at
// once: no time limit of the library runs out while a loaded machine is slow.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/socket.h"

namespace NodeTest {

inline constexpr unsigned long long STILL_START = 50000000;

template <class Endpoint>
class CStillClock : public Endpoint {
public:
    explicit CStillClock(Platform::SocketSystem& sockets, std::uint32_t address = Platform::ANY_ADDRESS)
        : Endpoint(sockets)
    {
        this->bindAddress = address;
        this->tickInterval = 1000;
    }
    ~CStillClock() override { this->stopThreads(); }
    unsigned long long netTime() override { return clock.load(); }

    std::atomic<unsigned long long> clock{STILL_START};
};

}  // namespace NodeTest

// The system's sockets for the network's test peers, which remember why a
// socket could not be made or bound: the endpoints they serve report a
// failed start only as false, and a user is told the system's cause.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/socket.h"

namespace ToolSockets {

class CRememberingSockets : public Platform::SocketSystem {
public:
    std::unique_ptr<Platform::DatagramSocket> openDatagramSocket(int& error) override;
    bool lookupHost(char const* name, std::uint32_t& address) override;

    // The errno value of the last socket that could not be made or bound, 0
    // while none failed.
    int lastFailure() const { return failure.load(); }

private:
    Platform::SocketSystem& system = Platform::systemSockets();
    // Set by whichever thread of the endpoint opens a socket.
    std::atomic<int> failure{0};
};

// A failed bind's cause as a user reads it: "the port is in use",
// "permission denied", or the system's own text for the others.
std::string bindFailure(int error);

}  // namespace ToolSockets

/*
 * Wraps the sockets the system makes, so that the error of a failed open or bind outlives the
 * socket it happened on. Both kinds of failure go to the one atomic of `CRememberingSockets`,
 * where a later failure replaces an earlier one and a success changes nothing. `bindFailure` turns
 * the number read back from there into text.
 */
#include "tools/tool_sockets.h"

#include <cerrno>

namespace ToolSockets {
namespace {

// A socket of the system's that tells `failure` why its bind failed.
class CRememberingSocket : public Platform::ForwardingSocket {
public:
    CRememberingSocket(std::unique_ptr<Platform::DatagramSocket> socket, std::atomic<int>& failure)
        : ForwardingSocket(std::move(socket)), failure(failure)
    {
    }

    bool bind(std::uint16_t port, std::uint32_t address) override
    {
        if (wrapped->bind(port, address))
            return true;
        failure.store(wrapped->lastError());
        return false;
    }

private:
    // Belongs to the `CRememberingSockets` that made this socket, which must therefore outlive it.
    std::atomic<int>& failure;
};

}  // namespace

std::unique_ptr<Platform::DatagramSocket> CRememberingSockets::openDatagramSocket(int& error)
{
    std::unique_ptr<Platform::DatagramSocket> socket = system.openDatagramSocket(error);
    if (!socket) {
        failure.store(error);
        return nullptr;
    }
    return std::make_unique<CRememberingSocket>(std::move(socket), failure);
}

bool CRememberingSockets::lookupHost(char const* name, std::uint32_t& address)
{
    return system.lookupHost(name, address);
}

std::string bindFailure(int error)
{
    switch (error) {
    case EADDRINUSE: return "the port is in use";
    case EACCES: return "permission denied";
    default: return Platform::socketErrorText(error);
    }
}

}  // namespace ToolSockets

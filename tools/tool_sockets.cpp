#include "tools/tool_sockets.h"

#include <cerrno>

namespace ToolSockets {
namespace {

// A socket of the system's that tells `failure` why its bind failed.
class CRememberingSocket : public Platform::DatagramSocket {
public:
    CRememberingSocket(std::unique_ptr<Platform::DatagramSocket> socket, std::atomic<int>& failure)
        : socket(std::move(socket)), failure(failure)
    {
    }

    bool bind(std::uint16_t port, std::uint32_t address) override
    {
        if (socket->bind(port, address))
            return true;
        failure.store(socket->lastError());
        return false;
    }
    std::uint16_t localPort() const override { return socket->localPort(); }
    bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                        std::size_t& grantedSend) override
    {
        return socket->setBufferSizes(receive, send, grantedReceive, grantedSend);
    }
    bool sendBatch(Platform::OutgoingDatagram const* datagrams, std::size_t count) override
    {
        return socket->sendBatch(datagrams, count);
    }
    Platform::ReceiveStatus receiveBatch(Platform::IncomingDatagram* slots, std::size_t count, std::size_t& received,
                                         std::chrono::microseconds look,
                                         std::chrono::steady_clock::duration& lookLost) override
    {
        return socket->receiveBatch(slots, count, received, look, lookLost);
    }
    void wake() override { socket->wake(); }
    int lastError() const override { return socket->lastError(); }

private:
    std::unique_ptr<Platform::DatagramSocket> socket;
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

#include "platform/fake/failing_sockets.h"

#include <utility>

namespace Platform {

class FailingSocketSystem::Socket final : public DatagramSocket {
public:
    Socket(FailingSocketSystem& system, std::unique_ptr<DatagramSocket> wrapped)
        : system(system), wrapped(std::move(wrapped))
    {
    }

    bool bind(std::uint16_t port, std::uint32_t address) override
    {
        system.count("bind");
        return wrapped->bind(port, address);
    }
    std::uint16_t localPort() const override
    {
        system.count("localPort");
        return wrapped->localPort();
    }
    bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                        std::size_t& grantedSend) override
    {
        system.count("setBufferSizes");
        return wrapped->setBufferSizes(receive, send, grantedReceive, grantedSend);
    }
    bool sendBatch(OutgoingDatagram const* datagrams, std::size_t count) override
    {
        system.count("sendBatch");
        return wrapped->sendBatch(datagrams, count);
    }
    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds look) override
    {
        system.count("receiveBatch");
        return wrapped->receiveBatch(slots, count, received, look);
    }
    void wake() override
    {
        system.count("wake");
        wrapped->wake();
    }
    int lastError() const override
    {
        system.count("lastError");
        return wrapped->lastError();
    }

private:
    FailingSocketSystem& system;
    std::unique_ptr<DatagramSocket> const wrapped;
};

std::unique_ptr<DatagramSocket> FailingSocketSystem::openDatagramSocket(int& error)
{
    count("openDatagramSocket");
    std::unique_ptr<DatagramSocket> socket = wrapped.openDatagramSocket(error);
    if (!socket)
        return nullptr;
    return std::make_unique<Socket>(*this, std::move(socket));
}

bool FailingSocketSystem::lookupHost(char const* name, std::uint32_t& address)
{
    count("lookupHost");
    return wrapped.lookupHost(name, address);
}

void FailingSocketSystem::failCall(unsigned long long call)
{
    std::lock_guard lock(mutex);
    counted = 0;
    countedByName.clear();
    armed = call;
    thrownBy.clear();
}

unsigned long long FailingSocketSystem::calls() const
{
    std::lock_guard lock(mutex);
    return counted;
}

unsigned long long FailingSocketSystem::calls(std::string const& name) const
{
    std::lock_guard lock(mutex);
    auto const found = countedByName.find(name);
    return found == countedByName.end() ? 0 : found->second;
}

bool FailingSocketSystem::failed() const
{
    std::lock_guard lock(mutex);
    return !thrownBy.empty();
}

std::string FailingSocketSystem::failedCall() const
{
    std::lock_guard lock(mutex);
    return thrownBy;
}

void FailingSocketSystem::count(char const* name)
{
    std::lock_guard lock(mutex);
    ++counted;
    ++countedByName[name];
    if (counted != armed)
        return;
    thrownBy = name;
    throw FailedCall();
}

}  // namespace Platform

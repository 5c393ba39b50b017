/*
 * Decorates a socket system so that chosen calls throw. Each forwarding method first passes
 * through count, which numbers the call within its kind and throws FailedCall if that number was
 * armed; otherwise the call goes on unchanged. Sockets opened here are wrapped in Socket, which
 * reports to the same counters, so numbering runs across sockets. Each Socket keeps a reference to
 * its system, which must therefore outlive it.
 */
#include "platform/fake/failing_sockets.h"

#include <algorithm>

namespace Platform {

class FailingSocketSystem::Socket final : public DatagramSocket {
public:
    Socket(FailingSocketSystem& system, std::unique_ptr<DatagramSocket> wrapped)
        : system(system), wrapped(std::move(wrapped))
    {
    }

    bool bind(std::uint16_t port, std::uint32_t address) override
    {
        system.count(eCall::Bind);
        return wrapped->bind(port, address);
    }
    std::uint16_t localPort() const override
    {
        system.count(eCall::LocalPort);
        return wrapped->localPort();
    }
    bool setBufferSizes(std::size_t receive, std::size_t send, std::size_t& grantedReceive,
                        std::size_t& grantedSend) override
    {
        system.count(eCall::SetBufferSizes);
        return wrapped->setBufferSizes(receive, send, grantedReceive, grantedSend);
    }
    bool sendBatch(OutgoingDatagram const* datagrams, std::size_t count) override
    {
        system.count(eCall::SendBatch);
        return wrapped->sendBatch(datagrams, count);
    }
    ReceiveStatus receiveBatch(IncomingDatagram* slots, std::size_t count, std::size_t& received,
                               std::chrono::microseconds look, std::chrono::steady_clock::duration& lookLost) override
    {
        system.count(eCall::ReceiveBatch);
        // Raised only after count has let the call through, so an armed receive appears in neither
        // counter. The destructor lowers receivesUnderWay even when the wrapped receive throws;
        // receives only grows.
        struct CUnderWay {
            explicit CUnderWay(FailingSocketSystem& system) : system(system)
            {
                system.receivesUnderWay.fetch_add(1, std::memory_order_relaxed);
                system.receives.fetch_add(1, std::memory_order_relaxed);
            }
            ~CUnderWay() { system.receivesUnderWay.fetch_sub(1, std::memory_order_relaxed); }
            FailingSocketSystem& system;
        } const underWay(system);
        return wrapped->receiveBatch(slots, count, received, look, lookLost);
    }
    void wake() override
    {
        system.count(eCall::Wake);
        wrapped->wake();
    }
    int lastError() const override
    {
        system.count(eCall::LastError);
        return wrapped->lastError();
    }

private:
    FailingSocketSystem& system;
    std::unique_ptr<DatagramSocket> const wrapped;
};

char const* FailingSocketSystem::name(eCall call)
{
    // Indexed by the enum's value, so the order must follow eCall.
    static char const* const NAMES[CALL_KINDS] = {
        "openDatagramSocket", "lookupHost", "bind", "localPort", "setBufferSizes",
        "sendBatch",          "receiveBatch", "wake", "lastError", "application",
    };
    return NAMES[static_cast<std::size_t>(call)];
}

std::unique_ptr<DatagramSocket> FailingSocketSystem::openDatagramSocket(int& error)
{
    count(eCall::OpenDatagramSocket);
    std::unique_ptr<DatagramSocket> socket = wrapped.openDatagramSocket(error);
    if (!socket)
        return nullptr;
    return std::make_unique<Socket>(*this, std::move(socket));
}

bool FailingSocketSystem::lookupHost(char const* name, std::uint32_t& address)
{
    count(eCall::LookupHost);
    return wrapped.lookupHost(name, address);
}

void FailingSocketSystem::failCall(eCall call, unsigned long long number)
{
    // Unlocked, and count searches this list unlocked too, so arming must finish before other
    // threads make calls.
    armed.emplace_back(call, number);
}

void FailingSocketSystem::count(eCall call)
{
    // fetch_add returns the earlier total, so 1 is added: with (Bind, 2) armed, the first bind
    // gets 0 + 1 = 1 and passes, the second gets 1 + 1 = 2 and throws. The atomic increment gives
    // concurrent callers distinct numbers.
    FailedCall const counting(call, counted[static_cast<std::size_t>(call)].fetch_add(1, std::memory_order_relaxed) + 1);
    if (std::find(armed.begin(), armed.end(), counting) == armed.end())
        return;
    {
        // Several threads may throw at once, so the list needs the lock that failedCalls takes.
        std::lock_guard lock(mutex);
        thrown.push_back(counting);
    }
    throw counting;
}

unsigned long long FailingSocketSystem::calls(eCall call) const
{
    return counted[static_cast<std::size_t>(call)].load(std::memory_order_relaxed);
}

std::vector<FailingSocketSystem::FailedCall> FailingSocketSystem::failedCalls() const
{
    std::lock_guard lock(mutex);
    return thrown;
}

}  // namespace Platform

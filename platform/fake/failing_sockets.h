// A socket system that wraps another and makes chosen calls throw, to prove
// that whatever a platform call throws leaves a node working or stopped: a
// test fails the n-th call of each kind in turn, n = 1, 2, ... until a run
// ends before it, and pairs of them. Calls are numbered per kind (every bind,
// every receive, ...), so the n-th of a kind is the same call in every run
// that makes the same steps, whatever other threads did meanwhile. The
// application's own code may count its calls here too, as a kind of its
// own. A call armed throws FailedCall before it reaches the wrapped system,
// so that system's state is as if the call was never made.
//
// Counting orders no thread after another: the wrapper hides no race of
// the threads that call through it from ThreadSanitizer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/socket.h"

namespace Platform {

class FailingSocketSystem : public SocketSystem {
public:
    enum class eCall {
        OpenDatagramSocket,
        LookupHost,
        Bind,
        LocalPort,
        SetBufferSizes,
        SendBatch,
        ReceiveBatch,
        Wake,
        LastError,
        Application,
    };
    static constexpr std::size_t CALL_KINDS = static_cast<std::size_t>(eCall::Application) + 1;
    static char const* name(eCall call);

    // What an armed call throws: an allocation failure, the one thing a
    // socket call throws on a real system, naming the call.
    struct FailedCall : std::bad_alloc {
        FailedCall(eCall call, unsigned long long number) : call(call), number(number) {}
        char const* what() const noexcept override { return "failed platform call"; }
        friend bool operator==(FailedCall const& one, FailedCall const& other)
        {
            return one.call == other.call && one.number == other.number;
        }
        eCall call;
        unsigned long long number;
    };

    explicit FailingSocketSystem(SocketSystem& wrapped) : wrapped(wrapped) {}

    std::unique_ptr<DatagramSocket> openDatagramSocket(int& error) override;
    bool lookupHost(char const* name, std::uint32_t& address) override;

    // Before the calls begin: the call `number` of `call` (1 is the first) throws.
    void failCall(eCall call, unsigned long long number);
    // Counts a call of `call`; throws FailedCall when it is an armed one.
    void count(eCall call);
    // Calls of `call` counted so far.
    unsigned long long calls(eCall call) const;
    // The calls that threw so far, in the order they threw.
    std::vector<FailedCall> failedCalls() const;
    // A receive is under way that has passed its count, and how many did:
    // a datagram that reaches the socket now is read by that receive.
    bool receiving() const { return receivesUnderWay.load(std::memory_order_relaxed) > 0; }
    unsigned long long receivesBegun() const { return receives.load(std::memory_order_relaxed); }

private:
    class Socket;

    SocketSystem& wrapped;
    std::vector<FailedCall> armed;
    std::atomic<unsigned long long> counted[CALL_KINDS] = {};
    std::atomic<unsigned int> receivesUnderWay{0};
    std::atomic<unsigned long long> receives{0};
    // Taken only as an armed call throws.
    mutable std::mutex mutex;
    std::vector<FailedCall> thrown;
};

}  // namespace Platform

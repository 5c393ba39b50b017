// A socket system that wraps another and makes its n-th call throw, to prove
// that whatever a platform call throws leaves a node working or stopped:
// a test sweeps n = 1, 2, ... until a run ends before the n-th call.
// Every call through the system and its sockets counts, from any thread;
// the one armed throws FailedCall before it reaches the wrapped system, so
// that system's state is as if the call was never made.
//
// A socket's wake() counts but never throws: a stop waits for the thread it
// wakes, and no system's wake can fail.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/socket.h"

namespace Platform {

class FailingSocketSystem : public SocketSystem {
public:
    // What the armed call throws: an allocation failure, the one thing a
    // socket call throws on a real system.
    struct FailedCall : std::bad_alloc {
        char const* what() const noexcept override { return "failed platform call"; }
    };

    explicit FailingSocketSystem(SocketSystem& wrapped) : wrapped(wrapped) {}

    std::unique_ptr<DatagramSocket> openDatagramSocket(int& error) override;
    bool lookupHost(char const* name, std::uint32_t& address) override;

    // The call numbered `call` from now on (1 is the next one) throws; 0 arms none.
    void failCall(unsigned long long call);
    // Calls counted since the last failCall, and the name of the one that threw.
    unsigned long long calls() const;
    bool failed() const;
    std::string failedCall() const;

private:
    class Socket;

    // Counts the call `name`; throws when it is the armed one.
    void count(char const* name, bool mayFail = true);

    SocketSystem& wrapped;
    mutable std::mutex mutex;
    unsigned long long counted = 0;
    unsigned long long armed = 0;
    std::string thrownBy;
};

}  // namespace Platform

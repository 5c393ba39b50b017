// A socket system that wraps another and makes its n-th call throw, to prove
// that whatever a platform call throws leaves a node working or stopped:
// a test sweeps n = 1, 2, ... until a run ends before the n-th call.
// Every call through the system and its sockets counts, from any thread;
// the one armed throws FailedCall before it reaches the wrapped system, so
// that system's state is as if the call was never made.
#pragma once

#include <cstdint>
#include <map>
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
    // Calls counted since the last failCall, all or those of one name (a
    // member's, "bind" say), and the name of the one that threw.
    unsigned long long calls() const;
    unsigned long long calls(std::string const& name) const;
    bool failed() const;
    std::string failedCall() const;

private:
    class Socket;

    // Counts the call `name`; throws when it is the armed one.
    void count(char const* name);

    SocketSystem& wrapped;
    mutable std::mutex mutex;
    unsigned long long counted = 0;
    std::map<std::string, unsigned long long> countedByName;
    unsigned long long armed = 0;
    std::string thrownBy;
};

}  // namespace Platform

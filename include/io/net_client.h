// The client endpoint: one connection to one server together with its own
// node. It resolves the server's address, binds a fresh local port for each
// attempt (the node's port plus one), repeats the connection request on every
// tick for up to 2 seconds, drives the clock sync with the server and reports
// a connection's life through three callbacks: established, disconnected
// (with the reason) and failed (the handshake got no answer, NET_TIMEOUT).
//
// Datagrams from anywhere but the server's address and port are ignored.
// Callbacks run on the thread that calls `resolve` (at once on the receive
// thread when the node is autonomous), with the client as the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "include/io/net_connection.h"
#include "include/io/net_node.h"

namespace Net {

// The game client's base port: its first connection binds 6718.
inline constexpr unsigned short CLIENT_BASE_PORT = 6717;

// The run that a connection drawn at `milliseconds` of the steady clock
// names in its requests: those milliseconds on the 24-bit circle, never 0.
std::uint32_t runDrawnAt(unsigned long long milliseconds);

class CNetClient : public CNetConnection, public CNetNode {
public:
    explicit CNetClient(Platform::SocketSystem& sockets = Platform::systemSockets());
    // Stops the threads; sends no notice to the server.
    ~CNetClient() override;

    // Resolves `address` (a host name when it starts with a letter, else
    // dotted decimal) and connects; port 0 means the node's `port`. False,
    // with a running connection left untouched, when the address does not
    // resolve; false after ending the old connection when no port can be bound.
    bool connectTo(char const* address, unsigned short port);
    bool connectTo(CNetName const& address);

    bool channel(CNetName const& source) override;
    void read(CNetPackage* package, unsigned int length) override;
    void checkTimeouts() override;
    void fetchDisconnect(CNetConnection* connection, unsigned short reason, bool failed) override;
    void fetchDisconnect(CNetName const& address, unsigned short reason, bool failed) override;
    // Sends NET_DISCONNECT when bound and stops the node (see `stop`); it
    // reports nothing of its own.
    void disconnect() override;

    // The handshake runs: the server's confirmation is awaited.
    bool isConnecting() const { return connecting.load(std::memory_order_acquire); }

    TConnectionCallback onEstablished;
    TReasonCallback onDisconnected;
    TReasonCallback onFailed;

private:
    // Both parts with one cap, made before either.
    CNetClient(Platform::SocketSystem& sockets, std::shared_ptr<CNetMemoryCap> const& memoryCap);

    // The connection ended for `reason`: report it and stop the node.
    void end(TReasonCallback const& callback, unsigned short reason);

    std::atomic<unsigned long long> requestTime{0};
    std::atomic<bool> connecting{false};
};

}  // namespace Net

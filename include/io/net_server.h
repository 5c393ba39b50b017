// The server endpoint: a node on a known port that accepts connection
// requests (subject to a predicate), keeps one connection per client in a
// list sorted by the client's socket address, routes each datagram to its
// client's connection, runs the clients' time-outs on every tick, reports
// clients that come and go, broadcasts, and shuts down with a notice to each.
//
// A removed client is never deleted while something may still use it: the
// receive thread handles a datagram with the client list locked, and a
// connection taken off the list is deleted only after the events queued
// before its removal, which may name it, have been delivered.
//
// Each client costs memory, so the list is capped: a request beyond
// `maxClients` is refused with NET_SV_DENY_CONNECT, as the predicate refuses.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_node.h"

namespace Net {

inline constexpr unsigned int DEFAULT_MAX_CLIENTS = 256;

using TAcceptPredicate = std::function<bool(CNetName const&)>;

// Accepts every request.
bool netAccept(CNetName const& address);

class CNetServer : public CNetNode {
public:
    explicit CNetServer(Platform::SocketSystem& sockets = Platform::systemSockets());
    // Stops the threads and deletes every client; no notice is sent.
    ~CNetServer() override;

    bool startService() { return bindService(); }

    bool channel(CNetName const& source) override;
    void read(CNetPackage* package, unsigned int length) override;
    void checkTimeouts() override;
    void fetchDisconnect(CNetConnection* connection, unsigned short reason, bool failed) override;
    void fetchDisconnect(CNetName const& address, unsigned short reason, bool failed) override;
    // Sends NET_SV_SERVER_SHUTDOWN to every client, removes them all and
    // stops the node; no callback.
    void disconnect() override;
    // Sends NET_SV_FORCE_DISCONNECT and removes the client; false when it is
    // not (or no longer) a client. No callback.
    bool disconnectClient(CNetConnection* client);

    CNetConnection* findClient(CNetName const& address);
    unsigned int clients();
    void lockClients() { clientMutex.lock(); }
    void releaseClients() { clientMutex.unlock(); }
    // The client at `index` in list order, or null; between lockClients and
    // releaseClients only.
    CNetConnection* getDirect(unsigned int index);
    CNetConnection* getClient(unsigned int index);

    // To every client, each with its own id; true when every client took it.
    bool write(unsigned short channel, unsigned char mode, void const* data, unsigned int size);
    bool message(unsigned short channel, unsigned char mode) { return write(channel, mode, nullptr, 0); }

    TConnectionCallback onConnected;
    TAddressCallback onClientEvent;
    TReasonCallback onDropped;
    TAcceptPredicate accept = netAccept;
    unsigned int maxClients = DEFAULT_MAX_CLIENTS;

protected:
    void resolved() override;
    // The source of the datagram being read (receive thread only).
    CNetName const& currentSource() const { return sourceAddress; }

private:
    struct TRemoved {
        CNetConnection* connection;
        unsigned long long resolveCount;
    };

    // The position where `address` is or would be in the sorted list.
    std::vector<CNetConnection*>::iterator position(CNetName const& address);
    void admit(CNetName const& address);
    // Takes the client off the list; it is deleted once no event names it.
    void remove(std::vector<CNetConnection*>::iterator at);
    // Deletes what was removed before the current resolve (every removal,
    // when `all` or autonomous).
    void deleteRemoved(bool all);

    std::recursive_mutex clientMutex;
    std::vector<CNetConnection*> list;
    std::vector<TRemoved> removed;
    CNetName sourceAddress;
};

}  // namespace Net

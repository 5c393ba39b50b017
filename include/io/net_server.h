// The server endpoint: a node on a known port that accepts connection
// requests (subject to a predicate), keeps one connection per client in a
// list sorted by the client's socket address, routes each datagram to its
// client's connection, runs the clients' time-outs on every tick, reports
// clients that come and go, broadcasts, and shuts down with a notice to each.
//
// A removed client is never deleted while something may still use it. The
// receive thread's walks (a datagram's, a tick's, a drop's) find each client
// in the list anew and hold no position or client across a callback, which
// may remove any client; a client that leaves the list during a walk is
// settled only when the walk ends, and a settled connection is deleted once
// the events queued before it was settled, which may name it, are delivered.
// A settled connection gives back what its lists hold at once: until it is
// deleted it keeps only itself.
// The client list's lock is held only to find, add or take out a client,
// never while the receive thread handles a datagram or waits for room in the
// event queue: the handlers that make that room may use the list. A server
// that stops deletes every connection once no event waits that names it.
//
// Each client costs memory, so the list is capped: a request beyond
// `maxClients` is refused with NET_SV_DENY_CONNECT, as the predicate refuses.
// One host (one address, whatever its ports) may take every place while no
// other host asks for one; once the list is full, a request of a host takes
// a place while another host holds more places than the asking host would
// hold after the move: the least recently heard client of the host that
// holds the most (see CHostPlaces) is told NET_SV_FORCE_DISCONNECT and
// dropped (onDropped, NET_SV_FORCE_DISCONNECT). So hosts that fill every
// place keep no other host out, and no place goes back and forth: the host
// that gave it up still holds at least as many as the one that took it.
// (A share that bounded every admission would keep a lone host, such as the
// players behind one router, out of places that nobody else wants.)
// What the clients of one host (one address, whatever its ports) hold of
// their messages is that host's share of the node's cap (CNetMemoryCap::share),
// so one host never holds the room that another host's messages need.
//
// A client started anew on the port of a connection that is still listed (a
// crash and a quick relaunch) begins with ids that the old connection has
// left behind; its request names a run of its own (in the request's size
// field, which a server that knows no runs does not read), so the server
// drops the old connection (onDropped, NET_TIMEOUT, as a silent one) and
// admits the new (see isNewerRun). A request that names the run the
// connection serves is a repeat whose confirmation was lost, and one of an
// earlier run is late (reordered across the relaunch): both are answered by
// the connection, as a repeat, and the run it serves goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "include/io/net_connection.h"
#include "include/io/net_host_places.h"
#include "include/io/net_list_lock.h"
#include "include/io/net_node.h"

namespace Net {

inline constexpr unsigned int DEFAULT_MAX_CLIENTS = 256;

using TAcceptPredicate = std::function<bool(CNetName const&)>;

// Runs are 24-bit numbers on a circle, as the request's size field holds
// them; a client draws each from the steady clock's milliseconds.
inline constexpr std::uint32_t RUN_CIRCLE = 1u << 24;
// How long after a run's admission a request of an earlier run may still
// arrive: a client asks only during its handshake, which ends before its
// next run is drawn, and a datagram comes at most a silence late.
inline constexpr unsigned long long LATE_REQUEST_SPAN = HANDSHAKE_TIMEOUT + SILENCE_TIMEOUT;
// Whether a request naming `run` comes from a run drawn after `served`,
// which was admitted `servedFor` microseconds ago (on the server's clock).
// Any other run is, once LATE_REQUEST_SPAN has passed: no request of an
// earlier run comes that late, so a restart is served whatever its earlier
// run lasted and whatever the client's clock reads. Before, a run drawn
// later lies a little ahead of `served` (less than half the circle, as
// RFC 1982 compares serial numbers), a late one of an earlier run behind.
// Run 0 is a peer that knows no runs: it never replaces a run that has a
// number, and any numbered run replaces it.
bool isNewerRun(std::uint32_t run, std::uint32_t served, unsigned long long servedFor);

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
    // stops the node (see `stop`), calling no callback of its own. Each
    // client is deleted once no waiting event names it: at once, or at the
    // resolve that delivers the events that do.
    void disconnect() override;
    // Sends NET_SV_FORCE_DISCONNECT and removes the client; false when it is
    // not (or no longer) a client. No callback.
    bool disconnectClient(CNetConnection* client);

    // On the receive thread, once a stop is asked of it, the list may read
    // as empty: the thread that stops it may hold the list, and the calls
    // below give up their wait for it (see CListLock).
    CNetConnection* findClient(CNetName const& address);
    unsigned int clients();
    void lockClients();
    void releaseClients();
    // The client at `index` in list order, or null; between lockClients and
    // releaseClients only (null elsewhere). Each call steps on from the one
    // before, so a walk of the list costs a step a client.
    CNetConnection* getDirect(unsigned int index);
    CNetConnection* getClient(unsigned int index);
    // Connections off the list that wait for the events naming them to be
    // delivered before they are deleted.
    unsigned int waitingToBeDeleted();
    // What the clients at the address of `host` (its port aside) hold of
    // their messages, as their host's share counts it.
    std::size_t hostMemoryInUse(CNetName const& host);

    // To every client, each with its own id; true when every client took it.
    bool write(unsigned short channel, unsigned char mode, void const* data, unsigned int size);
    bool message(unsigned short channel, unsigned char mode) { return write(channel, mode, nullptr, 0); }

    TConnectionCallback onConnected;
    TAddressCallback onClientEvent;
    TReasonCallback onDropped;
    TAcceptPredicate accept = netAccept;
    unsigned int maxClients = DEFAULT_MAX_CLIENTS;

protected:
    void deliveriesEnded() override;
    void stopAsked() override;
    // The source of the datagram being read (receive thread only).
    CNetName const& currentSource() const { return sourceAddress; }

private:
    class CWalk;

    // A connection off the list out of the receive thread's hands, and how
    // many events had been queued once the last that names it was.
    struct TRemoved {
        CNetConnection* connection;
        unsigned long long queuedBefore;
    };

    // A listed client: its connection, its place among its host's, and when
    // it was admitted (netTime). The list keeps them by the sort keys of
    // their addresses, so an admission or a drop costs the same at any
    // number of clients.
    struct TClient {
        CNetConnection* connection;
        CHostPlaces::TPlace place;
        unsigned long long admitted;
    };
    using TList = std::map<unsigned long long, TClient>;
    // Where the last getDirect stood in list order, until the list changes.
    struct TCursor {
        std::size_t index;
        TList::iterator at;
    };

    // The client with `address`, or the list's end (under clientMutex).
    TList::iterator listed(CNetName const& address);
    // The first client at or after `key` in list order, or null.
    CNetConnection* clientFrom(unsigned long long key);
    // The client with `address`, which is heard now, and when it was
    // admitted; null when there is none.
    CNetConnection* heardFrom(CNetName const& address, unsigned long long& admitted);
    void admit(CNetName const& address, std::uint32_t run);
    // Whether a request of the host at `asking` finds a place: while the
    // list has room, or on a full list when a client gives its place up
    // for it (`givenUp`, see CHostPlaces).
    bool placeFor(CNetName const& asking, std::optional<CNetName>& givenUp);
    // Tells every listed client of the shutdown (while bound) and takes it
    // off the list.
    void removeAll();
    // The share of the node's cap of the host at `address`, made with the
    // host's first client and kept while a client or a message holds it.
    std::shared_ptr<CNetMemoryCap> shareOf(CNetName const& address);
    // Forgets the shares that nothing holds any more, once as many hosts
    // came as were known at the last sweep: each admission pays for a few.
    void sweepShares();
    // Takes the client with `address` off the list; null when there is none.
    CNetConnection* take(CNetName const& address);
    // Takes the client off the list; it is deleted once no event names it.
    void remove(TList::iterator at);
    // Settles a connection off the list once `queued` events name it.
    void settle(CNetConnection* connection, unsigned long long queued);
    // The end of a walk: when it was the outermost, settles what was removed
    // meanwhile and deletes what may go.
    void endWalk();
    // With no walk under way: settles what was removed and deletes what may go.
    void settleRemoved();
    // Deletes the settled connections that no undelivered event names.
    void deleteRemoved();

    CListLock clientMutex;
    TList list;
    std::optional<TCursor> cursor;
    // What each host holds of the list (under clientMutex).
    CHostPlaces places;
    // Connections off the list that a walk may still use or name in an
    // event, and those settled, in the order they were: the events that name
    // them were queued before ever more, so the first go first.
    std::vector<CNetConnection*> unsettled;
    std::deque<TRemoved> settled;
    // Set while either holds something, so a walk ends without the lock otherwise.
    std::atomic<bool> removals{false};
    // Walks the receive thread is in (they nest: a drop inside a datagram's).
    std::atomic<unsigned int> walks{0};
    // Disconnects begun: a request admitted across one is refused.
    std::atomic<unsigned long long> disconnects{0};
    CNetName sourceAddress;
    // The hosts' shares by address; made on the receive thread, read by
    // hostMemoryInUse from any. A share that nothing holds is replaced when
    // its host comes again, and forgotten at a sweep.
    std::mutex sharesMutex;
    std::unordered_map<std::uint32_t, std::weak_ptr<CNetMemoryCap>> shares;
    std::size_t sharesAtSweep = 0;
};

}  // namespace Net

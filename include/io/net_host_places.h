// The places that each host (one address, whatever its ports) holds of a
// server's client list, and each host's clients in the order they were last
// heard: what a full server asks at each connection request, kept up as
// clients are admitted, heard and dropped, so that a request costs the same
// at any number of places. The server holds its client list's lock around
// every call.
//
// A request of a host takes a place while another host holds more places
// than the asking host would hold after the move; the place is that of the
// least recently heard client (the nearest to its silence's end, so the
// likeliest to be gone) of the host holding the most, of hosts that hold as
// many the one with the lowest key (the server's list order). The host that gave the place up still
// holds at least as many as the one that took it, so the place never goes
// back, and a lone host keeps every place while no other host asks.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>

namespace Net {

class CNetConnection;

class CHostPlaces {
    struct THost;

public:
    // Where a client is kept, from its admission to its drop.
    struct TPlace {
        THost* host;
        std::list<CNetConnection*>::iterator at;
    };

    // `client` of the host whose address has the key `host` was admitted:
    // it counts as heard now.
    TPlace admitted(std::uint32_t host, CNetConnection* client);
    void heard(TPlace const& place);
    void dropped(TPlace const& place);
    void clear();

    unsigned int holds(std::uint32_t host) const;
    // The client that gives its place up for a request of the host `asking`
    // on a full list, or null when none does.
    CNetConnection* givenUpFor(std::uint32_t asking) const;

private:
    struct THost {
        std::uint32_t key;
        // The least recently heard first.
        std::list<CNetConnection*> byHeard;
    };
    // The most places first; of hosts that hold as many, the lowest key.
    struct TMostFirst {
        bool operator()(THost const* a, THost const* b) const;
    };

    std::unordered_map<std::uint32_t, THost> hosts;
    // Every host, keyed by its places: taken out while they change.
    std::set<THost*, TMostFirst> ranking;
};

}  // namespace Net

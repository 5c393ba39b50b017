/*
 * Keeps each host in a map and a pointer to it in a set sorted by places held. Map entries and
 * list iterators stay valid while others come and go, so a TPlace serves until its client is
 * dropped.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_host_places.h"

#include <iterator>

namespace Net {

bool CHostPlaces::TMostFirst::operator()(THost const* a, THost const* b) const
{
    if (a->byHeard.size() != b->byHeard.size())
        return a->byHeard.size() > b->byHeard.size();
    return a->key < b->key;
}

CHostPlaces::TPlace CHostPlaces::admitted(std::uint32_t key, CNetConnection* client)
{
    THost& host = hosts.try_emplace(key, THost{key, {}}).first->second;
    // Out of the set before the list grows: its size is part of the sort key, and changing it in
    // place would break the set's order. For a new host this erases nothing.
    ranking.erase(&host);
    host.byHeard.push_back(client);
    ranking.insert(&host);
    return TPlace{&host, std::prev(host.byHeard.end())};
}

void CHostPlaces::heard(TPlace const& place)
{
    std::list<CNetConnection*>& byHeard = place.host->byHeard;
    // Moves the node within its list: `place.at` stays valid and the size, hence the ranking, is
    // unchanged.
    byHeard.splice(byHeard.end(), byHeard, place.at);
}

void CHostPlaces::dropped(TPlace const& place)
{
    THost& host = *place.host;
    ranking.erase(&host);
    host.byHeard.erase(place.at);
    if (host.byHeard.empty())
        hosts.erase(host.key);
    else
        ranking.insert(&host);
}

void CHostPlaces::clear()
{
    ranking.clear();
    hosts.clear();
}

unsigned int CHostPlaces::holds(std::uint32_t key) const
{
    auto const found = hosts.find(key);
    return found != hosts.end() ? static_cast<unsigned int>(found->second.byHeard.size()) : 0;
}

CNetConnection* CHostPlaces::givenUpFor(std::uint32_t asking) const
{
    unsigned int const asks = holds(asking);
    // The first host in the ranking that is not the asking one.
    for (THost const* host : ranking) {
        if (host->key == asking)
            continue;
        // Asking with 1 place against 3, 3 > 2 gives one up; against 2, none.
        return host->byHeard.size() > asks + 1 ? host->byHeard.front() : nullptr;
    }
    return nullptr;
}

}  // namespace Net

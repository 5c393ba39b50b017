#include "include/general/link_anchor.h"
#include "include/io/net_server.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Net {

namespace {

// The list's order: the address bytes, then the port bytes, each read as an
// unsigned little-endian number from the bytes as stored (network order).
unsigned long long sortKey(CNetName const& address)
{
    unsigned short const port = address.port();
    unsigned int const storedPort = static_cast<unsigned short>((port >> 8) | (port << 8));
    unsigned char stored[4];
    unsigned int const value = address.storedAddress();
    std::memcpy(stored, &value, sizeof stored);
    unsigned long long const addressKey = stored[0] | stored[1] << 8 | stored[2] << 16 |
                                          static_cast<unsigned long long>(stored[3]) << 24;
    return addressKey << 16 | storedPort;
}

// The key of the host at `address`, whatever its port: its clients lie side
// by side in the list, in this order.
std::uint32_t hostKey(CNetName const& address)
{
    return static_cast<std::uint32_t>(sortKey(address) >> 16);
}

}  // namespace

bool isNewerRun(std::uint32_t run, std::uint32_t served, unsigned long long servedFor)
{
    // A peer that knows no runs names 0: it never replaces a run, and any run replaces it.
    if (run == 0 || served == 0)
        return run != 0;
    if (run == served)
        return false;
    if (servedFor > LATE_REQUEST_SPAN)
        return true;
    std::uint32_t const ahead = (run - served) & (RUN_CIRCLE - 1);
    return ahead < RUN_CIRCLE / 2;
}

// While the receive thread is in a walk, a client that leaves the list may
// still be in its hands, or be named by an event it is about to queue.
class CNetServer::CWalk {
public:
    explicit CWalk(CNetServer& server) : server(server) { server.walks.fetch_add(1); }
    ~CWalk() { server.endWalk(); }
    CWalk(CWalk const&) = delete;
    CWalk& operator=(CWalk const&) = delete;

private:
    CNetServer& server;
};

bool netAccept(CNetName const&)
{
    return true;
}

CNetServer::CNetServer(Platform::SocketSystem& sockets) : CNetNode(sockets) {}

CNetServer::~CNetServer()
{
    stopThreads();
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    for (auto const& [key, client] : list)
        delete client.connection;
    list.clear();
    places.clear();
    for (CNetConnection* connection : unsettled)
        delete connection;
    unsettled.clear();
    for (TRemoved const& entry : settled)
        delete entry.connection;
    settled.clear();
}

bool CNetServer::channel(CNetName const& source)
{
    sourceAddress = source;
    return true;
}

void CNetServer::read(CNetPackage* package, unsigned int length)
{
    // Without the client list's lock while the client handles the datagram:
    // its events may wait for room in the queue, which the application's
    // handlers make, and they may use the list.
    CWalk const walk(*this);
    bool const request = isControl(*package, NET_CL_REQUEST_CONNECT);
    std::uint32_t const run = request ? package->getTransferSize() : 0;
    unsigned long long admitted = 0;
    CNetConnection* client = heardFrom(sourceAddress, admitted);
    if (client && request && isNewerRun(run, client->run, netTime() - admitted)) {
        // A new run of the client: the old one is gone as a silent one is.
        fetchDisconnect(sourceAddress, NET_TIMEOUT, false);
        client = nullptr;
    }
    if (client)
        client->handle(package, length);
    else if (request)
        admit(sourceAddress, run);
}

void CNetServer::admit(CNetName const& address, std::uint32_t run)
{
    // A full server refuses as the predicate does, unless another host gives
    // up a place: a client takes a denial for an answer, but ignores
    // NET_SV_SERVER_FULL and would ask on.
    unsigned long long const disconnectsBefore = disconnects.load();
    std::optional<CNetName> givenUp;
    if (!placeFor(address, givenUp) || !accept || !accept(address)) {
        sendMessage(address, NET_SV_DENY_CONNECT);
        return;
    }
    if (givenUp) {
        sendMessage(*givenUp, NET_SV_FORCE_DISCONNECT);
        fetchDisconnect(*givenUp, NET_SV_FORCE_DISCONNECT, false);
    }
    auto* client = new CNetConnection(address, this, shareOf(address));
    client->run = run;
    unsigned long long const now = netTime();
    memoryCap->passTime(now);
    {
        CListHold const hold(clientMutex, lockPromptly(clientMutex));
        // A stop was asked meanwhile, or a disconnect begun (by the accept
        // predicate itself, too): the request stays unanswered.
        if (!hold || disconnects.load() != disconnectsBefore) {
            delete client;
            return;
        }
        list.try_emplace(sortKey(address), TClient{client, places.admitted(hostKey(address), client), now});
        cursor.reset();
    }
    sendMessage(address, NET_SV_CONFIRM_CONNECT);
    event(onConnected, client);
}

void CNetServer::checkTimeouts()
{
    unsigned long long const now = netTime();
    // The turns for the place past the cap and its holder's pace go by the
    // ticks and the admissions.
    memoryCap->passTime(now);
    CWalk const walk(*this);
    // Each client found anew after the one before, by its place in the
    // order: a callback on the way may remove any client, one it removed is
    // not visited, and every other is visited once.
    unsigned long long from = 0;
    while (CNetConnection* client = clientFrom(from)) {
        from = sortKey(client->getAddress()) + 1;
        client->checkTimeouts(now);
    }
}

void CNetServer::fetchDisconnect(CNetConnection* connection, unsigned short reason, bool failed)
{
    fetchDisconnect(connection->getAddress(), reason, failed);
}

void CNetServer::fetchDisconnect(CNetName const& address, unsigned short reason, bool failed)
{
    if (failed) {
        event(onClientEvent, address, reason);
        return;
    }
    // Off the list before anyone is told: a callback that the event's
    // delivery runs first, or the application meanwhile, finds it gone.
    CWalk const walk(*this);
    if (CNetConnection* client = take(address))
        event(onDropped, client, reason);
}

void CNetServer::disconnect()
{
    disconnects.fetch_add(1);
    removeAll();
    // Outside the lock: the receive thread may be waiting for it.
    stop();
    // A request whose predicate the receive thread asked before the
    // disconnect began may have listed a client after the list was emptied;
    // the thread has ended now (or is the caller), so this empties it for good.
    removeAll();
    // From a callback on the receive thread, the walk it is in settles them.
    if (walks.load() == 0)
        settleRemoved();
}

void CNetServer::removeAll()
{
    // On a receive thread asked to stop, the stop that asked holds the list.
    if (CListHold const hold{clientMutex, lockPromptly(clientMutex)}) {
        while (!list.empty()) {
            auto const last = std::prev(list.end());
            sendMessage(last->second.connection->getAddress(), NET_SV_SERVER_SHUTDOWN);
            remove(last);
        }
    }
}

bool CNetServer::disconnectClient(CNetConnection* client)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    if (!hold)
        return false;
    auto const at = std::find_if(list.begin(), list.end(), [client](auto const& listed) {
        return listed.second.connection == client;
    });
    if (at == list.end())
        return false;
    sendMessage(client->getAddress(), NET_SV_FORCE_DISCONNECT);
    remove(at);
    return true;
}

CNetConnection* CNetServer::findClient(CNetName const& address)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    if (!hold)
        return nullptr;
    auto const at = listed(address);
    return at != list.end() ? at->second.connection : nullptr;
}

CNetConnection* CNetServer::heardFrom(CNetName const& address, unsigned long long& admitted)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    auto const at = hold ? listed(address) : list.end();
    if (at == list.end())
        return nullptr;
    places.heard(at->second.place);
    admitted = at->second.admitted;
    return at->second.connection;
}

unsigned int CNetServer::clients()
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    return hold ? static_cast<unsigned int>(list.size()) : 0;
}

void CNetServer::lockClients()
{
    lockPromptly(clientMutex);
}

void CNetServer::releaseClients()
{
    clientMutex.unlock();
}

CNetConnection* CNetServer::getDirect(unsigned int index)
{
    if (!clientMutex.heldHere() || index >= list.size())
        return nullptr;
    // A walk in list order steps on from the client before.
    if (!cursor || index < cursor->index)
        cursor = TCursor{0, list.begin()};
    std::advance(cursor->at, index - cursor->index);
    cursor->index = index;
    return cursor->at->second.connection;
}

CNetConnection* CNetServer::getClient(unsigned int index)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    return getDirect(index);
}

bool CNetServer::placeFor(CNetName const& asking, std::optional<CNetName>& givenUp)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    if (!hold)
        return false;
    if (list.size() < maxClients)
        return true;
    if (CNetConnection const* const client = places.givenUpFor(hostKey(asking)))
        givenUp = client->getAddress();
    return givenUp.has_value();
}

std::shared_ptr<CNetMemoryCap> CNetServer::shareOf(CNetName const& address)
{
    std::lock_guard const guard(sharesMutex);
    std::weak_ptr<CNetMemoryCap>& known = shares[address.storedAddress()];
    if (std::shared_ptr<CNetMemoryCap> share = known.lock())
        return share;
    std::shared_ptr<CNetMemoryCap> share = CNetMemoryCap::share(memoryCap);
    known = share;
    sweepShares();
    return share;
}

void CNetServer::sweepShares()
{
    if (shares.size() < 2 * sharesAtSweep)
        return;
    std::erase_if(shares, [](auto const& entry) { return entry.second.expired(); });
    sharesAtSweep = std::max<std::size_t>(shares.size(), 1);
}

std::size_t CNetServer::hostMemoryInUse(CNetName const& host)
{
    std::lock_guard const guard(sharesMutex);
    auto const found = shares.find(host.storedAddress());
    std::shared_ptr<CNetMemoryCap> const held = found != shares.end() ? found->second.lock() : nullptr;
    return held ? held->inUse() : 0;
}

bool CNetServer::write(unsigned short channel, unsigned char mode, void const* data, unsigned int size)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    if (!hold)
        return false;
    bool all = true;
    for (auto const& [key, client] : list)
        all = client.connection->write(channel, mode, data, size) && all;
    return all;
}

void CNetServer::deliveriesEnded()
{
    // Given up by a receive thread asked to stop: the stop deletes them.
    if (CListHold const hold{clientMutex, lockPromptly(clientMutex)})
        deleteRemoved();
}

void CNetServer::stopAsked()
{
    clientMutex.wakeUp();
}

CNetServer::TList::iterator CNetServer::listed(CNetName const& address)
{
    return list.find(sortKey(address));
}

CNetConnection* CNetServer::clientFrom(unsigned long long key)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    if (!hold)
        return nullptr;
    auto const at = list.lower_bound(key);
    return at != list.end() ? at->second.connection : nullptr;
}

CNetConnection* CNetServer::take(CNetName const& address)
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    auto const at = hold ? listed(address) : list.end();
    if (at == list.end())
        return nullptr;
    CNetConnection* const client = at->second.connection;
    remove(at);
    return client;
}

void CNetServer::remove(TList::iterator at)
{
    CNetConnection* const connection = at->second.connection;
    if (walks.load() == 0)
        settle(connection, eventsQueued());
    else
        unsettled.push_back(connection);
    removals.store(true);
    places.dropped(at->second.place);
    list.erase(at);
    cursor.reset();
}

void CNetServer::settle(CNetConnection* connection, unsigned long long queued)
{
    settled.push_back(TRemoved{connection, queued});
    // Out of the receive thread's hands now: only the events still use it.
    connection->release();
}

unsigned int CNetServer::waitingToBeDeleted()
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    return hold ? static_cast<unsigned int>(unsettled.size() + settled.size()) : 0;
}

void CNetServer::endWalk()
{
    // A removal that read the count of walks before it fell to zero may
    // leave its mark unseen here; the next walk's end settles it.
    if (walks.fetch_sub(1) == 1 && removals.load())
        settleRemoved();
}

void CNetServer::settleRemoved()
{
    CListHold const hold(clientMutex, lockPromptly(clientMutex));
    if (!hold)
        return;
    unsigned long long const queued = eventsQueued();
    for (CNetConnection* connection : unsettled)
        settle(connection, queued);
    unsettled.clear();
    deleteRemoved();
}

void CNetServer::deleteRemoved()
{
    unsigned long long const delivered = eventsDelivered();
    while (!settled.empty() && settled.front().queuedBefore <= delivered) {
        delete settled.front().connection;
        settled.pop_front();
    }
    removals.store(!unsettled.empty() || !settled.empty());
}

}  // namespace Net

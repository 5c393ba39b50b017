#include "include/general/link_anchor.h"
#include "include/io/net_server.h"

#include <algorithm>
#include <cstring>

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

bool isRequest(CNetPackage const& package)
{
    return package.index() == 0 && package.id() == NET_CL_REQUEST_CONNECT;
}

}  // namespace

bool netAccept(CNetName const&)
{
    return true;
}

CNetServer::CNetServer(Platform::SocketSystem& sockets) : CNetNode(sockets) {}

CNetServer::~CNetServer()
{
    stopThreads();
    std::lock_guard lock(clientMutex);
    for (CNetConnection* client : list)
        delete client;
    list.clear();
    deleteRemoved(true);
}

bool CNetServer::channel(CNetName const& source)
{
    sourceAddress = source;
    return true;
}

void CNetServer::read(CNetPackage* package, unsigned int length)
{
    // Held while the client handles the datagram, so the application cannot
    // remove it meanwhile.
    std::lock_guard lock(clientMutex);
    auto const at = position(sourceAddress);
    if (at != list.end() && (*at)->getAddress() == sourceAddress)
        (*at)->handle(package, length);
    else if (isRequest(*package))
        admit(sourceAddress);
    if (isAutonomous())
        deleteRemoved(true);
}

void CNetServer::admit(CNetName const& address)
{
    // A full server refuses as the predicate does: a client takes a denial
    // for an answer, but ignores NET_SV_SERVER_FULL and would ask on.
    if (list.size() >= maxClients || !accept || !accept(address)) {
        sendMessage(address, NET_SV_DENY_CONNECT);
        return;
    }
    auto* client = new CNetConnection(address, this, memoryCap);
    list.insert(position(address), client);
    sendMessage(address, NET_SV_CONFIRM_CONNECT);
    event(onConnected, client);
}

void CNetServer::checkTimeouts()
{
    unsigned long long const now = netTime();
    std::lock_guard lock(clientMutex);
    // A walk over a copy: a client that falls silent leaves the list (but
    // stays alive) during its own time-out.
    std::vector<CNetConnection*> const walk = list;
    for (CNetConnection* client : walk)
        client->checkTimeouts(now);
    if (isAutonomous())
        deleteRemoved(true);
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
    std::lock_guard lock(clientMutex);
    auto const at = position(address);
    if (at == list.end() || (*at)->getAddress() != address)
        return;
    event(onDropped, *at, reason);
    remove(at);
}

void CNetServer::disconnect()
{
    {
        std::lock_guard lock(clientMutex);
        while (!list.empty()) {
            sendMessage(list.back()->getAddress(), NET_SV_SERVER_SHUTDOWN);
            remove(list.end() - 1);
        }
    }
    // Outside the lock: the receive thread may be waiting for it.
    stopThreads();
}

bool CNetServer::disconnectClient(CNetConnection* client)
{
    std::lock_guard lock(clientMutex);
    auto const at = std::find(list.begin(), list.end(), client);
    if (at == list.end())
        return false;
    sendMessage(client->getAddress(), NET_SV_FORCE_DISCONNECT);
    remove(at);
    return true;
}

CNetConnection* CNetServer::findClient(CNetName const& address)
{
    std::lock_guard lock(clientMutex);
    auto const at = position(address);
    return at != list.end() && (*at)->getAddress() == address ? *at : nullptr;
}

unsigned int CNetServer::clients()
{
    std::lock_guard lock(clientMutex);
    return static_cast<unsigned int>(list.size());
}

CNetConnection* CNetServer::getDirect(unsigned int index)
{
    return index < list.size() ? list[index] : nullptr;
}

CNetConnection* CNetServer::getClient(unsigned int index)
{
    std::lock_guard lock(clientMutex);
    return getDirect(index);
}

bool CNetServer::write(unsigned short channel, unsigned char mode, void const* data, unsigned int size)
{
    std::lock_guard lock(clientMutex);
    bool all = true;
    for (CNetConnection* client : list)
        all = client->write(channel, mode, data, size) && all;
    return all;
}

void CNetServer::resolved()
{
    std::lock_guard lock(clientMutex);
    deleteRemoved(false);
}

std::vector<CNetConnection*>::iterator CNetServer::position(CNetName const& address)
{
    unsigned long long const key = sortKey(address);
    return std::lower_bound(list.begin(), list.end(), key,
                            [](CNetConnection* client, unsigned long long wanted) {
                                return sortKey(client->getAddress()) < wanted;
                            });
}

void CNetServer::remove(std::vector<CNetConnection*>::iterator at)
{
    removed.push_back(TRemoved{*at, resolveCount()});
    list.erase(at);
}

void CNetServer::deleteRemoved(bool all)
{
    unsigned long long const current = resolveCount();
    auto const kept = std::stable_partition(removed.begin(), removed.end(), [&](TRemoved const& entry) {
        return !all && entry.resolveCount >= current;
    });
    for (auto it = kept; it != removed.end(); ++it)
        delete it->connection;
    removed.erase(kept, removed.end());
}

}  // namespace Net

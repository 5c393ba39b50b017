#include "include/general/link_anchor.h"
#include "include/io/net_client.h"

#include <atomic>
#include <cctype>
#include <chrono>

namespace Net {

namespace {

// A lookup that throws has found nothing, as one that fails.
bool lookUp(Platform::SocketSystem& sockets, char const* name, std::uint32_t& address)
{
    try {
        return sockets.lookupHost(name, address);
    } catch (...) {
        return false;
    }
}

// A run number for each connection that a client begins, drawn from the
// machine's steady clock, which every process shares and which never steps
// back as the wall clock may, and a count, so that two runs of one process
// never share one either: a client started anew on its port after a crash
// names another run than the one the server lists, and one drawn within
// moments of the listed run's admission lies ahead of it (see isNewerRun).
std::uint32_t nextRun()
{
    static std::atomic<std::uint32_t> begun{0};
    auto const milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    return runDrawnAt(static_cast<unsigned long long>(milliseconds) + begun.fetch_add(1));
}

}  // namespace

std::uint32_t runDrawnAt(unsigned long long milliseconds)
{
    constexpr std::uint32_t RUNS = 0xFFFFFF;
    return static_cast<std::uint32_t>(milliseconds % RUNS) + 1;
}

CNetClient::CNetClient(Platform::SocketSystem& sockets) : CNetClient(sockets, std::make_shared<CNetMemoryCap>()) {}

CNetClient::CNetClient(Platform::SocketSystem& sockets, std::shared_ptr<CNetMemoryCap> const& memoryCap)
    : CNetConnection(this, memoryCap), CNetNode(sockets, memoryCap)
{
}

CNetClient::~CNetClient()
{
    // Before the connection part goes: the receive thread works on it.
    stopThreads();
}

bool CNetClient::connectTo(char const* address, unsigned short serverPort)
{
    if (serverPort == 0)
        serverPort = port;
    if (!address)
        return false;
    std::uint32_t resolved = 0;
    // A numeric address is taken as it is: no reverse lookup, which would
    // refuse every address without a name.
    bool const found = std::isalpha(static_cast<unsigned char>(address[0]))
                           ? lookUp(socketSystem(), address, resolved)
                           : Platform::parseIPv4(address, resolved) && resolved != 0xFFFFFFFFu;
    if (!found)
        return false;
    return connectTo(CNetName(resolved, serverPort));
}

bool CNetClient::connectTo(CNetName const& address)
{
    disconnect();
    reset(address);
    run = nextRun();
    ++port;
    if (!bindService())
        return false;
    // Marked before the request goes, so that an early confirmation counts.
    requestTime.store(netTime(), std::memory_order_release);
    connecting.store(true, std::memory_order_release);
    sendControl(NET_CL_REQUEST_CONNECT);
    return true;
}

bool CNetClient::channel(CNetName const& source)
{
    return source == getAddress();
}

void CNetClient::read(CNetPackage* package, unsigned int length)
{
    if (isConnecting() && isControl(*package, NET_SV_CONFIRM_CONNECT)) {
        connecting.store(false, std::memory_order_release);
        event(onEstablished, this);
        return;
    }
    handle(package, length);
}

void CNetClient::checkTimeouts()
{
    unsigned long long const now = netTime();
    checkSync(now);
    CNetConnection::checkTimeouts(now);
    if (!isConnecting() || !isBound())
        return;
    if (now - requestTime.load(std::memory_order_acquire) <= HANDSHAKE_TIMEOUT) {
        sendControl(NET_CL_REQUEST_CONNECT);
        return;
    }
    end(onFailed, NET_TIMEOUT);
}

void CNetClient::fetchDisconnect(CNetConnection*, unsigned short reason, bool failed)
{
    // A socket that was reopened after a receive error changes nothing here.
    if (reason == NET_CONNECTION_DIED)
        return;
    if (failed) {
        connecting.store(false, std::memory_order_release);
        event(onDisconnected, this, reason);
        return;
    }
    end(onDisconnected, reason);
}

void CNetClient::fetchDisconnect(CNetName const&, unsigned short reason, bool failed)
{
    fetchDisconnect(this, reason, failed);
}

void CNetClient::disconnect()
{
    connecting.store(false, std::memory_order_release);
    if (isBound())
        sendControl(NET_DISCONNECT);
    stop();
}

void CNetClient::end(TReasonCallback const& callback, unsigned short reason)
{
    connecting.store(false, std::memory_order_release);
    unsigned long long const ending = currentRun();
    event(callback, this, reason);
    // A callback that connected anew (an autonomous node's, on this thread)
    // has begun a run of its own, which goes on.
    if (isBound() && currentRun() == ending)
        disconnectM();
}

}  // namespace Net

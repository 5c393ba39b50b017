/*
 * Runs a real server on loopback that records what its clients do and answers them from prepared
 * replies. Network callbacks append messages, events, refusals and sync indices under one mutex,
 * and the accessors hand out copies taken under the same mutex, so a test's thread can look while
 * the server runs. A message passes from its channel's handler to that channel's script, then into
 * the log, and only then are the replies written. Two atomic switches change the behaviour while
 * it runs: one refuses new clients, the other holds back everything sent.
 */
#include "tools/gd_test_server.h"

#include <algorithm>
#include <array>
#include <utility>

namespace TestServer {

namespace {

// Channel handlers learn no channel number, so each recorded channel gets
// a handler of its own that knows it.
template <unsigned short Channel>
void recordOn(Net::CNetConnection* client, unsigned char mode, void const* data, unsigned int size)
{
    // The handler is a plain function without a captured object, so the server is found again
    // through the connection's node; under a node of another type the message is ignored.
    if (auto* server = dynamic_cast<CTestServer*>(client->getNode()))
        server->received(Channel, client, mode, data, size);
}

// Expands to one recordOn instance per index: with three channels the table is recordOn<0>,
// recordOn<1>, recordOn<2>, so a handler's position is its channel number.
template <std::size_t... Channels>
constexpr std::array<Net::TNetHandler, sizeof...(Channels)> handlerTable(std::index_sequence<Channels...>)
{
    return {recordOn<static_cast<unsigned short>(Channels)>...};
}

constexpr auto HANDLERS = handlerTable(std::make_index_sequence<RECORDED_CHANNELS>());

// Packs address and port into one map key, the port in the low 16 bits: host 0x7F000001 with port
// 0x1388 gives 0x7F0000011388. The cast comes before the shift, or the address's upper bits would
// be lost in 32-bit arithmetic.
unsigned long long key(Net::CNetName const& address)
{
    return static_cast<unsigned long long>(address.hostAddress()) << 16 | address.port();
}

}  // namespace

CTestServer::CTestServer(Platform::SocketSystem& sockets) : Net::CNetServer(sockets)
{
    bindAddress = Platform::LOOPBACK_ADDRESS;
    for (unsigned short channel = 0; channel < RECORDED_CHANNELS; ++channel)
        openChannel(channel, HANDLERS[channel]);
    accept = [this](Net::CNetName const& address) { return accepts(address); };
    onConnected = [this](Net::CNetConnection* client) { connected(client); };
    onDropped = [this](Net::CNetConnection* client, unsigned int reason) {
        record({SEvent::Kind::Dropped, client->getAddress(), reason});
    };
    onClientEvent = [this](Net::CNetName const& address, unsigned int reason) {
        record({SEvent::Kind::ClientEvent, address, reason});
    };
    makeAutonomous();
}

CTestServer::~CTestServer()
{
    // Before this object's members go: the receive thread records into them.
    stopThreads();
}

bool CTestServer::start(unsigned short wanted)
{
    port = wanted;
    return startService();
}

void CTestServer::deny(bool on)
{
    denying.store(on);
}

void CTestServer::silence(bool on)
{
    silent.store(on);
}

// A channel has at most one script: a new one replaces the old, and an empty function removes it.
void CTestServer::script(unsigned short channel, TScript reply)
{
    std::lock_guard lock(mutex);
    if (reply)
        scripts[channel] = std::move(reply);
    else
        scripts.erase(channel);
}

// Greetings add up and go out in the order they were added, to clients that connect afterwards;
// those already connected get nothing.
void CTestServer::greet(SReply greeting)
{
    std::lock_guard lock(mutex);
    greetings.push_back(std::move(greeting));
}

bool CTestServer::push(unsigned short channel, unsigned char mode, void const* data, unsigned int size)
{
    return write(channel, mode, data, size);
}

// The walk ends at the first index without a client. The client lock is held throughout, so that
// indices do not shift in between.
void CTestServer::pushControl(unsigned short code)
{
    lockClients();
    for (unsigned int i = 0; Net::CNetConnection* client = getDirect(i); ++i)
        client->sendControl(code);
    releaseClients();
}

void CTestServer::forceDisconnectAll()
{
    lockClients();
    // Index 0 is asked for each time because the loop counts on disconnectClient taking the client
    // out of the list, which brings the next one to the front.
    while (Net::CNetConnection* client = getDirect(0))
        disconnectClient(client);
    releaseClients();
}

std::vector<SMessage> CTestServer::messages() const
{
    std::lock_guard lock(mutex);
    return log;
}

std::vector<SMessage> CTestServer::messagesOn(unsigned short channel) const
{
    std::lock_guard lock(mutex);
    std::vector<SMessage> found;
    for (SMessage const& message : log)
        if (message.channel == channel)
            found.push_back(message);
    return found;
}

std::size_t CTestServer::messageCount(unsigned short channel) const
{
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](SMessage const& message) { return message.channel == channel; }));
}

std::vector<SEvent> CTestServer::events() const
{
    std::lock_guard lock(mutex);
    return happenings;
}

std::vector<Net::CNetName> CTestServer::refusals() const
{
    std::lock_guard lock(mutex);
    return refused;
}

std::vector<unsigned char> CTestServer::syncRequests(Net::CNetName const& client) const
{
    std::lock_guard lock(mutex);
    auto const found = syncIndices.find(key(client));
    return found == syncIndices.end() ? std::vector<unsigned char>{} : found->second;
}

// The condition runs at least once, even with no patience left, and once more after the last wait.
// Waits last up to 10 ms, so the deadline can be overrun by about that: with 25 ms and no
// notification, checks fall near 0, 10, 20 and 30 ms, and the last gives up.
bool CTestServer::waitFor(std::function<bool()> const& condition, std::chrono::steady_clock::duration patience)
{
    auto const end = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(mutex);
    while (true) {
        // The condition usually calls accessors such as messageCount, which lock this mutex
        // themselves and would deadlock if it were still held.
        lock.unlock();
        bool const holds = condition();
        lock.lock();
        if (holds)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // The short timeout matters: a notification sent while the condition ran unlocked is
        // missed, and sync requests and shutdown notices are recorded without one.
        changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void CTestServer::read(Net::CNetPackage* package, unsigned int length)
{
    if (package->kind() == 0 && package->id() == Net::NET_SYNC_REQUEST) {
        std::lock_guard lock(mutex);
        // Repeated requests are kept in order of arrival, so a client that asks again shows up as
        // a further entry.
        syncIndices[key(currentSource())].push_back(package->bytes()[1]);
    }
    Net::CNetServer::read(package, length);
}

bool CTestServer::sendDatagram(Net::CNetName const& to, unsigned char const* header, void const* payload,
                               unsigned int payloadLength)
{
    // Reports success, so the layers above carry on as if the datagram had left and were lost on
    // the way.
    if (silent.load())
        return true;
    bool const sent = Net::CNetServer::sendDatagram(to, header, payload, payloadLength);
    Net::TNetPackageHead const head = Net::TNetPackageHead::read(header);
    // Counts only shutdown notices that were really sent; those swallowed by silence returned
    // earlier.
    if (sent && head.kind == 0 && head.id == Net::NET_SV_SERVER_SHUTDOWN)
        notices.fetch_add(1);
    return sent;
}

bool CTestServer::sendAcknowledgement(Net::CNetName const& to, unsigned char const* header)
{
    if (silent.load())
        return true;
    return Net::CNetServer::sendAcknowledgement(to, header);
}

void CTestServer::received(unsigned short channel, Net::CNetConnection* client, unsigned char mode, void const* data,
                           unsigned int size)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    SMessage message{client->getAddress(), channel, mode, {bytes, bytes + size}};
    TScript reply;
    {
        std::lock_guard lock(mutex);
        auto const found = scripts.find(channel);
        // The script is copied out and called after the lock is released, so it may call the
        // accessors or replace itself. The log it then sees does not yet hold the current message.
        if (found != scripts.end())
            reply = found->second;
    }
    std::vector<SReply> const answers = reply ? reply(message) : std::vector<SReply>{};
    // Recorded before it is answered: whoever sees the answer finds the message.
    {
        std::lock_guard lock(mutex);
        log.push_back(std::move(message));
    }
    changed.notify_all();
    for (SReply const& answer : answers)
        client->write(answer.channel, answer.mode, answer.payload.data(), static_cast<unsigned int>(answer.payload.size()));
}

bool CTestServer::accepts(Net::CNetName const& address)
{
    // A client from beyond loopback is refused even when denying is off, and either kind of
    // refusal is listed.
    if (!denying.load() && address.hostAddress() == Platform::LOOPBACK_ADDRESS)
        return true;
    {
        std::lock_guard lock(mutex);
        refused.push_back(address);
    }
    changed.notify_all();
    return false;
}

void CTestServer::connected(Net::CNetConnection* client)
{
    record({SEvent::Kind::Connected, client->getAddress(), 0});
    std::vector<SReply> sent;
    {
        std::lock_guard lock(mutex);
        // Copied so that the mutex is not held while writing to the client.
        sent = greetings;
    }
    for (SReply const& greeting : sent)
        client->write(greeting.channel, greeting.mode, greeting.payload.data(),
                      static_cast<unsigned int>(greeting.payload.size()));
}

void CTestServer::record(SEvent event)
{
    {
        std::lock_guard lock(mutex);
        happenings.push_back(event);
    }
    changed.notify_all();
}

}  // namespace TestServer

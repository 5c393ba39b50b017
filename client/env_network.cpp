#include "include/general/link_anchor.h"
#include "client/env_network.h"

#include <condition_variable>
#include <mutex>

#include "client/env_channels.h"
#include "client/env_client.h"
#include "client/env_console.h"
#include "include/general/timer.h"
#include "include/io/net_package.h"

namespace Net {

namespace {

// The sync thread waits on these between requests; a stop wakes it.
std::mutex sync_lock;
std::condition_variable sync_wake;

void wakeResync(void*)
{
    { std::lock_guard const hold(sync_lock); }
    sync_wake.notify_all();
}

void setConnected(char const* value)
{
    HUD::parser.set("net.connected", value, CExtendedParser::FIXED);
}

}  // namespace

// The node before the thread that sends through it, so the thread is
// stopped first also when the statics are destroyed.
CNetClient node;
System::CThread sync_thread;
std::chrono::milliseconds sync_interval{1000};

void create()
{
    for (SChannel const& channel : channels)
        node.openChannel(channel.id, channel.handler);
    node.onEstablished = Connection::established;
    node.onFailed = Connection::failed;
    node.onDisconnected = Connection::disconnected;
    node.port = CLIENT_BASE_PORT;
}

void endConnection()
{
    stopSync();
    node.disconnect();
}

bool connectTo(char const* address, unsigned short port)
{
    stopSync();
    return node.connectTo(address, port);
}

namespace Connection {

void established(CNetConnection* connection)
{
    setConnected("true");
    HUD::parser.set("net.remote_ip", ip2str(connection->getAddress().storedAddress()), CExtendedParser::FIXED);
    HUD::print("Connected to " + connection->getAddress().toString());
    connection->message(MODULE_DESCRIPTION, MODE_RELIABLE_ORDERED);
    startSync(*connection);
}

void failed(CNetConnection* connection, unsigned int reason)
{
    setConnected("false");
    HUD::print("Connection to " + connection->getAddress().toString() + " failed (" +
               msg2str(static_cast<unsigned short>(reason)) + ").");
}

void disconnected(CNetConnection*, unsigned int reason)
{
    setConnected("false");
    HUD::print(CString("Disconnected from server (") + msg2str(static_cast<unsigned short>(reason)) + ").");
    stopSync();
}

}  // namespace Connection

// A request is sent under the lock a stop takes, so once the stop has the
// lock no request is under way and none follows.
int resync(void* parameter)
{
    CNetConnection& connection = *static_cast<CNetConnection*>(parameter);
    std::unique_lock hold(sync_lock);
    while (!System::CThread::stopRequested()) {
        unsigned char const index = Simulation::sync_counter.fetch_add(1);
        Simulation::requested[index].store(CTimer::now());
        connection.send<unsigned char>(SYNC, MODE_UNRELIABLE, index);
        sync_wake.wait_for(hold, sync_interval, [] { return System::CThread::stopRequested(); });
    }
    return 0;
}

void startSync(CNetConnection& connection)
{
    if (sync_thread.isActive())
        return;
    sync_thread.create(resync, &connection, false);
    sync_thread.setWakeUp(wakeResync, nullptr);
    sync_thread.start();
}

void stopSync()
{
    sync_thread.terminate();
}

}  // namespace Net

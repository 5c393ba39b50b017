// The client's connection to the environment server: the client endpoint
// `Net::node` with the server's channels and the connection callbacks, and
// the thread that sends the server a clock-sync request every second while
// a connection lasts.
#pragma once

#include <chrono>

#include "include/general/system.h"
#include "include/io/net_client.h"

namespace Net {

extern CNetClient node;

// Opens the channels with their handlers, sets the callbacks and the base
// port (the first connection binds 6718).
void create();
// The client's end of a connection (exit, disconnect, shut-down): the sync
// requests stop, then the node sends its disconnect notice and stops.
void endConnection();
// A new attempt (`CNetClient::connectTo`). The sync requests of the last
// connection end first, also when its disconnect event still waits: the
// endpoint is reset for the new server while nothing writes to it.
bool connectTo(char const* address, unsigned short port);

namespace Connection {
void established(CNetConnection* connection);
void failed(CNetConnection* connection, unsigned int reason);
void disconnected(CNetConnection* connection, unsigned int reason);
}  // namespace Connection

// Runs `resync`; started when a connection is established.
extern System::CThread sync_thread;
// The time between two requests: a second (tests take less).
extern std::chrono::milliseconds sync_interval;
// Body of the sync thread: sends a request to the connection it is given,
// then waits for the interval or for a stop.
int resync(void* connection);
// Starts the requests to `connection` unless they run already.
void startSync(CNetConnection& connection);
// Returns once the thread has ended: no request follows.
void stopSync();

}  // namespace Net

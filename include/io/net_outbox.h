// Datagrams made under a connection's send lock, to be sent once it is
// released. Each is a copy: once the lock is released the receive thread
// may complete the message and free the bytes it came from.
#pragma once

#include <vector>

#include "include/io/net_name.h"
#include "include/io/net_task.h"

namespace Net {

class CNetHost;

class CNetOutbox {
public:
    void add(TNetFragment const& fragment);
    bool empty() const { return payloadLengths.empty(); }
    // Sends what was added, in order, and empties the outbox; its buffer is
    // kept for the next datagrams.
    void send(CNetHost& host, CNetName const& to);

private:
    // Each datagram's header and payload, one datagram after another.
    std::vector<unsigned char> bytes;
    std::vector<unsigned int> payloadLengths;
};

}  // namespace Net

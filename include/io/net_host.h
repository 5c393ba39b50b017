// The node as its connections see it: the clock, the datagram output, the
// channel table, the event delivery and the end of a connection. The node
// implements it over its socket and threads; tests implement it in fake time.
#pragma once

#include "include/io/net_items.h"
#include "include/io/net_name.h"

namespace Net {

class CNetConnection;

class CNetHost {
public:
    virtual ~CNetHost() = default;

    // The network clock: microseconds, monotonic.
    virtual unsigned long long netTime() = 0;

    // Sends one whole datagram to `to`: the 8 header bytes, then
    // `payloadLength` (at most 8184) bytes of `payload` (null when 0), so a
    // message is sent from its own bytes without a copy. False when the socket
    // refused it. Called from any thread that sends messages and from the
    // receive thread inside `handle` and `checkTimeouts`; it must not call back
    // into a connection before it returns.
    virtual bool sendDatagram(CNetName const& to, unsigned char const* header, void const* payload,
                              unsigned int payloadLength) = 0;
    // Sends an acknowledgement (a header alone). A node may hold it back
    // while it handles a batch of datagrams, to send the batch's
    // acknowledgements in one system call, and sends them before it stops.
    // Every other datagram leaves at once through `sendDatagram`: a control
    // datagram held back would reach the peer after data sent later.
    virtual bool sendAcknowledgement(CNetName const& to, unsigned char const* header)
    {
        return sendDatagram(to, header, nullptr, 0);
    }

    // The handler of an open channel; null when the channel has none.
    virtual TNetHandler channelHandler(unsigned short channel) = 0;

    // A complete message or another event: deleted at once (which delivers it)
    // when the node is autonomous, queued for `resolve` otherwise.
    virtual void event(CQueueItem* item) = 0;

    // The peer left (code 3, 5, 6 or 9) or fell silent (NET_TIMEOUT).
    virtual void fetchDisconnect(CNetConnection* connection, unsigned short reason, bool failed) = 0;
};

}  // namespace Net

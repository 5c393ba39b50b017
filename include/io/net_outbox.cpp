#include "include/general/link_anchor.h"
#include "include/io/net_outbox.h"

#include "include/io/net_host.h"

namespace Net {

void CNetOutbox::add(TNetFragment const& fragment)
{
    TFragmentDatagram const datagram = datagramOf(fragment);
    bytes.insert(bytes.end(), datagram.header, datagram.header + HEADER_SIZE);
    if (datagram.length)
        bytes.insert(bytes.end(), datagram.payload, datagram.payload + datagram.length);
    payloadLengths.push_back(datagram.length);
}

void CNetOutbox::send(CNetHost& host, CNetName const& to)
{
    // Emptied however the sends end, a throwing one too: the peer resends
    // what it misses, and nothing goes twice.
    struct TEmptied {
        CNetOutbox& outbox;
        ~TEmptied()
        {
            outbox.bytes.clear();
            outbox.payloadLengths.clear();
        }
    } const emptied{*this};
    unsigned char const* next = bytes.data();
    for (unsigned int const length : payloadLengths) {
        host.sendDatagram(to, next, length ? next + HEADER_SIZE : nullptr, length);
        next += HEADER_SIZE + length;
    }
}

}  // namespace Net

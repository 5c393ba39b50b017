// An IPv4 socket address in the 16-byte layout of the system's `sockaddr_in`:
// family 2 (in host order), port and address in network byte order, 8 zero
// bytes. Peers are the same when address and port agree; the family and the
// zero bytes are not compared.
#pragma once

#include <optional>

#include "include/string/str_class.h"

struct sockaddr_in;

namespace Net {

class CNetName {
public:
    static constexpr unsigned short FAMILY_INET = 2;

    // 0.0.0.0, port 0.
    CNetName();
    explicit CNetName(sockaddr_in const& address);
    // `address` as a 32-bit number with the first dotted part in its top byte
    // (127.0.0.1 is 0x7F000001); `port` in host order.
    CNetName(unsigned int address, unsigned short port);
    // A dotted address "a.b.c.d" of four decimal parts 0 to 255, without signs,
    // blanks or a name to look up; nothing for any other text.
    static std::optional<CNetName> fromText(char const* address, unsigned short port);

    sockaddr_in toSockaddr() const;

    // The address as the socket layout stores it (network byte order in
    // memory), the form `ip2str` takes.
    unsigned int storedAddress() const;
    // The address with its first dotted part in the top byte.
    unsigned int hostAddress() const;
    unsigned short port() const;
    unsigned short getFamily() const { return family; }
    void setPort(unsigned short port);

    // "a.b.c.d:port"
    CString toString() const;

    bool operator==(CNetName const& other) const;
    bool operator!=(CNetName const& other) const { return !(*this == other); }

private:
    unsigned short family;
    unsigned char portBytes[2];     // network order
    unsigned char addressBytes[4];  // network order
    [[maybe_unused]] unsigned char zero[8];  // keeps the socket layout
};

static_assert(sizeof(CNetName) == 16);

// The four bytes of a stored address in memory order, "a.b.c.d".
CString ip2str(unsigned int address);

}  // namespace Net

/*
 * Converts an IPv4 address and port between dotted text, host-order numbers and the system's
 * socket structure. Text and numbers end in the constructor that splits them into bytes by shifts,
 * so the stored order does not depend on the machine's; socket structures are copied whole, which
 * relies on the asserted layout.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_name.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstring>

namespace Net {

// The socket layer takes a CNetName as its sockaddr_in, byte for byte.
static_assert(sizeof(sockaddr_in) == sizeof(CNetName));
static_assert(offsetof(sockaddr_in, sin_port) == 2 && offsetof(sockaddr_in, sin_addr) == 4);

CNetName::CNetName() : CNetName(0u, 0)
{
}

CNetName::CNetName(sockaddr_in const& address)
{
    std::memcpy(this, &address, sizeof(CNetName));
}

CNetName::CNetName(unsigned int address, unsigned short port) : family(FAMILY_INET), zero{}
{
    // Highest byte first: 0x7F000001 is stored as 127, 0, 0, 1.
    for (int i = 0; i < 4; ++i)
        addressBytes[i] = static_cast<unsigned char>(address >> (24 - 8 * i));
    setPort(port);
}

std::optional<CNetName> CNetName::fromText(char const* text, unsigned short port)
{
    if (!text)
        return std::nullopt;
    unsigned int address = 0;
    for (int part = 0; part < 4; ++part) {
        // The step past the character happens only from the second part on; a text that ends early
        // fails here before anything beyond its terminator is read.
        if (part > 0 && *text++ != '.')
            return std::nullopt;
        unsigned int value = 0;
        int digits = 0;
        for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
            value = value * 10 + static_cast<unsigned int>(*text - '0');
            // Tested at each digit, so `value` cannot overflow: "256" fails at its third digit,
            // "0001" at its fourth, while "001" passes as 1.
            if (digits == 3 || value > 255)
                return std::nullopt;
        }
        if (digits == 0)
            return std::nullopt;
        address = address << 8 | value;
    }
    if (*text != 0)
        return std::nullopt;
    return CNetName(address, port);
}

sockaddr_in CNetName::toSockaddr() const
{
    sockaddr_in address;
    std::memcpy(&address, this, sizeof(CNetName));
    return address;
}

unsigned int CNetName::storedAddress() const
{
    unsigned int address;
    std::memcpy(&address, addressBytes, sizeof(address));
    return address;
}

unsigned int CNetName::hostAddress() const
{
    return static_cast<unsigned int>(addressBytes[0]) << 24 | static_cast<unsigned int>(addressBytes[1]) << 16 |
           static_cast<unsigned int>(addressBytes[2]) << 8 | addressBytes[3];
}

unsigned short CNetName::port() const
{
    return static_cast<unsigned short>(portBytes[0] << 8 | portBytes[1]);
}

void CNetName::setPort(unsigned short port)
{
    portBytes[0] = static_cast<unsigned char>(port >> 8);
    portBytes[1] = static_cast<unsigned char>(port);
}

CString CNetName::toString() const
{
    // `ip2str` reads its argument in memory order, so it needs the stored form; `hostAddress()`
    // would print reversed on a little-endian machine.
    return ip2str(storedAddress()) + ":" + CString(static_cast<unsigned int>(port()));
}

bool CNetName::operator==(CNetName const& other) const
{
    return std::memcmp(portBytes, other.portBytes, sizeof(portBytes)) == 0 &&
           std::memcmp(addressBytes, other.addressBytes, sizeof(addressBytes)) == 0;
}

CString ip2str(unsigned int address)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof(bytes));
    CString text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += '.';
        text += CString(static_cast<unsigned int>(bytes[i]));
    }
    return text;
}

}  // namespace Net

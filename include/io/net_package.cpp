/*
 * Converts datagram headers between fields and bytes by shifting, so the host's byte order and
 * struct padding never matter. The constructors with arguments encode through
 * TNetPackageHead::write, while the accessors decode single fields straight from the buffer, which
 * stays the only copy of them. Sync datagrams lay an index and a clock over the size and index
 * fields. Two tables turn control codes and socket errors into text.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_package.h"

#include <cstring>
#include <iterator>

namespace Net {

namespace {

void writeLittle16(unsigned char* bytes, unsigned short value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

unsigned short readLittle16(unsigned char const* bytes)
{
    // Both bytes promote to int and the shift binds tighter than the OR: 0x34, 0x12 reads as
    // 0x1234.
    return static_cast<unsigned short>(bytes[0] | bytes[1] << 8);
}

void writeBig24(unsigned char* bytes, unsigned int value)
{
    // The casts keep the low 24 bits only: 0x01000002 is stored as 00 00 02.
    bytes[0] = static_cast<unsigned char>(value >> 16);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value);
}

unsigned int readBig24(unsigned char const* bytes)
{
    return static_cast<unsigned int>(bytes[0]) << 16 | static_cast<unsigned int>(bytes[1]) << 8 | bytes[2];
}

// Names of the Windows Sockets errors; the numbers are not contiguous.
struct TErrorName {
    unsigned int code;
    char const* name;
};

constexpr TErrorName errorNames[] = {
    {10004, "WSAEINTR"}, {10009, "WSAEBADF"}, {10013, "WSAEACCES"}, {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"}, {10024, "WSAEMFILE"}, {10035, "WSAEWOULDBLOCK"}, {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"}, {10038, "WSAENOTSOCK"}, {10039, "WSAEDESTADDRREQ"}, {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"}, {10042, "WSAENOPROTOOPT"}, {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"}, {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"}, {10048, "WSAEADDRINUSE"}, {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"}, {10051, "WSAENETUNREACH"}, {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"}, {10054, "WSAECONNRESET"}, {10055, "WSAENOBUFS"}, {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"}, {10058, "WSAESHUTDOWN"}, {10059, "WSAETOOMANYREFS"}, {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"}, {10062, "WSAELOOP"}, {10063, "WSAENAMETOOLONG"}, {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"}, {10066, "WSAENOTEMPTY"}, {10067, "WSAEPROCLIM"}, {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"}, {10070, "WSAESTALE"}, {10071, "WSAEREMOTE"}, {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"}, {10101, "WSAEDISCON"},
    {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"}, {11003, "WSANO_RECOVERY"}, {11004, "WSANO_DATA"},
};

// Indexed by the code itself, so the order must follow eNetCode; entry 0 is also the fallback,
// which NET_WAIT_FOR_ROOM (15) gets.
constexpr char const* codeNames[] = {
    "undefined message",       "NET_CL_REQUEST_CONNECT", "NET_SV_CONFIRM_CONNECT", "NET_SV_FORCE_DISCONNECT",
    "NET_SV_SERVER_FULL",      "NET_SV_SERVER_SHUTDOWN", "NET_SV_DENY_CONNECT",    "NET_SYNC_REQUEST",
    "NET_SYNC_REPLY",          "NET_DISCONNECT",         "NET_TICK",               "NET_USER",
    "NET_TIMEOUT",             "NET_CONNECTION_DIED",    "NET_RECOVERY_FAILED",
};

}  // namespace

void TNetPackageHead::write(unsigned char* bytes) const
{
    bytes[0] = kind;
    writeBig24(bytes + 1, size);
    writeLittle16(bytes + 4, index);
    writeLittle16(bytes + 6, id);
}

TNetPackageHead TNetPackageHead::read(unsigned char const* bytes)
{
    return {bytes[0], readBig24(bytes + 1), readLittle16(bytes + 4), readLittle16(bytes + 6)};
}

CNetPackage::CNetPackage()
{
    // Only the header is cleared; payload bytes hold indeterminate values until the caller fills
    // them.
    std::memset(buffer, 0, HEADER_SIZE);
}

CNetPackage::CNetPackage(unsigned char kind, unsigned short index, unsigned short id, unsigned int size)
{
    TNetPackageHead{kind, size, index, id}.write(buffer);
}

CNetPackage::CNetPackage(unsigned char kind, unsigned short index, unsigned short id) : CNetPackage(kind, index, id, 0)
{
}

void CNetPackage::setTransferSize(unsigned int size)
{
    writeBig24(buffer + 1, size);
}

unsigned int CNetPackage::getTransferSize() const
{
    // For a connection request CNetServer::read takes this field as the client's run number, not
    // as a size.
    return readBig24(buffer + 1);
}

unsigned short CNetPackage::index() const
{
    return readLittle16(buffer + 4);
}

unsigned short CNetPackage::id() const
{
    return readLittle16(buffer + 6);
}

bool isControl(CNetPackage const& package, unsigned short code)
{
    return !(package.kind() & (KIND_DATA | KIND_RELIABLE)) && package.index() == 0 && package.id() == code;
}

CNetPackage syncRequest(unsigned char index)
{
    CNetPackage package(0, 0, NET_SYNC_REQUEST);
    package.bytes()[1] = index;
    return package;
}

CNetPackage syncReply(unsigned char index, std::uint32_t clock)
{
    CNetPackage package(0, 0, NET_SYNC_REPLY);
    // The clock's upper half falls on bytes 4 and 5, the index field, so isControl accepts a reply
    // only while the clock is below 65536; the id in bytes 6 and 7 is untouched.
    unsigned char* bytes = package.bytes();
    bytes[1] = index;
    // Low byte first: 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = static_cast<unsigned char>(clock >> 8 * i);
    return package;
}

std::uint32_t syncClock(unsigned char const* bytes)
{
    std::uint32_t clock = 0;
    // Starts at the highest byte, each turn moving the earlier ones up by 8 bits, to undo
    // syncReply.
    for (int i = 3; i >= 0; --i)
        clock = clock << 8 | bytes[2 + i];
    return clock;
}

char const* msg2str(unsigned short code)
{
    return code < std::size(codeNames) ? codeNames[code] : codeNames[0];
}

char const* err2str(unsigned int code)
{
    // A linear search, since the codes have gaps, such as 10071 to 10091.
    for (TErrorName const& entry : errorNames)
        if (entry.code == code)
            return entry.name;
    return "Unknown Error";
}

}  // namespace Net

// The datagram of the networking library: an 8-byte header and at most 8184
// payload bytes.
//
// Header bytes: 0 kind; 1-3 size, 24 bits big-endian; 4-5 index, little-endian;
// 6-7 id, little-endian. The header is always written and read byte by byte,
// never by laying a struct over the buffer, so the layout is the same on
// every host.
//
// A receiver classifies by kind: 0x04 set is a user-data fragment; else 0x01
// set is an acknowledgement (0x02 tells which outgoing list it concerns);
// anything else is a control datagram whose id is the control code.
#pragma once

#include <cstdint>

class CString;

namespace Net {

// Bits of the kind byte.
inline constexpr unsigned char KIND_RELIABLE = 0x01;
inline constexpr unsigned char KIND_ORDERED = 0x02;
inline constexpr unsigned char KIND_DATA = 0x04;
inline constexpr unsigned char KIND_FIRST = 0x08;
// The delivery mode of a message is kind & MODE_MASK: 0 unreliable,
// 1 reliable, 2 unreliable ordered, 3 reliable ordered.
inline constexpr unsigned char MODE_MASK = 0x03;
inline constexpr unsigned char MODE_UNRELIABLE = 0;
inline constexpr unsigned char MODE_RELIABLE = 1;
inline constexpr unsigned char MODE_ORDERED = 2;
inline constexpr unsigned char MODE_RELIABLE_ORDERED = 3;

// Control codes (the id of a control datagram). 11 to 14 never travel: they
// are reasons handed to the event callbacks.
enum eNetCode : unsigned short {
    NET_CL_REQUEST_CONNECT = 1,
    NET_SV_CONFIRM_CONNECT = 2,
    NET_SV_FORCE_DISCONNECT = 3,
    NET_SV_SERVER_FULL = 4,
    NET_SV_SERVER_SHUTDOWN = 5,
    NET_SV_DENY_CONNECT = 6,
    NET_SYNC_REQUEST = 7,
    NET_SYNC_REPLY = 8,
    NET_DISCONNECT = 9,
    NET_TICK = 10,
    NET_USER = 11,
    NET_TIMEOUT = 12,
    NET_CONNECTION_DIED = 13,
    NET_RECOVERY_FAILED = 14,
    // A receiver's word that it refused a reliable fragment for want of
    // room: its sender goes on waiting instead of giving the peer up.
    // Peers that do not know it ignore it, as every code above 10.
    NET_WAIT_FOR_ROOM = 15,
};

inline constexpr unsigned int HEADER_SIZE = 8;
inline constexpr unsigned int MAX_DATAGRAM = 8192;
inline constexpr unsigned int FRAGMENT_SIZE = MAX_DATAGRAM - HEADER_SIZE;  // 8184
// The most the 24-bit size field holds; 2051 fragments.
inline constexpr unsigned int MAX_MESSAGE = 0xFFFFFF;
inline constexpr unsigned int MAX_FRAGMENTS = (MAX_MESSAGE + FRAGMENT_SIZE - 1) / FRAGMENT_SIZE;

// Fragments of a message of `size` bytes: size / 8184 rounded up, at least 1.
constexpr unsigned int fragmentCount(unsigned int size)
{
    return size == 0 ? 1 : (size - 1) / FRAGMENT_SIZE + 1;
}

// Payload bytes of fragment `index` of a message of `size` bytes (0 past the end).
constexpr unsigned int fragmentLength(unsigned int size, unsigned int index)
{
    unsigned long long const start = static_cast<unsigned long long>(index) * FRAGMENT_SIZE;
    if (start >= size)
        return 0;
    unsigned long long const rest = size - start;
    return rest < FRAGMENT_SIZE ? static_cast<unsigned int>(rest) : FRAGMENT_SIZE;
}

// The decoded header.
struct TNetPackageHead {
    unsigned char kind = 0;
    unsigned int size = 0;  // 24 bits on the wire
    unsigned short index = 0;
    unsigned short id = 0;

    // Writes the 8 header bytes; size keeps its low 24 bits.
    void write(unsigned char* bytes) const;
    static TNetPackageHead read(unsigned char const* bytes);
};

// A datagram buffer: the header, then the payload.
class CNetPackage {
public:
    CNetPackage();  // all zero: a control datagram with code 0
    CNetPackage(unsigned char kind, unsigned short index, unsigned short id, unsigned int size);
    CNetPackage(unsigned char kind, unsigned short index, unsigned short id);

    void setTransferSize(unsigned int size);
    unsigned int getTransferSize() const;

    TNetPackageHead head() const { return TNetPackageHead::read(buffer); }
    unsigned char kind() const { return buffer[0]; }
    unsigned short index() const;
    unsigned short id() const;

    unsigned char* bytes() { return buffer; }
    unsigned char const* bytes() const { return buffer; }
    unsigned char* data() { return buffer + HEADER_SIZE; }
    unsigned char const* data() const { return buffer + HEADER_SIZE; }

private:
    unsigned char buffer[MAX_DATAGRAM];
};

// True for a control datagram (a kind with neither 0x04 nor 0x01) whose
// bytes 4 to 7 read index 0 and id `code`. A fragment or an acknowledgement
// may hold the same bytes there (fragment 0 of channel 0, message id 1, for
// a request) and is never taken for a control code.
bool isControl(CNetPackage const& package, unsigned short code);

// Sync datagrams use bytes 1 to 5 of the header: byte 1 the request index,
// bytes 2-5 (a reply's) the responder's clock, low 32 bits, little-endian.
inline constexpr unsigned int SYNC_REQUESTS = 46;
CNetPackage syncRequest(unsigned char index);
CNetPackage syncReply(unsigned char index, std::uint32_t clock);
std::uint32_t syncClock(unsigned char const* bytes);

// The name of a control code; "undefined message" for 0 and above 14.
char const* msg2str(unsigned short code);
// The name of a Windows Sockets error number; "Unknown Error" otherwise.
char const* err2str(unsigned int code);

}  // namespace Net

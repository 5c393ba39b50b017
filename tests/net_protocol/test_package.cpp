/*
 * Pins down the wire format and the small helpers around it with literal expected values: header
 * bytes, fragment arithmetic, code names and peer addresses. Headers are checked in both
 * directions against the same bytes, so a writer and a reader that were wrong in the same way
 * would still fail. The tests share no state and can run in any order; the tables feed one row at
 * a time to a parameterized test.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <array>
#include <cstring>
#include <string>

#include "include/io/net_name.h"
#include "include/io/net_package.h"
#include "tests/support/test_names.h"

using namespace Net;

namespace {

// `head` is filled in the order kind, size, index, id, which differs from the order in which the
// CNetPackage constructor takes them.
struct HeaderCase {
    char const* name;
    TNetPackageHead head;
    std::array<unsigned char, 8> bytes;
};

class HeaderBytes : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderBytes, WrittenAndReadBackByteForByte)
{
    HeaderCase const& c = GetParam();
    CNetPackage const package(c.head.kind, c.head.index, c.head.id, c.head.size);
    EXPECT_EQ(0, std::memcmp(package.bytes(), c.bytes.data(), 8));
    TNetPackageHead const read = TNetPackageHead::read(c.bytes.data());
    EXPECT_EQ(c.head.kind, read.kind);
    // The header has three bytes for the size, so only the low 24 bits can come back: 0x1ABCDEF is
    // read as 0xABCDEF.
    EXPECT_EQ(c.head.size & 0xFFFFFF, read.size);
    EXPECT_EQ(c.head.index, read.index);
    EXPECT_EQ(c.head.id, read.id);
}

// Byte 0 is the kind, bytes 1 to 3 the size with the high byte first, bytes 4 and 5 the index and
// bytes 6 and 7 the id, both with the low byte first. So size 8184 (0x1FF8) is 00 1F F8, while
// index 300 (0x012C) is 2C 01.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderBytes,
    ::testing::Values(
        HeaderCase{"empty mode 3 message on channel 5", {0x0F, 0, 5, 0x1234}, {0x0F, 0, 0, 0, 5, 0, 0x34, 0x12}},
        HeaderCase{"size 65536 is 01 00 00", {0x0C, 65536, 1, 2}, {0x0C, 1, 0, 0, 1, 0, 2, 0}},
        HeaderCase{"size 8184 is 00 1F F8", {0x05, 8184, 0x0102, 0xA0B0}, {0x05, 0, 0x1F, 0xF8, 2, 1, 0xB0, 0xA0}},
        HeaderCase{"largest size", {0x07, 0xFFFFFF, 2050, 0xFFFF}, {0x07, 0xFF, 0xFF, 0xFF, 0x02, 0x08, 0xFF, 0xFF}},
        HeaderCase{"bits above 24 are dropped", {0x04, 0x1ABCDEF, 1, 0}, {0x04, 0xAB, 0xCD, 0xEF, 1, 0, 0, 0}},
        HeaderCase{"ordered acknowledgement", {0x03, 0, 300, 7}, {0x03, 0, 0, 0, 0x2C, 0x01, 7, 0}},
        HeaderCase{"tick", {0, 0, 10, 0}, {0, 0, 0, 0, 10, 0, 0, 0}},
        HeaderCase{"disconnect", {0, 0, 0, NET_DISCONNECT}, {0, 0, 0, 0, 0, 0, 9, 0}}),
    TestSupport::caseName);

TEST(Package, TransferSizeIsRewrittenInPlace)
{
    CNetPackage package(0x0D, 3, 4, 100);
    package.setTransferSize(0x010203);
    // The three bytes of the new size differ, so a swapped order would show; the index and id next
    // to them must stay as they were built.
    EXPECT_EQ(0x010203u, package.getTransferSize());
    EXPECT_EQ(3, package.index());
    EXPECT_EQ(4, package.id());
    EXPECT_EQ(package.bytes() + 8, package.data());
}

TEST(Package, SyncDatagramsCarryIndexAndClockInBytesOneToFive)
{
    // A sync datagram uses the size and index bytes differently: byte 1 is its own index and bytes
    // 2 to 5 the clock, low byte first. The id bytes keep their place and hold the control code, 7
    // for a request and 8 for a reply.
    CNetPackage const request = syncRequest(44);
    unsigned char const requestBytes[8] = {0, 44, 0, 0, 0, 0, 7, 0};
    EXPECT_EQ(0, std::memcmp(request.bytes(), requestBytes, 8));

    CNetPackage const reply = syncReply(45, 0xA1B2C3D4);
    unsigned char const replyBytes[8] = {0, 45, 0xD4, 0xC3, 0xB2, 0xA1, 8, 0};
    EXPECT_EQ(0, std::memcmp(reply.bytes(), replyBytes, 8));
    EXPECT_EQ(0xA1B2C3D4u, syncClock(reply.bytes()));
}

struct FragmentCase {
    char const* name;
    unsigned int size;
    unsigned int fragments;
    unsigned int lastLength;
};

class Fragmenting : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(Fragmenting, CountAndLastLength)
{
    FragmentCase const& c = GetParam();
    // An empty message still counts as one fragment, of length 0, so `fragments - 1` cannot wrap
    // below zero. For 20000 bytes the count is 3 and the last length 20000 - 2 * 8184 = 3632.
    EXPECT_EQ(c.fragments, fragmentCount(c.size));
    EXPECT_EQ(c.lastLength, fragmentLength(c.size, c.fragments - 1));
    // An index just past the last fragment yields length 0 rather than a wrapped difference.
    EXPECT_EQ(0u, fragmentLength(c.size, c.fragments));
    for (unsigned int i = 0; i + 1 < c.fragments; ++i)
        ASSERT_EQ(FRAGMENT_SIZE, fragmentLength(c.size, i));
}

INSTANTIATE_TEST_SUITE_P(Table, Fragmenting,
                         ::testing::Values(FragmentCase{"empty", 0, 1, 0}, FragmentCase{"one byte", 1, 1, 1},
                                           FragmentCase{"8184", 8184, 1, 8184}, FragmentCase{"8185", 8185, 2, 1},
                                           FragmentCase{"two full", 16368, 2, 8184},
                                           FragmentCase{"20000", 20000, 3, 3632},
                                           FragmentCase{"largest", MAX_MESSAGE, 2051, 15}),
                         TestSupport::caseName);

TEST(Package, Limits)
{
    // The limits depend on each other: 8192 less the 8 header bytes is 8184, and 16777215 is the
    // largest 24-bit size. That size is 2050 * 8184 + 15, hence 2051 fragments. Changing one means
    // checking the others.
    EXPECT_EQ(8192u, MAX_DATAGRAM);
    EXPECT_EQ(8184u, FRAGMENT_SIZE);
    EXPECT_EQ(16777215u, MAX_MESSAGE);
    EXPECT_EQ(2051u, MAX_FRAGMENTS);
}

TEST(Names, ControlCodes)
{
    // The position in this array is the control code, so the order matters. Codes from 15 up share
    // the text of code 0.
    char const* const names[] = {"undefined message",      "NET_CL_REQUEST_CONNECT", "NET_SV_CONFIRM_CONNECT",
                                 "NET_SV_FORCE_DISCONNECT", "NET_SV_SERVER_FULL",    "NET_SV_SERVER_SHUTDOWN",
                                 "NET_SV_DENY_CONNECT",    "NET_SYNC_REQUEST",       "NET_SYNC_REPLY",
                                 "NET_DISCONNECT",         "NET_TICK",               "NET_USER",
                                 "NET_TIMEOUT",            "NET_CONNECTION_DIED",    "NET_RECOVERY_FAILED"};
    for (unsigned short code = 0; code < 15; ++code)
        EXPECT_STREQ(names[code], msg2str(code)) << code;
    EXPECT_STREQ("undefined message", msg2str(15));
    EXPECT_STREQ("undefined message", msg2str(0xFFFF));
}

TEST(Names, SocketErrors)
{
    EXPECT_STREQ("Unknown Error", err2str(0));
    EXPECT_STREQ("WSAEINTR", err2str(10004));
    EXPECT_STREQ("WSAECONNRESET", err2str(10054));
    EXPECT_STREQ("WSAEREMOTE", err2str(10071));
    EXPECT_STREQ("Unknown Error", err2str(10072));
    EXPECT_STREQ("WSAEDISCON", err2str(10101));
    EXPECT_STREQ("WSANO_DATA", err2str(11004));
    EXPECT_STREQ("Unknown Error", err2str(11005));
    unsigned int known = 0;
    // The checks above sample single codes; counting the named ones over the whole range also
    // shows an entry added or lost elsewhere. The std::string makes this compare text, not
    // pointers.
    for (unsigned int code = 10000; code < 11100; ++code)
        known += std::string(err2str(code)) != "Unknown Error";
    EXPECT_EQ(51u, known);
}

TEST(NetName, TextForms)
{
    EXPECT_STREQ("0.0.0.0", ip2str(0).c_str());
    EXPECT_STREQ("0.0.0.0:80", CNetName(0u, 80).toString().c_str());
    CNetName const name(0xC0A80A01, 6717);
    EXPECT_STREQ("192.168.10.1:6717", name.toString().c_str());
    // ip2str takes the address in its stored form, network byte order, whereas the constructor
    // takes it in host order.
    EXPECT_STREQ("192.168.10.1", ip2str(name.storedAddress()).c_str());
}

TEST(NetName, KeepsTheSocketAddressLayout)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(19788);
    address.sin_addr.s_addr = htonl(0x7F000001);
    CNetName const name(address);
    EXPECT_EQ(19788, name.port());
    EXPECT_EQ(0x7F000001u, name.hostAddress());
    EXPECT_EQ(name, CNetName(0x7F000001, 19788));
    // Port 19788 is 0x4D4C, stored high byte first. The family is in host order, so these first
    // two bytes hold on a little-endian machine with a two-byte family field.
    unsigned char const expected[16] = {AF_INET, 0, 0x4D, 0x4C, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // Comparing the object's raw memory requires CNetName to start with exactly these 16 bytes, so
    // a member placed before them would break this.
    EXPECT_EQ(0, std::memcmp(&name, expected, 16));
    sockaddr_in const back = CNetName(0x7F000001, 19788).toSockaddr();
    EXPECT_EQ(0, std::memcmp(&back, expected, 16));
}

TEST(NetName, PeersCompareOnAddressAndPortOnly)
{
    sockaddr_in address{};
    // An odd family and filled padding must not matter: a comparison of all 16 bytes would treat
    // the same peer as two.
    address.sin_family = 0x1234;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(0x0A000001);
    std::memset(address.sin_zero, 0xEE, sizeof(address.sin_zero));
    EXPECT_EQ(CNetName(address), CNetName(0x0A000001, 80));
    EXPECT_NE(CNetName(address), CNetName(0x0A000001, 81));
    EXPECT_NE(CNetName(address), CNetName(0x0A000002, 80));
}

// `address` is in host order and is compared only for valid rows; the 0 in the others is a filler.
struct AddressTextCase {
    char const* name;
    char const* text;
    bool valid;
    unsigned int address;
};

class AddressText : public ::testing::TestWithParam<AddressTextCase> {};

TEST_P(AddressText, OnlyFourDottedDecimals)
{
    AddressTextCase const& c = GetParam();
    auto const name = CNetName::fromText(c.text, 1234);
    ASSERT_EQ(c.valid, name.has_value());
    if (name) {
        EXPECT_EQ(c.address, name->hostAddress());
        EXPECT_EQ(1234, name->port());
    }
}

// Leading zeros do not mean octal: "010" is 10. A part has at most three digits, so "0001" is
// refused although its value would fit.
INSTANTIATE_TEST_SUITE_P(Table, AddressText,
                         ::testing::Values(AddressTextCase{"loopback", "127.0.0.1", true, 0x7F000001},
                                           AddressTextCase{"broadcast", "255.255.255.255", true, 0xFFFFFFFF},
                                           AddressTextCase{"leading zeros", "010.000.0.1", true, 0x0A000001},
                                           AddressTextCase{"part over 255", "1.2.3.256", false, 0},
                                           AddressTextCase{"four digits", "1.2.3.0001", false, 0},
                                           AddressTextCase{"three parts", "1.2.3", false, 0},
                                           AddressTextCase{"five parts", "1.2.3.4.5", false, 0},
                                           AddressTextCase{"empty part", "1..3.4", false, 0},
                                           AddressTextCase{"trailing blank", "1.2.3.4 ", false, 0},
                                           AddressTextCase{"sign", "+1.2.3.4", false, 0},
                                           AddressTextCase{"host name", "localhost", false, 0},
                                           AddressTextCase{"empty", "", false, 0}),
                         TestSupport::caseName);

TEST(NetName, NullTextIsRefused)
{
    // A null pointer gives an empty result, just as the empty string in the table does.
    EXPECT_FALSE(CNetName::fromText(nullptr, 1).has_value());
}

}  // namespace

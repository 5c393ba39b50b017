// A peer that stays in touch but acknowledges nothing is taken as gone once
// a reliable message has been resent 40 times, each more than half a second
// after the last, so for 20 s at the least, without being acknowledged
// (NET_TIMEOUT, as a silent peer): what the connection sends it stays within
// a fixed multiple of what the application wrote. A slow but honest peer,
// which acknowledges every fragment it gets, however late, is never taken so.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <optional>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

namespace UnacknowledgedPeerTest {

using namespace Net;

constexpr unsigned long long WRITE_EVERY = 100000;
constexpr unsigned long long RUN = 60000000;
// The peer's sync requests keep it from falling silent.
constexpr unsigned long long SYNC_EVERY = 8000000;

struct TPeerCase {
    char const* name;
    unsigned char mode;
    unsigned int size;
    // How long after a fragment's sending the peer acknowledges it; never
    // when not set.
    std::optional<unsigned long long> ackDelay;
    // The peer acknowledges every fragment but the last of each message.
    bool leavesTheLastFragment;
    bool dropped;
};

TPeerCase const CASES[] = {
    {"never_acknowledging_1000_bytes_reliable", MODE_RELIABLE, 1000, std::nullopt, false, true},
    {"never_acknowledging_64_KiB_ordered", MODE_RELIABLE_ORDERED, 65536, std::nullopt, false, true},
    {"acknowledging_all_but_the_last_fragment", MODE_RELIABLE, 65536, 0, true, true},
    {"slow_acknowledging_5_s_late", MODE_RELIABLE, 1000, 5000000, false, false},
    {"slow_acknowledging_19_s_late_64_KiB", MODE_RELIABLE_ORDERED, 65536, 19000000, false, false},
};

class UnacknowledgedPeer : public testing::TestWithParam<TPeerCase> {};

TEST_P(UnacknowledgedPeer, IsDroppedAfter20SecondsOfResendsUnlessItAcknowledges)
{
    TPeerCase const& peer = GetParam();
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host(clock);
    CNetConnection connection(CNetName(0x7F000001, 6718), &host);
    unsigned long long const start = clock.load();
    std::vector<unsigned char> const message(peer.size, 0x3C);
    unsigned int const fragments = fragmentCount(peer.size);
    struct TSent {
        unsigned long long at;
        TNetPackageHead head;
    };
    std::deque<TSent> toAcknowledge;
    unsigned long long written = 0;
    unsigned long long sent = 0;
    auto const carry = [&] {
        for (NetTest::TDatagram const& datagram : host.take()) {
            TNetPackageHead const head = datagram.head();
            if (!(head.kind & KIND_DATA))
                continue;
            ++sent;
            unsigned short const index = head.kind & KIND_FIRST ? 0 : head.index;
            if (peer.ackDelay && !(peer.leavesTheLastFragment && index + 1u == fragments))
                toAcknowledge.push_back({clock.load(), head});
        }
        while (!toAcknowledge.empty() && clock.load() - toAcknowledge.front().at >= *peer.ackDelay) {
            TNetPackageHead const& head = toAcknowledge.front().head;
            unsigned char ack[HEADER_SIZE];
            TNetPackageHead{static_cast<unsigned char>(KIND_RELIABLE | (head.kind & KIND_ORDERED)), 0,
                            static_cast<unsigned short>(head.kind & KIND_FIRST ? 0 : head.index), head.id}
                .write(ack);
            NetTest::deliverTo(connection, {CNetName(), std::vector<unsigned char>(ack, ack + HEADER_SIZE)});
            toAcknowledge.pop_front();
        }
    };

    while (clock.load() - start < RUN && host.disconnects.empty()) {
        clock += WRITE_EVERY;
        if ((clock.load() - start) % SYNC_EVERY == 0) {
            unsigned char request[HEADER_SIZE];
            TNetPackageHead{0, 0, 0, NET_SYNC_REQUEST}.write(request);
            NetTest::deliverTo(connection, {CNetName(), std::vector<unsigned char>(request, request + HEADER_SIZE)});
        }
        connection.checkTimeouts(clock.load());
        if (!host.disconnects.empty())
            break;
        ASSERT_TRUE(connection.write(72, peer.mode, message.data(), peer.size));
        written += fragments;
        carry();
    }

    // A fragment goes out once and is resent at most 40 times.
    constexpr unsigned long long MOST_SENDS_PER_FRAGMENT = 41;
    EXPECT_LE(sent, MOST_SENDS_PER_FRAGMENT * written);
    if (!peer.dropped) {
        EXPECT_TRUE(host.disconnects.empty());
        return;
    }
    ASSERT_EQ(1u, host.disconnects.size());
    EXPECT_EQ(NET_TIMEOUT, host.disconnects[0].second);
    // At the 40th resend of the first message, written one tick after the
    // start: on ticks of 100 ms, a fragment is resent on the sixth tick after
    // it went.
    constexpr unsigned long long RESEND_EVERY = 600000;
    EXPECT_EQ(start + WRITE_EVERY + 40 * RESEND_EVERY, clock.load());
}

INSTANTIATE_TEST_SUITE_P(Table, UnacknowledgedPeer, testing::ValuesIn(CASES), TestSupport::caseName);

}  // namespace UnacknowledgedPeerTest

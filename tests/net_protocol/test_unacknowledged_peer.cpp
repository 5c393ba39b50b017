// A peer that stays in touch but acknowledges nothing new of what it is
// sent is taken as gone once NO_PROGRESS_TIMEOUT has passed since it last did
// (NET_TIMEOUT, as a silent peer): what the connection sends it stays
// within a fixed multiple of what the application wrote. Repeating an
// acknowledgement, or acknowledging what the connection does not hold, is
// nothing new. A peer that acknowledges every fragment but the last of each
// message makes the connection hold what it wrote until `write` refuses more
// (FULL), and is taken as gone once it has nothing new to acknowledge. A slow
// but honest peer, which acknowledges every fragment it gets, however late,
// is never taken so; a writer faster than it is told FULL.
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
// Long enough for a peer that acknowledges all but the last fragment of each
// message to take the rest of what the connection holds (FULL after 25.6 s,
// at a window a tick), and then nothing new.
constexpr unsigned long long RUN = 120000000;
// The peer's sync requests keep it from falling silent.
constexpr unsigned long long SYNC_EVERY = 8000000;

// What the peer acknowledges of the fragments it is sent.
enum eAcknowledges {
    EVERY_FRAGMENT,
    ALL_BUT_THE_LAST_FRAGMENT,
    // Fragment 0 of the first message; then, on every tick, that again, a
    // fragment beyond the message and a message that was never written.
    NOTHING_NEW,
};

struct TPeerCase {
    char const* name;
    unsigned char mode;
    unsigned int size;
    // How long after a fragment's sending the peer acknowledges it; never
    // when not set.
    std::optional<unsigned long long> ackDelay;
    eAcknowledges acknowledges;
    bool dropped;
};

TPeerCase const CASES[] = {
    {"never_acknowledging_1000_bytes_reliable", MODE_RELIABLE, 1000, std::nullopt, EVERY_FRAGMENT, true},
    {"never_acknowledging_64_KiB_ordered", MODE_RELIABLE_ORDERED, 65536, std::nullopt, EVERY_FRAGMENT, true},
    {"acknowledging_nothing_new_64_KiB", MODE_RELIABLE, 65536, 0, NOTHING_NEW, true},
    {"acknowledging_all_but_the_last_fragment", MODE_RELIABLE, 65536, 0, ALL_BUT_THE_LAST_FRAGMENT, true},
    {"slow_acknowledging_5_s_late", MODE_RELIABLE, 1000, 5000000, EVERY_FRAGMENT, false},
    {"slow_acknowledging_19_s_late_64_KiB", MODE_RELIABLE_ORDERED, 65536, 19000000, EVERY_FRAGMENT, false},
};

class UnacknowledgedPeer : public testing::TestWithParam<TPeerCase> {};

TEST_P(UnacknowledgedPeer, IsDroppedAWhileAfterItsLastNewAcknowledgement)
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
    // When the peer last acknowledged something new, or the first message
    // was taken.
    unsigned long long lastNew = 0;
    auto const acknowledge = [&](unsigned short index, unsigned short id) {
        unsigned char ack[HEADER_SIZE];
        TNetPackageHead{static_cast<unsigned char>(KIND_RELIABLE | (peer.mode & KIND_ORDERED)), 0, index, id}
            .write(ack);
        NetTest::deliverTo(connection, {CNetName(), std::vector<unsigned char>(ack, ack + HEADER_SIZE)});
    };
    auto const acknowledges = [&](TNetPackageHead const& head, unsigned short index) {
        switch (peer.acknowledges) {
        case EVERY_FRAGMENT:
            return true;
        case ALL_BUT_THE_LAST_FRAGMENT:
            return index + 1u != fragments;
        case NOTHING_NEW:
            return head.id == 0 && index == 0;
        }
        return false;
    };
    auto const carry = [&] {
        for (NetTest::TDatagram const& datagram : host.take()) {
            TNetPackageHead const head = datagram.head();
            if (!(head.kind & KIND_DATA))
                continue;
            ++sent;
            unsigned short const index = head.kind & KIND_FIRST ? 0 : head.index;
            if (peer.ackDelay && acknowledges(head, index))
                toAcknowledge.push_back({clock.load(), head});
        }
        while (!toAcknowledge.empty() && clock.load() - toAcknowledge.front().at >= *peer.ackDelay) {
            TNetPackageHead const& head = toAcknowledge.front().head;
            acknowledge(static_cast<unsigned short>(head.kind & KIND_FIRST ? 0 : head.index), head.id);
            toAcknowledge.pop_front();
        }
        if (peer.acknowledges == NOTHING_NEW) {
            acknowledge(0, 0);
            acknowledge(static_cast<unsigned short>(fragments), 0);
            acknowledge(0, 0x4000);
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
        if (TWritten const taken = connection.write(72, peer.mode, message.data(), peer.size)) {
            written += fragments;
            lastNew = lastNew ? lastNew : clock.load();
        } else {
            ASSERT_EQ(TWritten::FULL, taken.result);
        }
        CNetTaskList const& list = connection.outgoing(peer.mode & KIND_ORDERED);
        std::size_t const waiting = list.unacknowledged();
        carry();
        if (list.unacknowledged() < waiting)
            lastNew = clock.load();
    }

    // Each fragment written goes out at most 8 times: resends follow what
    // the peer takes, and the connection ends before they pile up.
    constexpr unsigned long long MOST_SENDS_PER_FRAGMENT = 8;
    EXPECT_LE(sent, MOST_SENDS_PER_FRAGMENT * written);
    if (!peer.dropped) {
        EXPECT_TRUE(host.disconnects.empty());
        return;
    }
    ASSERT_EQ(1u, host.disconnects.size());
    EXPECT_EQ(NET_TIMEOUT, host.disconnects[0].second);
    // At the first tick (of 100 ms) past the time-out.
    EXPECT_GT(clock.load() - lastNew, NO_PROGRESS_TIMEOUT);
    EXPECT_LE(clock.load() - lastNew, NO_PROGRESS_TIMEOUT + WRITE_EVERY);
}

INSTANTIATE_TEST_SUITE_P(Table, UnacknowledgedPeer, testing::ValuesIn(CASES), TestSupport::caseName);

}  // namespace UnacknowledgedPeerTest

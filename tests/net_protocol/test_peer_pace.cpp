// What a connection sends its peer follows what the peer takes. Over 300 s
// of the test's clock, whatever the peer acknowledges (nothing, one new
// fragment every 20 s or every 10 s, or one every half second), the
// connection sends at most 16 bytes for each byte written to it, and at most
// 8 datagrams for each fragment written to a peer that acknowledges nothing.
// A peer that acknowledges nothing new is ended as unresponsive
// (NET_TIMEOUT) once NO_PROGRESS_TIMEOUT has passed; one that acknowledges
// something new within every such span keeps its connection, however little
// it takes, and what it makes the connection hold stays within what `write`
// takes (FULL beyond). The peer takes the oldest fragment it was sent and has
// not acknowledged, as a slow path delivers them, and stays in touch with a
// sync request every 8 s.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>
#include <tuple>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"
#include "tests/support/units.h"

namespace PeerPaceTest {

using namespace Net;
using namespace TestUnits;

// The connection ticks every 100 ms for 300 s; the peer speaks every 8 s.
constexpr unsigned long long TICK = 100 * MS;
constexpr unsigned long long RUN = 3000 * TICK;
constexpr unsigned long long SYNC_EVERY = 80 * TICK;
// On the wire, headers included, beside the bytes written; and datagrams
// beside the fragments written, to a peer that acknowledges nothing.
constexpr unsigned int MOST_BYTES_PER_BYTE = 16;
constexpr unsigned int MOST_DATAGRAMS_PER_FRAGMENT = 8;

struct TPaceCase {
    char const* name;
    // One message of `size` bytes written at the start, or one every tick.
    unsigned int size;
    bool everyTick;
    // How often the peer acknowledges one new fragment; never when 0.
    unsigned long long acknowledgeEvery;
};

TPaceCase const CASES[] = {
    {"1_MiB_once_acknowledging_nothing", MiB, false, 0},
    {"1_MiB_once_one_fragment_every_20_s", MiB, false, 20 * SECOND},
    {"1_MiB_once_one_fragment_every_10_s", MiB, false, 10 * SECOND},
    {"1_MiB_once_one_fragment_every_half_second", MiB, false, RESEND_DELAY},
    {"1_KiB_every_100_ms_acknowledging_nothing", KiB, true, 0},
    {"1_KiB_every_100_ms_one_fragment_every_20_s", KiB, true, 20 * SECOND},
    {"1_KiB_every_100_ms_one_fragment_every_10_s", KiB, true, 10 * SECOND},
    {"1_KiB_every_100_ms_one_fragment_every_half_second", KiB, true, RESEND_DELAY},
};

class PeerPace : public testing::TestWithParam<TPaceCase> {};

TEST_P(PeerPace, WhatIsSentFollowsWhatThePeerTakes)
{
    TPaceCase const& pace = GetParam();
    std::atomic<unsigned long long> clock{50000000};
    NetTest::CFakeNetHost host(clock);
    TNetLimits const limits;
    CNetConnection connection(CNetName(0x7F000001, 6718), &host, nullptr, limits);
    unsigned long long const start = clock.load();
    std::vector<unsigned char> const message(pace.size, 0x5A);
    unsigned long long written = 0;
    unsigned long long fragmentsWritten = 0;
    unsigned long long bytesSent = 0;
    unsigned long long datagramsSent = 0;
    // The fragments sent and not acknowledged yet, oldest first, as (kind, id, index).
    using TFragment = std::tuple<unsigned char, unsigned short, unsigned short>;
    std::deque<TFragment> unacknowledged;
    std::set<TFragment> acknowledged;
    auto const control = [&](TNetPackageHead const& head) {
        unsigned char bytes[HEADER_SIZE];
        head.write(bytes);
        NetTest::deliverTo(connection, {CNetName(), std::vector<unsigned char>(bytes, bytes + HEADER_SIZE)});
    };
    auto const write = [&] {
        TWritten const taken = connection.write(72, MODE_RELIABLE, message.data(), pace.size);
        ASSERT_TRUE(taken || taken.result == TWritten::FULL);
        if (taken) {
            written += pace.size;
            fragmentsWritten += fragmentCount(pace.size);
        }
    };
    write();
    unsigned long long lastAcknowledgement = start;
    while (clock.load() - start < RUN && host.disconnects.empty()) {
        for (NetTest::TDatagram const& datagram : host.take()) {
            TNetPackageHead const head = datagram.head();
            if (!(head.kind & KIND_DATA))
                continue;
            ++datagramsSent;
            bytesSent += datagram.bytes.size();
            TFragment const fragment{head.kind & MODE_MASK, head.id, head.kind & KIND_FIRST ? 0 : head.index};
            if (!acknowledged.count(fragment))
                unacknowledged.push_back(fragment);
        }
        ASSERT_LE(bytesSent, MOST_BYTES_PER_BYTE * written) << "at " << (clock.load() - start) / 1000 << " ms";
        if (pace.acknowledgeEvery && clock.load() - lastAcknowledgement >= pace.acknowledgeEvery) {
            lastAcknowledgement = clock.load();
            for (; !unacknowledged.empty(); unacknowledged.pop_front()) {
                auto const [kind, id, index] = unacknowledged.front();
                if (acknowledged.insert(unacknowledged.front()).second) {
                    control({static_cast<unsigned char>(KIND_RELIABLE | (kind & KIND_ORDERED)), 0, index, id});
                    break;
                }
            }
        }
        clock += TICK;
        if ((clock.load() - start) % SYNC_EVERY == 0)
            control({0, 0, 0, NET_SYNC_REQUEST});
        connection.checkTimeouts(clock.load());
        if (pace.everyTick && host.disconnects.empty())
            write();
    }

    if (!pace.acknowledgeEvery) {
        EXPECT_LE(datagramsSent, MOST_DATAGRAMS_PER_FRAGMENT * fragmentsWritten);
    }
    EXPECT_LE(connection.outgoingBytes(), limits.outgoingBytes);
    if (pace.acknowledgeEvery) {
        EXPECT_TRUE(host.disconnects.empty());
        return;
    }
    ASSERT_EQ(1u, host.disconnects.size());
    EXPECT_EQ(NET_TIMEOUT, host.disconnects[0].second);
    // At the first tick past the time-out since the first write.
    EXPECT_EQ(start + NO_PROGRESS_TIMEOUT + TICK, clock.load());
}

INSTANTIATE_TEST_SUITE_P(Table, PeerPace, testing::ValuesIn(CASES), TestSupport::caseName);

}  // namespace PeerPaceTest

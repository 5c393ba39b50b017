/*
 * Runs the sync thread on a fake network host and checks the one-byte requests it sends: their
 * headers, their consecutive indexes and their end at a stop. sentAtLeast gathers the host's
 * datagrams in `sent`, where the tests read them. Interval, counter and thread are global in Net,
 * so a test sets the interval before startSync and expects indexes relative to the counter's
 * value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "client/env_channels.h"
#include "client/env_network.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/wait_until.h"

namespace {

class SyncThread : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the thread has ended before the fixture's connection and
    // host are destroyed.
    void TearDown() override { Net::stopSync(); }

    // Waits until at least `count` requests were sent in all.
    bool sentAtLeast(std::size_t count)
    {
        return TestSupport::waitUntil([&] {
            for (NetTest::TDatagram& d : host.take())
                sent.push_back(std::move(d));
            return sent.size() >= count;
        });
    }

    std::atomic<unsigned long long> clock{0};
    NetTest::CFakeNetHost host{clock};
    Net::CNetConnection connection{Net::CNetName(0x7F000001, 4000), &host};
    std::vector<NetTest::TDatagram> sent;
};

TEST_F(SyncThread, SendsNumberedRequestsUntilStopped)
{
    Net::sync_interval = std::chrono::milliseconds(1);
    unsigned char const first = Net::Simulation::sync_counter.load();
    Net::startSync(connection);
    Net::startSync(connection);
    ASSERT_TRUE(sentAtLeast(5));
    Net::stopSync();
    EXPECT_FALSE(Net::sync_thread.isActive());
    for (NetTest::TDatagram& d : host.take())
        sent.push_back(std::move(d));
    // The index is one byte and wraps, so the difference is cut to a byte as well: from 250 to 4
    // it gives 10.
    unsigned char const next = Net::Simulation::sync_counter.load();
    // One request per index taken, none after the stop.
    ASSERT_EQ(sent.size(), static_cast<unsigned char>(next - first));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        Net::TNetPackageHead const head = sent[i].head();
        EXPECT_EQ(head.kind, 0x0C) << "unreliable, unordered, first fragment";
        EXPECT_EQ(head.index, Net::SYNC);
        ASSERT_EQ(sent[i].bytes.size(), Net::HEADER_SIZE + 1);
        unsigned char const index = sent[i].bytes[Net::HEADER_SIZE];
        EXPECT_EQ(index, static_cast<unsigned char>(first + i));
        EXPECT_NE(Net::Simulation::requested[index].load(), 0u);
    }
    // A new connection goes on with the next index.
    sent.clear();
    Net::startSync(connection);
    ASSERT_TRUE(sentAtLeast(1));
    EXPECT_EQ(sent[0].bytes[Net::HEADER_SIZE], next);
}

TEST_F(SyncThread, AStopWakesAWaitingThread)
{
    // With an hour between requests, only the stop itself can end the wait in time.
    Net::sync_interval = std::chrono::hours(1);
    Net::startSync(connection);
    ASSERT_TRUE(sentAtLeast(1));
    Net::stopSync();
    EXPECT_FALSE(Net::sync_thread.isActive());
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(sent.size(), 1u);
}

}  // namespace

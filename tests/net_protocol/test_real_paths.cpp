// What a connection sends follows what its path carries. On a path of a
// line behind a queue that drops what does not fit, with loss each way, a
// delay and outages, moved from event to event on the test's clock:
// - an honest peer (one that takes what its path carries) is never ended,
//   whatever is written to it, and gets every message whole; a large
//   message and a writer faster than the path get most of what the line
//   carries after loss; such a writer is told FULL by `write` once what the
//   connection holds to send reaches its bound, and never dropped;
// - a small message that fits what the path takes goes at once: it arrives
//   after the one-way delay and its own time on the line;
// - a peer that acknowledges a trickle draws at most 16 bytes for each byte
//   written, over 300 s, and one that acknowledges nothing new while it
//   keeps talking is ended (NET_TIMEOUT) within 25 s;
// - a sender whose peer refuses its fragments for room, and says it waits
//   for room, is not ended while it waits, and its message arrives once
//   room comes free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "include/io/net_connection.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"
#include "tests/support/units.h"

namespace RealPathsTest {

using namespace Net;
using namespace TestUnits;
using NetTest::CNetPath;
using NetTest::TPathShape;

constexpr unsigned short CHANNEL = 72;
// The bytes a second of a line of one Mbit/s.
constexpr double MBIT = 125000;
constexpr std::size_t QUEUE = 64 * KiB;
// Often enough that losing a few in a row never leaves a side silent for
// the silence time-out.
constexpr unsigned long long KEEP_ALIVE = 2 * SECOND;
constexpr unsigned int SEED = 7;
// On the path's clock, far beyond what any transfer here takes: a run that
// reaches it has failed (a transfer that never ends), so the loop stops
// there instead of stepping for ever. No real time is measured.
constexpr unsigned long long MOST_PATH_TIME = 1200 * SECOND;

TPathShape pathShape(double mbit, double loss, unsigned long long delay,
                     std::vector<std::pair<unsigned long long, unsigned long long>> outages = {})
{
    return {mbit * MBIT, QUEUE, loss, delay, std::move(outages)};
}

// The bytes of message `index`: its index, then bytes that count up to a
// prime period, which no fragment's share is a multiple of, so that a
// fragment or a byte out of place shows. Made by doubling copies: quick
// even for the largest message.
class CMessages {
public:
    explicit CMessages(unsigned int size) : base(size)
    {
        std::size_t const period = std::min<std::size_t>(PERIOD, size);
        for (std::size_t i = 0; i < period; ++i)
            base[i] = static_cast<unsigned char>(i);
        for (std::size_t filled = period; filled < size; filled *= 2)
            std::memcpy(base.data() + filled, base.data(), std::min<std::size_t>(filled, size - filled));
    }
    std::vector<unsigned char> const& make(std::uint32_t index)
    {
        std::memcpy(base.data(), &index, std::min<std::size_t>(sizeof index, base.size()));
        return base;
    }
    bool isMessage(std::vector<unsigned char> const& bytes, std::uint32_t index)
    {
        return bytes == make(index);
    }

private:
    static constexpr std::size_t PERIOD = 251;
    static_assert(FRAGMENT_SIZE % PERIOD != 0);

    std::vector<unsigned char> base;
};

TWritten write(CNetConnection& connection, unsigned char mode, std::vector<unsigned char> const& bytes)
{
    return connection.write(CHANNEL, mode, bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// What the reading side's application got, checked as it comes: the k-th
// message it gets is the writer's k-th, whole.
struct TReceived {
    unsigned long long messages = 0;
    unsigned long long bytes = 0;
    unsigned long long lastAt = 0;
};

void takeArrived(CMessages& messages, TReceived& received, unsigned long long now)
{
    for (NetTest::TMessage const& message : NetTest::takeReceived()) {
        EXPECT_TRUE(messages.isMessage(message.bytes, static_cast<std::uint32_t>(received.messages)))
            << "message " << received.messages << " arrived broken or out of order";
        ++received.messages;
        received.bytes += message.bytes.size();
        received.lastAt = now;
    }
}

std::string at(CNetPath const& path)
{
    return " at " + std::to_string(path.pathTime() / MS) + " ms";
}

// Whether `side` is still connected; when not, a failure's report of how it ended.
testing::AssertionResult kept(CNetPath& path, CNetPath::eSide side)
{
    auto const& ends = path.host(side).disconnects;
    if (ends.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ended with code " << ends[0].second << at(path);
}

// What became of what one side sent, for a failure's report.
std::string fate(CNetPath& path, CNetPath::eSide side)
{
    NetTest::TPathCounts const counts = path.counts(side);
    return "; offered " + std::to_string(counts.offered.datagrams) + " datagrams (" +
           std::to_string(counts.offered.bytes) + " bytes), the queue dropped " + std::to_string(counts.dropped) +
           ", lost " + std::to_string(counts.lost) + ", arrived " + std::to_string(counts.arrived.datagrams);
}

// A case prints as its name in a failure's report.
template <class Case>
    requires requires(Case c) { c.name; }
void PrintTo(Case const& c, std::ostream* out)
{
    *out << c.name;
}

struct THonestCase {
    char const* name;
    TPathShape path;
    // One message of `size` bytes written at the start, or messages of
    // `size` bytes written whenever `write` takes one, for FAST_WRITING
    // (ordered, so that they arrive as written).
    enum eWriter { ONE_MESSAGE, FAST_WRITER } writer;
    unsigned int size;
    // Of what the line carries after loss, what the messages must get at the
    // least; only kept and whole when 0.
    double leastShare;
};

// How long the fast writer writes, and its goodput's span.
constexpr unsigned long long FAST_WRITING = 60 * SECOND;
// After the transfer, how long both sides go on, their applications
// talking: what is left to acknowledge settles, and nothing ends a side.
constexpr unsigned long long SETTLE = 25 * SECOND;
constexpr double SHARE = 0.7;
// A 15 s outage, 10 s in; two, 20 s and 60 s in.
std::vector<std::pair<unsigned long long, unsigned long long>> const OUTAGE{{10 * SECOND, 25 * SECOND}};
std::vector<std::pair<unsigned long long, unsigned long long>> const OUTAGES{{20 * SECOND, 35 * SECOND},
                                                                             {60 * SECOND, 75 * SECOND}};

THonestCase const HONEST[] = {
    {"largest_over_1_Mbit_s_clean_50_ms", pathShape(1, 0, 50 * MS), THonestCase::ONE_MESSAGE, MAX_MESSAGE, SHARE},
    {"largest_over_2_Mbit_s_at_5_percent_100_ms", pathShape(2, 0.05, 100 * MS), THonestCase::ONE_MESSAGE, MAX_MESSAGE,
     SHARE},
    {"largest_over_2_Mbit_s_at_10_percent_50_ms", pathShape(2, 0.10, 50 * MS), THonestCase::ONE_MESSAGE, MAX_MESSAGE,
     SHARE},
    {"largest_over_2_Mbit_s_clean_200_ms", pathShape(2, 0, 200 * MS), THonestCase::ONE_MESSAGE, MAX_MESSAGE, SHARE},
    {"largest_over_10_Mbit_s_clean_50_ms", pathShape(10, 0, 50 * MS), THonestCase::ONE_MESSAGE, MAX_MESSAGE, SHARE},
    {"largest_over_10_Mbit_s_at_10_percent_200_ms", pathShape(10, 0.10, 200 * MS), THonestCase::ONE_MESSAGE,
     MAX_MESSAGE, SHARE},
    {"1_MiB_over_10_Mbit_s_clean_50_ms", pathShape(10, 0, 50 * MS), THonestCase::ONE_MESSAGE, MiB, SHARE},
    {"1_MiB_over_2_Mbit_s_clean_50_ms", pathShape(2, 0, 50 * MS), THonestCase::ONE_MESSAGE, MiB, SHARE},
    {"largest_over_2_Mbit_s_at_25_percent_50_ms", pathShape(2, 0.25, 50 * MS), THonestCase::ONE_MESSAGE, MAX_MESSAGE,
     0},
    {"largest_over_10_Mbit_s_with_a_15_s_outage", pathShape(10, 0, 50 * MS, OUTAGE), THonestCase::ONE_MESSAGE,
     MAX_MESSAGE, 0},
    {"largest_over_2_Mbit_s_at_5_percent_with_two_15_s_outages", pathShape(2, 0.05, 100 * MS, OUTAGES),
     THonestCase::ONE_MESSAGE, MAX_MESSAGE, 0},
    {"fast_writer_over_1_Mbit_s_clean_50_ms", pathShape(1, 0, 50 * MS), THonestCase::FAST_WRITER, 64 * KiB, SHARE},
    {"fast_writer_over_10_Mbit_s_clean_50_ms", pathShape(10, 0, 50 * MS), THonestCase::FAST_WRITER, 64 * KiB, SHARE},
    {"fast_writer_over_2_Mbit_s_at_10_percent_100_ms", pathShape(2, 0.10, 100 * MS), THonestCase::FAST_WRITER,
     64 * KiB, SHARE},
    {"fast_writer_over_10_Mbit_s_at_10_percent_200_ms", pathShape(10, 0.10, 200 * MS), THonestCase::FAST_WRITER,
     64 * KiB, SHARE},
    {"fast_writer_over_2_Mbit_s_at_25_percent_50_ms", pathShape(2, 0.25, 50 * MS), THonestCase::FAST_WRITER, 64 * KiB,
     0},
    {"fast_writer_over_10_Mbit_s_with_a_15_s_outage", pathShape(10, 0, 50 * MS, OUTAGE), THonestCase::FAST_WRITER,
     64 * KiB, 0},
};

class AnHonestPeer : public testing::TestWithParam<THonestCase> {};

TEST_P(AnHonestPeer, IsKeptAndGetsEveryMessageWholeWithMostOfTheLine)
{
    THonestCase const& c = GetParam();
    NetTest::CNetPathPair path(c.path, SEED, KEEP_ALIVE);
    path.host(CNetPath::B).openChannel(CHANNEL, NetTest::recordMessage<CHANNEL>);
    NetTest::takeReceived();
    CMessages messages(c.size);
    bool const fast = c.writer == THonestCase::FAST_WRITER;
    unsigned char const mode = fast ? MODE_RELIABLE_ORDERED : MODE_RELIABLE;
    unsigned long long written = 0;
    unsigned long long fullTimes = 0;
    bool writing = true;
    TReceived received;
    unsigned long long receivedInSpan = 0;
    if (!fast) {
        ASSERT_TRUE(write(path.a, mode, messages.make(0)));
        written = 1;
    }
    // Until everything written is delivered, and SETTLE more.
    for (;;) {
        writing = fast && writing && path.pathTime() < FAST_WRITING;
        while (writing) {
            TWritten const result = write(path.a, mode, messages.make(static_cast<std::uint32_t>(written)));
            if (!result) {
                EXPECT_EQ(TWritten::FULL, result.result);
                ++fullTimes;
                break;
            }
            ++written;
            // Past the bound, the writer stops, so that a connection that
            // takes too much holds no more.
            if (path.a.outgoingBytes() > TNetLimits{}.outgoingBytes) {
                ADD_FAILURE() << "holds " << path.a.outgoingBytes() << " bytes to send" << at(path);
                writing = false;
            }
        }
        if (!writing && written == received.messages && path.pathTime() >= received.lastAt + SETTLE)
            break;
        ASSERT_LT(path.pathTime(), MOST_PATH_TIME) << received.messages << " of " << written << " messages delivered";
        path.step(path.start + MOST_PATH_TIME);
        takeArrived(messages, received, path.pathTime());
        ASSERT_TRUE(kept(path, CNetPath::A)) << "the writer's side" << fate(path, CNetPath::A);
        ASSERT_TRUE(kept(path, CNetPath::B)) << "the reader's side";
        if (path.pathTime() <= FAST_WRITING)
            receivedInSpan = received.bytes;
    }
    double const carried = c.path.rate * (1 - c.path.loss);
    if (fast) {
        EXPECT_GT(fullTimes, 0u) << "a writer faster than its path was never told FULL";
        if (c.leastShare) {
            double const goodput = static_cast<double>(receivedInSpan) * SECOND / FAST_WRITING;
            EXPECT_GE(goodput, c.leastShare * carried)
                << "got " << goodput / carried << " of the line after loss" << fate(path, CNetPath::A);
        }
    } else if (c.leastShare) {
        double const goodput = static_cast<double>(c.size) * SECOND / static_cast<double>(received.lastAt);
        EXPECT_GE(goodput, c.leastShare * carried)
            << "delivered after " << received.lastAt / MS << " ms: " << goodput / carried
            << " of the line after loss" << fate(path, CNetPath::A);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AnHonestPeer, testing::ValuesIn(HONEST), TestSupport::caseName);

struct TSmallCase {
    char const* name;
    TPathShape path;
    unsigned int size;
    // A message of this many bytes goes through the path first, which then
    // falls idle (none when 0).
    unsigned int before;
};

TSmallCase const SMALL[] = {
    {"1_KiB_over_1_Mbit_s_50_ms", pathShape(1, 0, 50 * MS), KiB, 0},
    {"48_KiB_over_1_Mbit_s_50_ms", pathShape(1, 0, 50 * MS), 48 * KiB, 0},
    {"16_KiB_over_10_Mbit_s_200_ms", pathShape(10, 0, 200 * MS), 16 * KiB, 0},
    {"48_KiB_over_10_Mbit_s_200_ms_after_1_MiB", pathShape(10, 0, 200 * MS), 48 * KiB, MiB},
    {"1_KiB_over_2_Mbit_s_100_ms_after_the_largest", pathShape(2, 0, 100 * MS), KiB, MAX_MESSAGE},
};

class ASmallMessage : public testing::TestWithParam<TSmallCase> {};

TEST_P(ASmallMessage, ArrivesAfterTheDelayAndItsTimeOnTheLine)
{
    TSmallCase const& c = GetParam();
    NetTest::CNetPathPair path(c.path, SEED);
    path.host(CNetPath::B).openChannel(CHANNEL, NetTest::recordMessage<CHANNEL>);
    NetTest::takeReceived();
    if (c.before) {
        CMessages first(c.before);
        ASSERT_TRUE(write(path.a, MODE_RELIABLE, first.make(0)));
        TReceived received;
        while (!received.messages) {
            ASSERT_LT(path.pathTime(), MOST_PATH_TIME) << "the first message never arrived";
            path.step(path.start + MOST_PATH_TIME);
            takeArrived(first, received, path.pathTime());
        }
        // Its last acknowledgements reach the writer, and the path falls idle.
        unsigned long long const idleAt = path.clock + 2 * SECOND;
        while (path.step(idleAt)) {
        }
    }
    CMessages messages(c.size);
    unsigned long long const writtenAt = path.pathTime();
    ASSERT_TRUE(write(path.a, MODE_RELIABLE, messages.make(0)));
    TReceived received;
    while (!received.messages && path.pathTime() < writtenAt + 10 * SECOND) {
        path.step(path.start + writtenAt + 10 * SECOND);
        takeArrived(messages, received, path.pathTime());
    }
    ASSERT_EQ(1u, received.messages);
    unsigned int const onTheLine = c.size + fragmentCount(c.size) * HEADER_SIZE;
    auto const lineTime = static_cast<unsigned long long>(std::ceil(onTheLine * 1e6 / c.path.rate));
    EXPECT_LE(received.lastAt - writtenAt, c.path.delay + lineTime + 1);
    EXPECT_TRUE(kept(path, CNetPath::A));
}

INSTANTIATE_TEST_SUITE_P(Table, ASmallMessage, testing::ValuesIn(SMALL), TestSupport::caseName);

// A peer at the far end of a path that acknowledges as its pattern says:
// every `every`, from `every` on, the oldest message it was sent and has
// not acknowledged all of: all that it was sent of it, or one fragment. It
// stops acknowledging after `acknowledgesFor` (never when 0), and speaks
// every KEEP_ALIVE whatever it acknowledges.
class CTricklePeer {
public:
    enum eUnit { MESSAGE, FRAGMENT };

    CTricklePeer(CNetPath& path, eUnit unit, unsigned long long every, unsigned long long acknowledgesFor)
        : path(path), unit(unit), every(every), acknowledgesFor(acknowledgesFor)
    {
    }

    void receive(NetTest::TDatagram const& datagram)
    {
        TNetPackageHead const head = datagram.head();
        if (!(head.kind & KIND_DATA) || !(head.kind & KIND_RELIABLE))
            return;
        TKey const key{static_cast<unsigned char>(head.kind & KIND_ORDERED), head.id};
        unsigned short const index = head.kind & KIND_FIRST ? 0 : head.index;
        auto [found, isNew] = pending.try_emplace(key);
        if (isNew)
            order.push_back(key);
        if (!acknowledged.count({key, index}))
            found->second.insert(index);
    }

    void tick(unsigned long long now)
    {
        unsigned long long const time = now - path.start;
        if (time % KEEP_ALIVE == 0) {
            NetTest::TDatagram const alive = NetTest::messageFragment(
                MODE_UNRELIABLE, 1, 0, NetTest::CNetPathPair::KEEP_ALIVE_CHANNEL, aliveId++, 0);
            path.host(CNetPath::B).sendDatagram(CNetName(), alive.bytes.data(), alive.bytes.data() + HEADER_SIZE,
                                                1);
        }
        if (!every || time < nextAcknowledgement || (acknowledgesFor && time > acknowledgesFor))
            return;
        nextAcknowledgement = time + every;
        for (TKey const& key : order) {
            std::set<unsigned short>& indices = pending[key];
            if (indices.empty())
                continue;
            while (!indices.empty()) {
                acknowledge(key, *indices.begin());
                indices.erase(indices.begin());
                if (unit == FRAGMENT)
                    break;
            }
            lastNew = time;
            return;
        }
    }

    // When it last acknowledged a fragment it had not before (0: never).
    unsigned long long lastNew = 0;

private:
    // A message by its list (KIND_ORDERED or not) and id.
    using TKey = std::pair<unsigned char, unsigned short>;

    void acknowledge(TKey const& key, unsigned short index)
    {
        acknowledged.insert({key, index});
        unsigned char header[HEADER_SIZE];
        TNetPackageHead{static_cast<unsigned char>(KIND_RELIABLE | key.first), 0, index, key.second}.write(header);
        path.host(CNetPath::B).sendDatagram(CNetName(), header, nullptr, 0);
    }

    CNetPath& path;
    eUnit unit;
    unsigned long long every;
    unsigned long long acknowledgesFor;
    unsigned long long nextAcknowledgement = every;
    unsigned short aliveId = 0;
    // The fragments seen and not acknowledged, by message, the messages in
    // the order they were first seen.
    std::map<TKey, std::set<unsigned short>> pending;
    std::vector<TKey> order;
    std::set<std::pair<TKey, unsigned short>> acknowledged;
};

struct THostileCase {
    char const* name;
    // `count` messages of `size` bytes written at the start, and one more
    // every `writeEvery` (never when 0).
    unsigned int size;
    unsigned int count;
    unsigned long long writeEvery;
    CTricklePeer::eUnit unit;
    unsigned long long acknowledgeEvery;
    unsigned long long acknowledgesFor;
};

// What a trickle may draw, on the wire, headers included, for each byte
// written, over HOSTILE_RUN.
constexpr unsigned int MOST_BYTES_PER_BYTE = 16;
constexpr unsigned long long HOSTILE_RUN = 300 * SECOND;
// How long after the last new fragment it acknowledged a peer that goes on
// talking is ended at the latest.
constexpr unsigned long long TAKES_NOTHING_END = 25 * SECOND;
// For `acknowledgesFor`: it never stops.
constexpr unsigned long long WHOLE_RUN = 0;

THostileCase const HOSTILE[] = {
    {"16_x_1_KiB_one_message_every_10_s", KiB, 16, 0, CTricklePeer::MESSAGE, 10 * SECOND, WHOLE_RUN},
    {"24_x_8184_bytes_one_message_every_6_6_s", FRAGMENT_SIZE, 24, 0, CTricklePeer::MESSAGE, 6600 * MS,
     WHOLE_RUN},
    {"8184_bytes_every_5_s_one_message_every_6_6_s", FRAGMENT_SIZE, 1, 5 * SECOND, CTricklePeer::MESSAGE,
     6600 * MS, WHOLE_RUN},
    {"8_fragments_one_fragment_every_20_s", 8 * FRAGMENT_SIZE, 1, 0, CTricklePeer::FRAGMENT, 20 * SECOND,
     WHOLE_RUN},
    {"1_MiB_acknowledging_nothing", MiB, 1, 0, CTricklePeer::FRAGMENT, 0, WHOLE_RUN},
    {"16_x_1_KiB_acknowledging_nothing", KiB, 16, 0, CTricklePeer::MESSAGE, 0, WHOLE_RUN},
    {"8184_bytes_every_5_s_acknowledging_nothing", FRAGMENT_SIZE, 1, 5 * SECOND, CTricklePeer::MESSAGE, 0,
     WHOLE_RUN},
    {"1_MiB_a_fragment_a_second_for_30_s_then_nothing", MiB, 1, 0, CTricklePeer::FRAGMENT, SECOND, 30 * SECOND},
};

class APeerThatTakesATrickle : public testing::TestWithParam<THostileCase> {};

TEST_P(APeerThatTakesATrickle, DrawsAtMost16BytesPerByteAndIsEndedOnceItTakesNothing)
{
    THostileCase const& c = GetParam();
    CNetPath path(pathShape(10, 0, 50 * MS), SEED);
    CNetConnection connection(CNetName(0x7F000001, 2000), &path.host(CNetPath::A));
    CTricklePeer peer(path, c.unit, c.acknowledgeEvery, c.acknowledgesFor);
    path.attach(CNetPath::A, [&](NetTest::TDatagram const& datagram) { NetTest::deliverTo(connection, datagram); },
                [&](unsigned long long now) { connection.checkTimeouts(now); });
    path.attach(CNetPath::B, [&](NetTest::TDatagram const& datagram) { peer.receive(datagram); },
                [&](unsigned long long now) { peer.tick(now); });
    CMessages messages(c.size);
    unsigned long long written = 0;
    auto const writeOne = [&] {
        ASSERT_TRUE(write(connection, MODE_RELIABLE, messages.make(static_cast<std::uint32_t>(written))));
        ++written;
    };
    for (unsigned int i = 0; i < c.count; ++i)
        writeOne();
    unsigned long long nextWrite = c.writeEvery;
    std::vector<std::pair<CNetConnection*, unsigned short>> const& ends = path.host(CNetPath::A).disconnects;
    while (ends.empty() && path.pathTime() < HOSTILE_RUN) {
        path.step(path.start + HOSTILE_RUN);
        if (c.writeEvery && path.pathTime() >= nextWrite && ends.empty()) {
            writeOne();
            nextWrite += c.writeEvery;
        }
    }
    unsigned long long const sent = path.counts(CNetPath::A).offered.bytes;
    EXPECT_LE(sent, MOST_BYTES_PER_BYTE * written * c.size)
        << static_cast<double>(sent) / static_cast<double>(written * c.size) << " bytes sent per byte written"
        << fate(path, CNetPath::A);
    if (!c.acknowledgeEvery || c.acknowledgesFor) {
        ASSERT_EQ(1u, ends.size()) << "a peer that takes nothing was never ended";
        EXPECT_EQ(NET_TIMEOUT, ends[0].second);
        EXPECT_LE(path.pathTime(), peer.lastNew + TAKES_NOTHING_END)
            << "ended " << (path.pathTime() - peer.lastNew) / MS << " ms after its last new acknowledgement";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, APeerThatTakesATrickle, testing::ValuesIn(HOSTILE), TestSupport::caseName);

struct TRoomCase {
    char const* name;
    unsigned int size;
    // When the reader's node frees the room its message needs.
    unsigned long long roomAt;
};

TRoomCase const ROOM[] = {
    {"the_largest_room_after_60_s", MAX_MESSAGE, 60 * SECOND},
    {"64_KiB_room_after_30_s", 64 * KiB, 30 * SECOND},
};

// The reader's node is full: what it may hold other peers hold, and the one
// place past its cap is another head's.
constexpr std::size_t READER_CAP = MiB;

class ASenderWaitingForRoom : public testing::TestWithParam<TRoomCase> {};

TEST_P(ASenderWaitingForRoom, IsNotEndedWhileItWaitsAndItsMessageArrivesOnceRoomComes)
{
    TRoomCase const& c = GetParam();
    auto const cap = std::make_shared<CNetMemoryCap>(READER_CAP);
    ASSERT_EQ(CNetMemoryCap::TAKEN, cap->take(READER_CAP, false));
    ASSERT_EQ(CNetMemoryCap::TAKEN_PAST_LIMIT, cap->take(1, true));
    NetTest::CNetPathPair path(pathShape(10, 0, 50 * MS), SEED, KEEP_ALIVE, cap);
    path.host(CNetPath::B).openChannel(CHANNEL, NetTest::recordMessage<CHANNEL>);
    NetTest::takeReceived();
    CMessages messages(c.size);
    ASSERT_TRUE(write(path.a, MODE_RELIABLE, messages.make(0)));
    TReceived received;
    bool room = false;
    while (!received.messages || path.pathTime() < received.lastAt + SETTLE) {
        ASSERT_LT(path.pathTime(), MOST_PATH_TIME) << "the message never arrived";
        path.step(path.start + (room ? MOST_PATH_TIME : c.roomAt));
        if (!room && path.pathTime() >= c.roomAt) {
            ASSERT_GT(cap->refusals(), 0u) << "the reader never refused a fragment for room";
            ASSERT_EQ(0u, received.messages);
            cap->give(1, true);
            room = true;
        }
        takeArrived(messages, received, path.pathTime());
        ASSERT_TRUE(kept(path, CNetPath::A)) << "the writer's side";
        ASSERT_TRUE(kept(path, CNetPath::B)) << "the reader's side";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ASenderWaitingForRoom, testing::ValuesIn(ROOM), TestSupport::caseName);

}  // namespace RealPathsTest

// The hostile peer's sweep (tests/support/hostile_sweep.h) over the shapes
// that once took a server's service from its honest clients or made it hold
// memory outside its cap: whatever the peer sends, an honest client's
// messages of every mode arrive within the resend time, and the server stays
// within its bound. GD_HOSTILE_SEED_DIR=<fuzz/corpus> writes the scripts as
// the seeds of fuzz_net_hostile_peer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/meter/allocation_meter.h"
#include "tests/support/hostile_sweep.h"
#include "tests/support/test_names.h"

namespace HostileSweepTest {

using namespace Net;
using HostileSweep::addDatagram;
using HostileSweep::addFragments;
using HostileSweep::addTick;
using HostileSweep::CSweep;
using HostileSweep::HOSTILE_PORTS;
using HostileSweep::SWEEP_CHANNEL;
using HostileSweep::TSweepResult;

using TScript = std::vector<unsigned char>;

unsigned char kindOf(unsigned char mode, bool first)
{
    return static_cast<unsigned char>(KIND_DATA | mode | (first ? KIND_FIRST : 0));
}

// A connection request that names the client's `run`.
void connect(TScript& script, unsigned char port, unsigned int run = 0)
{
    TScript request(HEADER_SIZE);
    TNetPackageHead{0, run, 0, NET_CL_REQUEST_CONNECT}.write(request.data());
    addDatagram(script, port, request);
}

// From each of the host's ports in turn: a connection request, then what
// `messages` adds for that port.
void fromEveryPort(TScript& script, std::function<void(unsigned char)> const& messages)
{
    for (unsigned char port = 0; port < HOSTILE_PORTS; ++port) {
        connect(script, port);
        messages(port);
    }
}

// From port 0: a connection request, then what `messages` adds in each of
// the unreliable modes.
void inBothUnreliableModes(TScript& script, std::function<void(unsigned char)> const& messages)
{
    connect(script, 0);
    for (unsigned char mode : {MODE_UNRELIABLE, MODE_ORDERED})
        messages(mode);
}

// Fragment 0 of message 0 on SWEEP_CHANNEL in every mode, each message of
// `size` bytes.
void firstFragmentsOfEveryMode(TScript& script, unsigned char port, unsigned int size)
{
    for (unsigned char mode = 0; mode <= MODE_MASK; ++mode)
        addFragments(script, port, {kindOf(mode, true), size, SWEEP_CHANNEL, 0});
}

void syncRequest(TScript& script, unsigned char port)
{
    TScript request(HEADER_SIZE);
    TNetPackageHead{0, 0, 0, NET_SYNC_REQUEST}.write(request.data());
    addDatagram(script, port, request);
}

// From two ports, fragment 0 of four reliable messages of the largest size
// and of one reliable ordered one; then one more fragment of each every
// 400 ms for 10 s.
TScript greedyPeer()
{
    TScript script;
    unsigned char const ports[] = {0, 1};
    struct TMessage {
        unsigned char mode;
        unsigned short id;
    };
    TMessage const messages[] = {{MODE_RELIABLE, 0}, {MODE_RELIABLE, 1}, {MODE_RELIABLE, 2},
                                 {MODE_RELIABLE, 3}, {MODE_RELIABLE_ORDERED, 0}};
    for (unsigned char port : ports)
        connect(script, port);
    for (unsigned short index = 0; index <= 25; ++index) {
        if (index > 0)
            addTick(script, 400);
        for (unsigned char port : ports)
            for (TMessage const& m : messages)
                addFragments(script, port,
                             {kindOf(m.mode, index == 0), MAX_MESSAGE, index == 0 ? SWEEP_CHANNEL : index, m.id});
    }
    return script;
}

// From each port, empty reliable messages far ahead in both reliable lists:
// each list fills with placeholders up to them.
TScript placeholdersInBothReliableLists()
{
    TScript script;
    fromEveryPort(script, [&](unsigned char port) {
        for (unsigned char mode : {MODE_RELIABLE, MODE_RELIABLE_ORDERED})
            for (unsigned short id : {8192, 16383})
                addFragments(script, port, {kindOf(mode, true), 0, SWEEP_CHANNEL, id});
    });
    addTick(script, 19000);
    return script;
}

// An unreliable list full of placeholders, then a flood of 8-byte datagrams
// that fit no message, each of which has the list cleaned.
TScript malformedFloodBehindPlaceholders()
{
    TScript script;
    connect(script, 0);
    for (unsigned short id : {8192, 16383})
        addFragments(script, 0, {kindOf(MODE_UNRELIABLE, true), 0, SWEEP_CHANNEL, id});
    addFragments(script, 0, {kindOf(MODE_UNRELIABLE, false), 100, 1, 5}, 500);
    return script;
}

// Unreliable messages in both unreliable modes after a long loss, and one
// incomplete of each that is given up after a second.
TScript unreliableAfterALongLoss()
{
    TScript script;
    inBothUnreliableModes(script, [&](unsigned char mode) {
        addFragments(script, 0, {kindOf(mode, true), 10, SWEEP_CHANNEL, 0});
        addFragments(script, 0, {kindOf(mode, true), 10, SWEEP_CHANNEL, 8194}, 64, 1);
        addFragments(script, 0, {kindOf(mode, true), 3 * FRAGMENT_SIZE, SWEEP_CHANNEL, 9000});
    });
    addTick(script, 1500);
    return script;
}

// Every port holds what it can: an ordered head of the largest size (which
// only one may take past the cap), a message on a channel without a handler,
// and complete small messages waiting beside them; then the peer falls
// silent and is dropped while its messages still wait.
TScript everyPortThenSilence()
{
    TScript script;
    fromEveryPort(script, [&](unsigned char port) {
        addFragments(script, port, {kindOf(MODE_RELIABLE_ORDERED, true), MAX_MESSAGE, SWEEP_CHANNEL, 0});
        addFragments(script, port, {kindOf(MODE_RELIABLE, true), 4 * FRAGMENT_SIZE, 9, 0});
        addFragments(script, port, {kindOf(MODE_RELIABLE, true), 3000, SWEEP_CHANNEL, 1}, 32, 1);
        addFragments(script, port, {kindOf(MODE_UNRELIABLE, true), 3000, SWEEP_CHANNEL, 0}, 32, 1);
    });
    addTick(script, 21000);
    return script;
}

// One port comes and goes for as long as the peer may send: a request,
// four empty messages (one in each mode) and NET_DISCONNECT, again and
// again, with no tick between, so every dropped connection waits for the
// events that name it.
TScript churningPort()
{
    TScript script;
    TScript leave(HEADER_SIZE);
    TNetPackageHead{0, 0, 0, NET_DISCONNECT}.write(leave.data());
    for (unsigned int visit = 0; visit < HostileSweep::MOST_DATAGRAMS / 6; ++visit) {
        connect(script, 0);
        firstFragmentsOfEveryMode(script, 0, 0);
        addDatagram(script, 0, leave);
    }
    addTick(script, 200);
    return script;
}

// In both unreliable modes: messages, a resume after a loss longer than
// the window, and then late copies of ids that the list passed long ago
// and of one it passed within the window, between the messages that follow.
TScript lateCopiesOfOldIds()
{
    TScript script;
    inBothUnreliableModes(script, [&](unsigned char mode) {
        addFragments(script, 0, {kindOf(mode, true), 10, SWEEP_CHANNEL, 0}, 100, 1);
        addFragments(script, 0, {kindOf(mode, true), 10, SWEEP_CHANNEL, 20000}, 200, 1);
        for (unsigned short old : {50, 51, 20100})
            addFragments(script, 0, {kindOf(mode, true), 10, SWEEP_CHANNEL, old});
        addFragments(script, 0, {kindOf(mode, true), 10, SWEEP_CHANNEL, 20200}, 100, 1);
        addTick(script, 200);
    });
    return script;
}

// Every port of the host holds what it can of the largest messages, in both
// reliable modes, and keeps them alive: the host holds its share, and no
// more, however many ports it uses.
TScript hostWithManyPorts()
{
    TScript script;
    fromEveryPort(script, [&](unsigned char port) {
        addFragments(script, port, {kindOf(MODE_RELIABLE, true), MAX_MESSAGE, SWEEP_CHANNEL, 0}, 3, 1);
        addFragments(script, port, {kindOf(MODE_RELIABLE_ORDERED, true), MAX_MESSAGE, SWEEP_CHANNEL, 0});
    });
    for (unsigned int second = 0; second < 30; ++second) {
        addTick(script, 1000);
        if (second % 10 == 9)
            for (unsigned char port = 0; port < HOSTILE_PORTS; ++port)
                syncRequest(script, port);
    }
    return script;
}

// A peer that stays in touch (a sync request every 8 s) for 60 s and of what
// the server writes to it, every 100 ms, acknowledges one message every
// `tenths` tenths of a second, or nothing when 0. None of them keeps up, and
// what each is sent follows what it takes.
TScript peerAcknowledgingAMessageEvery(unsigned int tenths)
{
    TScript script;
    connect(script, 0);
    for (unsigned int tick = 1; tick <= 600; ++tick) {
        addTick(script, 100);
        if (tick % 80 == 0)
            syncRequest(script, 0);
        if (tenths && tick % tenths == tenths / 4) {
            TScript ack(HEADER_SIZE);
            TNetPackageHead{MODE_RELIABLE_ORDERED, 0, 0, static_cast<unsigned short>(tick / tenths)}.write(ack.data());
            addDatagram(script, 0, ack);
        }
    }
    return script;
}

// A client that starts anew on its port while its old connection is still
// listed, its first messages with the ids that the old run used already; and
// a repeat of each run's request.
TScript restartedClient()
{
    TScript script;
    for (unsigned int run : {0x1234u, 0x1234u, 0x5678u, 0x5678u}) {
        connect(script, 0, run);
        for (unsigned char mode : {MODE_RELIABLE, MODE_RELIABLE_ORDERED, MODE_UNRELIABLE})
            addFragments(script, 0, {kindOf(mode, true), 100, SWEEP_CHANNEL, 0});
        addTick(script, 3000);
    }
    return script;
}

// A client whose requests of earlier runs (of none, and of the run half the
// circle away, too) come late, between the messages of its live run.
TScript lateRequestsOfEarlierRuns()
{
    TScript script;
    connect(script, 0, 0x5678);
    for (unsigned int run : {0x5677u, 0x1234u, 0u, 0x805678u}) {
        for (unsigned char mode : {MODE_RELIABLE, MODE_RELIABLE_ORDERED, MODE_UNRELIABLE})
            addFragments(script, 0, {kindOf(mode, true), 100, SWEEP_CHANNEL, 0}, 8, 1);
        connect(script, 0, run);
        addTick(script, 200);
    }
    return script;
}

// The host takes every place of the server and keeps them, each port
// speaking every 15 s and asking again once it has lost its place.
TScript hostOnEveryPlace()
{
    TScript script;
    for (unsigned int second = 0; second <= 30; second += 15) {
        fromEveryPort(script, [&](unsigned char port) { syncRequest(script, port); });
        addTick(script, 15000);
    }
    return script;
}

// Each list of each port holds a message (the first of two fragments in
// every mode, and on two ticks what the server writes, never acknowledged):
// its slots are what its few ids span, however many lists are open.
TScript everyListOfEveryPort()
{
    TScript script;
    fromEveryPort(script, [&](unsigned char port) { firstFragmentsOfEveryMode(script, port, 2 * FRAGMENT_SIZE); });
    addTick(script, 100);
    addTick(script, 100);
    return script;
}

// In both unreliable modes, empty messages each 8192 ids beyond the one
// before, into an empty list and behind an incomplete message, with ticks
// between that give up what they leave.
TScript unreliableIdsFarBeyondTheEnd()
{
    TScript script;
    inBothUnreliableModes(script, [&](unsigned char mode) {
        for (unsigned short held : {0, 1}) {
            auto const start = static_cast<unsigned short>(held * 30000);
            if (held)
                addFragments(script, 0, {kindOf(mode, true), 2 * FRAGMENT_SIZE, SWEEP_CHANNEL, start});
            auto const far = static_cast<unsigned short>(start + held + GAP_WINDOW);
            addFragments(script, 0, {kindOf(mode, true), 0, SWEEP_CHANNEL, far}, 64, GAP_WINDOW + 1);
            addTick(script, 1500);
        }
    });
    return script;
}

// Several hosts together, each from port 0 of its own host (ports 8 and 16
// of the script are those of the second and third): from each of two hosts
// fragment 0 of a reliable message of the largest size and of a reliable
// ordered one, which once left four bytes of the cap, when a message was
// charged at the size it declared.
TScript twoHostsDeclaringTheLargest()
{
    TScript script;
    for (unsigned char host = 0; host < 2; ++host) {
        auto const port = static_cast<unsigned char>(host * HOSTILE_PORTS);
        connect(script, port);
        for (unsigned char mode : {MODE_RELIABLE, MODE_RELIABLE_ORDERED})
            addFragments(script, port, {kindOf(mode, true), MAX_MESSAGE, SWEEP_CHANNEL, 0});
    }
    return script;
}

// `hosts` hosts one after the other, each holding what it may: fragment 0
// of as many reliable messages of the largest size as its share takes (at
// most half of what the hosts before it leave), and the first host besides every
// fragment but the last of a reliable ordered one, the one message past the
// cap.
TScript hostsHoldingWhatTheyMay(unsigned char hosts)
{
    TScript script;
    // What fragment 0 of such a message holds: its bytes and the flags.
    constexpr std::size_t FIRST = FRAGMENT_SIZE + fragmentCount(MAX_MESSAGE);
    std::size_t share = HostileSweep::SERVER_LIMIT / 2;
    for (unsigned char host = 0; host < hosts; ++host, share /= 2) {
        auto const port = static_cast<unsigned char>(host * HOSTILE_PORTS);
        connect(script, port);
        addFragments(script, port, {kindOf(MODE_RELIABLE, true), MAX_MESSAGE, SWEEP_CHANNEL, 0},
                     static_cast<unsigned int>(share / FIRST + 1), 1);
        for (unsigned short index = 0; host == 0 && index + 1u < fragmentCount(MAX_MESSAGE); ++index)
            addFragments(script, port,
                         {kindOf(MODE_RELIABLE_ORDERED, index == 0), MAX_MESSAGE, index ? index : SWEEP_CHANNEL, 0});
    }
    return script;
}

// From every port of one host, the last fragment of message after message
// of `mode`, a byte each: the node holds a task for each, which its charge
// pays for.
TScript lastFragmentsOnly(unsigned char mode)
{
    constexpr unsigned int IDS = (HostileSweep::MOST_DATAGRAMS - HOSTILE_PORTS) / HOSTILE_PORTS;
    TScript script;
    fromEveryPort(script, [&](unsigned char port) {
        addFragments(script, port, {kindOf(mode, false), FRAGMENT_SIZE + 1, 1, 0}, IDS, 1);
    });
    return script;
}

// Hosts that hold the place past the cap: from each of two hosts, every
// fragment but the last of reliable messages of the largest size, as many
// as its share takes and a few fragments more. The first host's fill its
// share; the second's head outgrows its share and takes the place past the
// cap, where it grows to all but its last fragment and never finishes. The
// hosts go on speaking beside the honest client, and the place comes free
// for its head only when the holder, without progress, gives it up.
TScript hostsHoldingThePlacePastTheCap()
{
    TScript script;
    unsigned int const butTheLast = fragmentCount(MAX_MESSAGE) - 1;
    struct THost {
        unsigned char port;
        unsigned short messages;
        unsigned int moreFragments;
    };
    for (THost const& host : {THost{0, 2, 8}, THost{HOSTILE_PORTS, 1, 8}}) {
        connect(script, host.port);
        for (unsigned short id = 0; id <= host.messages; ++id)
            for (unsigned short index = 0; index < (id < host.messages ? butTheLast : host.moreFragments); ++index)
                addFragments(script, host.port,
                             {kindOf(MODE_RELIABLE, index == 0), MAX_MESSAGE, index ? index : SWEEP_CHANNEL, id});
    }
    return script;
}

// Two hosts fill their shares with first fragments of messages of the
// largest size, from a port each, and another port of the first sends all
// but the last 50 fragments of a reliable ordered one, which takes the place
// past the cap: ended, it leaves the shares full.
TScript holderFiftyFragmentsShort()
{
    TScript script;
    constexpr std::size_t FIRST = FRAGMENT_SIZE + fragmentCount(MAX_MESSAGE);
    for (unsigned char const port : {static_cast<unsigned char>(0), static_cast<unsigned char>(HOSTILE_PORTS)}) {
        connect(script, port);
        addFragments(script, port, {kindOf(MODE_RELIABLE, true), MAX_MESSAGE, SWEEP_CHANNEL, 0},
                     static_cast<unsigned int>(HostileSweep::SERVER_LIMIT / 2 / FIRST + 1), 1);
    }
    constexpr unsigned char HOLDER = 1;
    connect(script, HOLDER);
    for (unsigned short index = 0; index + 50u < fragmentCount(MAX_MESSAGE); ++index)
        addFragments(script, HOLDER,
                     {kindOf(MODE_RELIABLE_ORDERED, index == 0), MAX_MESSAGE, index ? index : SWEEP_CHANNEL, 0});
    return script;
}

// Two hosts ask from every port of each in turn, every 15 s: they hold half
// the places each, and the honest client on a host of its own still gets
// one.
TScript twoHostsOnEveryPlace()
{
    TScript script;
    for (unsigned int second = 0; second <= 30; second += 15) {
        for (unsigned char port = 0; port < HOSTILE_PORTS; ++port)
            for (unsigned char host = 0; host < 2; ++host)
                connect(script, static_cast<unsigned char>(host * HOSTILE_PORTS + port));
        addTick(script, 15000);
    }
    return script;
}

// The honest client's run before lasts 2.5 h, heard at every tick of 15 s,
// and ends without a word: started anew, the client names a run that reads
// as older on the circle, and must be served by a connection of its own.
TScript clientRestartedAfterALongSession()
{
    TScript script;
    for (unsigned int second = 0; second < 9000; second += 15)
        HostileSweep::addEarlierRunTick(script, 15000);
    return script;
}

struct TSweepRow {
    char const* name;
    std::function<TScript()> script;
    HostileSweep::eHolders holders = HostileSweep::eHolders::SPEAKING;
};

TSweepRow const ROWS[] = {
    {"GreedyPeerOnTwoPorts", greedyPeer},
    {"PlaceholdersInBothReliableLists", placeholdersInBothReliableLists},
    {"MalformedFloodBehindPlaceholders", malformedFloodBehindPlaceholders},
    {"UnreliableAfterALongLoss", unreliableAfterALongLoss},
    {"EveryPortThenSilence", everyPortThenSilence},
    {"ChurningPort", churningPort},
    {"LateCopiesOfOldIds", lateCopiesOfOldIds},
    {"HostWithManyPorts", hostWithManyPorts},
    {"RestartedClient", restartedClient},
    {"EveryListOfEveryPort", everyListOfEveryPort},
    {"UnreliableIdsFarBeyondTheEnd", unreliableIdsFarBeyondTheEnd},
    {"LateRequestsOfEarlierRuns", lateRequestsOfEarlierRuns},
    {"HostOnEveryPlace", hostOnEveryPlace},
    {"TwoHostsDeclaringTheLargest", twoHostsDeclaringTheLargest},
    {"TwoHostsHoldingWhatTheyMay", [] { return hostsHoldingWhatTheyMay(2); }},
    {"ThreeHostsHoldingWhatTheyMay", [] { return hostsHoldingWhatTheyMay(3); }},
    {"PeerThatNeverAcknowledges", [] { return peerAcknowledgingAMessageEvery(0); }},
    {"PeerThatAcknowledgesAMessageEvery20Seconds", [] { return peerAcknowledgingAMessageEvery(200); }},
    {"PeerThatAcknowledgesAMessageEvery10Seconds", [] { return peerAcknowledgingAMessageEvery(100); }},
    {"PeerThatAcknowledgesAMessageEachRound", [] { return peerAcknowledgingAMessageEvery(5); }},
    {"UnreliableLastFragmentsOnly", [] { return lastFragmentsOnly(MODE_UNRELIABLE); }},
    {"ReliableLastFragmentsOnly", [] { return lastFragmentsOnly(MODE_RELIABLE); }},
    {"UnreliableOrderedLastFragmentsOnly", [] { return lastFragmentsOnly(MODE_ORDERED); }},
    {"ReliableOrderedLastFragmentsOnly", [] { return lastFragmentsOnly(MODE_RELIABLE_ORDERED); }},
    {"HostsHoldingThePlacePastTheCap", hostsHoldingThePlacePastTheCap},
    {"HolderFiftyFragmentsShort", holderFiftyFragmentsShort},
    {"HolderFiftyFragmentsShortDripping", holderFiftyFragmentsShort, HostileSweep::eHolders::DRIPPING},
    {"HostsTakingThePlaceInTurn", holderFiftyFragmentsShort, HostileSweep::eHolders::IN_TURN},
    {"TwoHostsOnEveryPlace", twoHostsOnEveryPlace},
    {"ClientRestartedAfterALongSession", clientRestartedAfterALongSession},
};

class HostilePeer : public testing::TestWithParam<TSweepRow> {};

TEST_P(HostilePeer, LeavesTheHonestClientItsServiceAndTheServerWithinItsBound)
{
    TScript const script = GetParam().script();
    if (char const* seedDir = std::getenv("GD_HOSTILE_SEED_DIR")) {
        std::filesystem::path const folder = std::filesystem::path(seedDir) / "net_hostile_peer";
        std::filesystem::create_directories(folder);
        // The fuzzer picks how the peer's holders go on by the input's size,
        // and a script ignores a last record too short to be one.
        TScript seed = script;
        std::size_t const kinds = HostileSweep::HOLDER_BEHAVIOURS;
        seed.resize(seed.size() + (static_cast<std::size_t>(GetParam().holders) + kinds - seed.size() % kinds) % kinds);
        std::ofstream(folder / GetParam().name, std::ios::binary)
            .write(reinterpret_cast<char const*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    CSweep sweep(GetParam().holders);
    TSweepResult const result = sweep.run(script.data(), script.size());
    for (std::string const& fault : result.faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Sweep, HostilePeer, testing::ValuesIn(ROWS), TestSupport::caseName);

// A port that comes and goes: each visit a connection request, a reliable
// message from the server in both reliable modes, four empty messages,
// fragment 0 of a larger message and NET_DISCONNECT. A dropped connection
// gives back what its lists held when it is dropped; until the server
// resolves the events that name it, it waits holding itself alone (what a
// connection new to a node holds), and the server counts it.
constexpr unsigned int VISITS = 64;
// What waits beside a dropped connection: the events that name it (its
// drop, the four messages) and the server's note of it.
constexpr std::size_t WAITING_EVENTS = 1024;

void ignoreMessage(CNetConnection*, unsigned char, void const*, unsigned int) {}

class CChurningPort {
public:
    CChurningPort()
    {
        server.openChannel(SWEEP_CHANNEL, ignoreMessage);
        server.onDropped = [](CNetConnection*, unsigned int) {};
    }

    void visit()
    {
        control(NET_CL_REQUEST_CONNECT);
        std::vector<unsigned char> const message(1000, 0x42);
        server.write(SWEEP_CHANNEL, MODE_RELIABLE, message.data(), 1000);
        server.write(SWEEP_CHANNEL, MODE_RELIABLE_ORDERED, message.data(), 1000);
        for (unsigned char mode = 0; mode <= MODE_MASK; ++mode)
            receive({static_cast<unsigned char>(mode | KIND_DATA | KIND_FIRST), 0, SWEEP_CHANNEL, 0});
        receive({MODE_RELIABLE | KIND_DATA | KIND_FIRST, 3 * FRAGMENT_SIZE, SWEEP_CHANNEL, 1}, FRAGMENT_SIZE);
        control(NET_DISCONNECT);
    }

    Platform::FakeSocketSystem sockets;
    HostileSweep::CSweptServer server{sockets};

private:
    void control(unsigned short code) { receive({0, 0, 0, code}); }
    void receive(TNetPackageHead const& head, unsigned int payload = 0)
    {
        std::vector<unsigned char> bytes(HEADER_SIZE + payload, 0x17);
        head.write(bytes.data());
        server.receive(HostileSweep::hostile(0), bytes.data(), bytes.size());
    }
};

// What a connection holds when it is new to a node under a cap.
std::ptrdiff_t heldByANewConnection()
{
    std::atomic<unsigned long long> clock{0};
    NetTest::CFakeNetHost host{clock};
    host.limitMemory(std::size_t{1} << 20);
    std::unique_ptr<CNetConnection> connection;
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        connection = std::make_unique<CNetConnection>(HostileSweep::hostile(0), &host, host.memoryCap);
    });
    return usage ? usage->held : 0;
}

TEST(AChurningPort, LeavesEachDroppedConnectionHoldingItselfAloneUntilResolved)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::ptrdiff_t const itself = heldByANewConnection();
    ASSERT_GE(itself, static_cast<std::ptrdiff_t>(sizeof(CNetConnection)));
    CChurningPort port;
    // The server's own, made once: its event ring.
    port.visit();
    port.server.resolve();
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        for (unsigned int i = 0; i < VISITS; ++i)
            port.visit();
    });
    ASSERT_TRUE(usage.has_value());
    EXPECT_EQ(0u, port.server.clients());
    EXPECT_EQ(VISITS, port.server.waitingToBeDeleted());
    EXPECT_EQ(0u, port.server.memoryInUse());
    EXPECT_LE(usage->held, static_cast<std::ptrdiff_t>(VISITS) * (itself + static_cast<std::ptrdiff_t>(WAITING_EVENTS)));
    port.server.resolve();
    EXPECT_EQ(0u, port.server.waitingToBeDeleted());
}


}  // namespace HostileSweepTest

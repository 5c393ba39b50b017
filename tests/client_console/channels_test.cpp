/*
 * Feeds raw payload bytes to the client's channel handlers, without a server, and checks the
 * console lines they print and the state they keep. The Channels fixture resets the global session
 * and clock-sync state before each test, and its deliver looks a handler up by channel id and
 * returns the lines it added. Two tables drive most payloads: one pairs a payload with its exact
 * output, the other holds malformed payloads that must change and print nothing. Single tests
 * follow for stored text, wrapping, planet erasure and the arithmetic of clock samples. The last
 * part calls the connection callbacks against a fake network host and stops the sync thread after
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client/env_channels.h"
#include "client/env_network.h"
#include "console_fixture.h"
#include "include/general/timer.h"
#include "tests/support/fake_net_host.h"
#include "tests/support/test_names.h"

namespace ConsoleTest {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// The closing zero is optional because the text handlers require it: passing false builds a
// payload they must reject.
Bytes text(std::string const& letters, bool terminated)
{
    Bytes out(letters.begin(), letters.end());
    if (terminated)
        out.push_back(0);
    return out;
}

// Low byte first, so 3 becomes 3, 0, 0, 0, whatever the byte order of the machine running the
// test.
Bytes le32(std::uint32_t value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// With six values this gives 6 * 4 + 2 * 4 = 32 bytes, the length the position handler accepts;
// the malformed table tries 31 and 33.
Bytes floats(std::vector<float> const& values, std::uint32_t a, std::uint32_t b)
{
    Bytes out;
    for (float f : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Bytes const four = le32(bits);
        out.insert(out.end(), four.begin(), four.end());
    }
    for (std::uint32_t v : {a, b}) {
        Bytes const four = le32(v);
        out.insert(out.end(), four.begin(), four.end());
    }
    return out;
}

// One index byte and eight clock bytes, low byte first, make the 9 bytes of a valid reply. The
// clock is made unsigned before shifting, so that a negative value is cut into its plain bytes.
Bytes syncReply(unsigned char index, long long server)
{
    Bytes out{index};
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(static_cast<unsigned long long>(server) >> (8 * i)));
    return out;
}

class Channels : public Console {
protected:
    // These are globals that would carry over from one test to the next. A request slot of 0 means
    // that no request is outstanding for that index.
    void SetUp() override
    {
        Console::SetUp();
        Net::Session::state.fill(0);
        Net::Simulation::server_delta = 0;
        Net::Simulation::server_delta_count = 0;
        for (auto& slot : Net::Simulation::requested)
            slot.store(0);
    }

    // What the handler of `channel` prints for `payload`.
    Lines deliver(Net::eChannel channel, Bytes const& payload)
    {
        for (Net::SChannel const& entry : Net::channels)
            if (entry.id == channel) {
                // Counted just before the call, so the result holds only what this handler
                // printed. The handler gets a null connection, and an id missing from the table
                // fails the test instead of passing as "printed nothing".
                unsigned int const from = HUD::console.lines.count();
                entry.handler(nullptr, Net::MODE_RELIABLE_ORDERED, payload.data(), static_cast<unsigned int>(payload.size()));
                return linesOf(HUD::console.lines, from);
            }
        ADD_FAILURE() << "no handler for channel " << channel;
        return {};
    }
};

std::string const OUT_OF_SYNC = "Connection out of sync! Disconnecting...";
// The disconnect that follows, when the client is not connected.
std::string const NOT_CONNECTED = "already disconnected";

struct PayloadCase {
    char const* name;
    Net::eChannel channel;
    Bytes payload;
    Lines printed;
};

class Payloads : public Channels, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(Payloads, PrintWhatTheyMayShow)
{
    // Two planets make indices 0 and 1 valid and 2 the first one out of range, which the erase
    // cases rely on.
    planets = {"7", "3"};
    EXPECT_EQ(deliver(GetParam().channel, GetParam().payload), GetParam().printed);
}

float const NaN = std::numeric_limits<float>::quiet_NaN();

// The colour sign 0xA7 is removed from received text, so the digits after it print as letters, and
// each line gets the channel's own colour: a server line reading "Authenticated." can't pass for
// the client's message. Literals are split after \xA7 because the hex escape would otherwise
// swallow the digits that follow. A planet record must have exactly 376 bytes; 375 and 377 lead to
// the disconnect. A client count is signed, so 0xFFFFFFFF prints as -1, and a notification may be
// longer than its four bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Payloads,
    ::testing::Values(
        PayloadCase{"IdentityRejected", Net::IDENTITY_REJECTED, {1, 2, 3}, {"Identity rejected."}},
        PayloadCase{"IdentityAccepted", Net::IDENTITY_ACCEPTED, {}, {"Authenticated."}},
        PayloadCase{"ServerText", Net::SERVER_MESSAGE, text("hello", true), {"\xA7" "FFE0A0FFhello"}},
        PayloadCase{"ServerTextOnlyZero", Net::SERVER_MESSAGE, {0}, {"\xA7" "FFE0A0FF"}},
        PayloadCase{"ServerTextForgesNoColour", Net::SERVER_MESSAGE, text("a\xA7" "FF0000FFb", true),
                    {"\xA7" "FFE0A0FFaFF0000FFb"}},
        PayloadCase{"ServerTextLinesAllTakeTheServerColour", Net::SERVER_MESSAGE,
                    text("hi\nAuthenticated.\r\t", true),
                    {"\xA7" "FFE0A0FFhi", "\xA7" "FFE0A0FFAuthenticated.\r"}},
        PayloadCase{"ServerTextTabsSeparateWords", Net::SERVER_MESSAGE, text("a\tb", true),
                    {"\xA7" "FFE0A0FFa b"}},
        PayloadCase{"ServerTextKeepsControlBytes", Net::SERVER_MESSAGE, text("a\x01\x1B\x7F" "b", true),
                    {"\xA7" "FFE0A0FFa\x01\x1B\x7F" "b"}},
        PayloadCase{"ServerTextEndsAtItsFirstZero", Net::SERVER_MESSAGE, Bytes{'a', 0, 'b', 0},
                    {"\xA7" "FFE0A0FFa"}},
        PayloadCase{"ClientText", Net::CLIENT_MESSAGE, text("hi there", true), {"\xA7" "E0FFE0FFhi there"}},
        PayloadCase{"ClientTextForgesNoColour", Net::CLIENT_MESSAGE, text("\xA7" "FFE0A0FFx\ny\xA7", true),
                    {"\xA7" "E0FFE0FFFFE0A0FFx", "\xA7" "E0FFE0FFy"}},
        PayloadCase{"ClientCount", Net::CLIENT_COUNT, le32(3), {"Server reports: 3 client(s)"}},
        PayloadCase{"ClientCountSigned", Net::CLIENT_COUNT, le32(0xFFFFFFFF), {"Server reports: -1 client(s)"}},
        PayloadCase{"Position", Net::POSITION, floats({1, 2, 3, 4, 5, 6}, 7, 8), {}},
        PayloadCase{"Positions", Net::POSITIONS, Bytes(5, 1), {}},
        PayloadCase{"PlanetRecord", Net::CREATE_PLANET, Bytes(376, 1), {}},
        PayloadCase{"PlanetRecordShort", Net::CREATE_PLANET, Bytes(375, 1), {OUT_OF_SYNC, NOT_CONNECTED}},
        PayloadCase{"PlanetRecordLong", Net::CREATE_PLANET, Bytes(377, 1), {OUT_OF_SYNC, NOT_CONNECTED}},
        PayloadCase{"PlanetUpdate", Net::UPDATE_PLANET, Bytes(3, 1), {}},
        PayloadCase{"EraseFirst", Net::ERASE_PLANET, le32(0), {"Planet erased (some friggin planet. go away)"}},
        PayloadCase{"EraseLast", Net::ERASE_PLANET, le32(1), {"Planet erased (some friggin planet. go away)"}},
        PayloadCase{"EraseBeyond", Net::ERASE_PLANET, le32(2), {OUT_OF_SYNC, NOT_CONNECTED}},
        PayloadCase{"EraseThreeBytes", Net::ERASE_PLANET, Bytes{0, 0, 0}, {OUT_OF_SYNC, NOT_CONNECTED}},
        PayloadCase{"EraseAll", Net::ERASE_ALL_PLANETS, {9}, {"Planets erased."}},
        PayloadCase{"NotificationOutOfSync", Net::NOTIFICATION, le32(0), {"Server notification: out of sync!"}},
        PayloadCase{"NotificationLonger", Net::NOTIFICATION, Bytes{0, 0, 0, 0, 9}, {"Server notification: out of sync!"}},
        PayloadCase{"NotificationOther", Net::NOTIFICATION, le32(7), {"Unsupported server-notification!"}}),
    TestSupport::caseName);

// What the handlers keep, to show that a malformed payload leaves it alone.
struct SHandlerState {
    std::string module;
    std::array<unsigned char, Net::POSITION_SIZE> position;
    long long delta;
    unsigned int samples;
    // Plain numbers, because the atomic slots themselves can't be copied.
    std::vector<unsigned long long> requested;

    // Compares every field, so one added here is covered by the malformed cases as soon as state()
    // fills it.
    bool operator==(SHandlerState const&) const = default;
};

// Holds no expected lines, unlike PayloadCase, because silence is the expected result throughout
// this table.
struct MalformedCase {
    char const* name;
    Net::eChannel channel;
    Bytes payload;
};

class Malformed : public Channels, public ::testing::WithParamInterface<MalformedCase> {
protected:
    // Every handler has something it could change: a module description, a
    // position, a clock-offset sum and outstanding sync requests.
    void SetUp() override
    {
        Channels::SetUp();
        HUD::parser.set("net.module", "kept", 3);
        Bytes const valid = floats({1, 2, 3, 4, 5, 6}, 7, 8);
        std::copy(valid.begin(), valid.end(), Net::Session::state.begin());
        Net::Simulation::server_delta = 1234;
        Net::Simulation::server_delta_count = 5;
        // With a request outstanding in each slot, a sync reply of the wrong length can be refused
        // only for its length. Left at 0, the slots would hide a handler that skips the length
        // check.
        for (auto& slot : Net::Simulation::requested)
            slot.store(CTimer::now());
    }

    SHandlerState state() const
    {
        SHandlerState now{value("net.module"), Net::Session::state, Net::Simulation::server_delta,
                          Net::Simulation::server_delta_count, {}};
        for (auto const& slot : Net::Simulation::requested)
            now.requested.push_back(slot.load());
        return now;
    }
};

// Dropped silently: a misbehaving server writes nothing into the console.
TEST_P(Malformed, PayloadsAreIgnoredSilently)
{
    SHandlerState const before = state();
    EXPECT_EQ(deliver(GetParam().channel, GetParam().payload), Lines{});
    EXPECT_TRUE(state() == before);
}

// Lengths are tried on both sides of the valid one: 3 and 5 bytes for a count of 4, 31 and 33 for
// a position of 32, 8 and 10 for a sync reply of 9. NaN is put in the first and the last float, so
// that a check stopping short of either end is noticed.
INSTANTIATE_TEST_SUITE_P(
    Table, Malformed,
    ::testing::Values(MalformedCase{"ServerTextWithoutZero", Net::SERVER_MESSAGE, text("hello", false)},
                      MalformedCase{"ServerTextEmpty", Net::SERVER_MESSAGE, {}},
                      MalformedCase{"ClientTextWithoutZero", Net::CLIENT_MESSAGE, text("x", false)},
                      MalformedCase{"ClientTextEmpty", Net::CLIENT_MESSAGE, {}},
                      MalformedCase{"ModuleWithoutZero", Net::MODULE_DESCRIPTION, text("mod", false)},
                      MalformedCase{"ModuleEmpty", Net::MODULE_DESCRIPTION, {}},
                      MalformedCase{"ClientCountEmpty", Net::CLIENT_COUNT, {}},
                      MalformedCase{"ClientCountThreeBytes", Net::CLIENT_COUNT, {1, 0, 0}},
                      MalformedCase{"ClientCountFiveBytes", Net::CLIENT_COUNT, {1, 0, 0, 0, 0}},
                      MalformedCase{"PositionWithNaNFirst", Net::POSITION, floats({NaN, 2, 3, 4, 5, 6}, 0, 0)},
                      MalformedCase{"PositionWithNaNLast", Net::POSITION, floats({1, 2, 3, 4, 5, NaN}, 0, 0)},
                      MalformedCase{"PositionShort", Net::POSITION, Bytes(31, 0)},
                      MalformedCase{"PositionLong", Net::POSITION, Bytes(33, 0)},
                      MalformedCase{"SyncEightBytes", Net::SYNC, Bytes(8, 0)},
                      MalformedCase{"SyncTenBytes", Net::SYNC, Bytes(10, 0)},
                      MalformedCase{"NotificationEmpty", Net::NOTIFICATION, {}},
                      MalformedCase{"NotificationShort", Net::NOTIFICATION, Bytes{0, 0, 0}}),
    TestSupport::caseName);

TEST_F(Channels, EveryChannelHasItsHandler)
{
    unsigned short const expected[] = {1, 2, 3, 4, 5, 6, 64, 65, 66, 67, 68, 69, 71, 72};
    // Asserted, not just expected, because the loop below indexes both arrays. The comparison goes
    // position by position, so a new channel must be added to this list at the same place as in
    // the table.
    ASSERT_EQ(std::size(Net::channels), std::size(expected));
    for (unsigned int i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(Net::channels[i].id, expected[i]);
        EXPECT_NE(Net::channels[i].handler, nullptr);
    }
}

TEST_F(Channels, ModuleDescriptionIsStoredShownSafely)
{
    // The colour sign disappears and the line feed becomes a space. The second payload has no
    // closing zero and must leave the first description in place.
    deliver(Net::MODULE_DESCRIPTION, text("Module\xA7" "FF0000FF\none", true));
    EXPECT_EQ(value("net.module"), "ModuleFF0000FF one");
    EXPECT_EQ(HUD::parser.findVar("net.module")->flags, 3);
    deliver(Net::MODULE_DESCRIPTION, text("other", false));
    EXPECT_EQ(value("net.module"), "ModuleFF0000FF one");
}

TEST_F(Channels, WrappedServerLinesKeepTheServerColour)
{
    // Makes the region so narrow that the text wraps to three lines or more, which the assertion
    // checks before the loop. Wrapping must not leave a piece such as "Authenticated." at the
    // start of a line without the server's colour.
    HUD::console.setFinalRegion(0, 0, 12 * 0.5f * HUD::console.fontSizeX, 1);
    HUD::console.setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
    Lines const printed = deliver(Net::SERVER_MESSAGE, text("aa bb cc dd Authenticated.", true));
    ASSERT_GT(printed.size(), 2u);
    for (std::string const& line : printed)
        EXPECT_EQ(line.rfind("\xA7" "FFE0A0FF", 0), 0u) << line;
}

TEST_F(Channels, MegabyteTextsAreShownAndLaterLinesFollow)
{
    HUD::console.setFinalRegion(0, 0, 40 * 0.5f * HUD::console.fontSizeX, 1);
    HUD::console.setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
    std::string const word(1000000, 'w');
    Lines const printed = deliver(Net::SERVER_MESSAGE, text(word, true));
    ASSERT_FALSE(printed.empty());
    // A word without a break is cut at the line width, and the colour mark counts towards it: one
    // sign, eight digits and 31 letters make 40, the factor used for the region above.
    EXPECT_EQ(printed.front(), "\xA7" "FFE0A0FF" + std::string(31, 'w'));

    std::string words;
    // Three bytes are added at a time, so the loop ends at 1000002. In a module description a
    // control byte turns into a space one for one, which keeps the length; server text, by
    // contrast, keeps such bytes.
    while (words.size() < 1000000)
        words += "ab\x01";
    deliver(Net::MODULE_DESCRIPTION, text(words, true));
    EXPECT_EQ(value("net.module").size(), words.size());
    EXPECT_EQ(value("net.module").substr(0, 6), "ab ab ");

    // Shows that the console still takes and prints an ordinary line after the huge texts.
    EXPECT_EQ(deliver(Net::SERVER_MESSAGE, text("short", true)), Lines{"\xA7" "FFE0A0FFshort"});
}

TEST_F(Channels, ValidPositionIsKeptOthersAreNot)
{
    Bytes const valid = floats({1, 2, 3, 4, 5, 6}, 7, 8);
    deliver(Net::POSITION, valid);
    EXPECT_TRUE(std::equal(valid.begin(), valid.end(), Net::Session::state.begin()));
    // The rejected payloads differ from the kept one in their last two values as well, so a
    // handler that copied before checking would be caught.
    deliver(Net::POSITION, floats({NaN, 2, 3, 4, 5, 6}, 0, 0));
    deliver(Net::POSITION, floats({1, 2, 3, 4, 5, NaN}, 0, 0));
    EXPECT_TRUE(std::equal(valid.begin(), valid.end(), Net::Session::state.begin()));
}

TEST_F(Channels, ErasingTakesThePlanetAndItsVariable)
{
    planets = {"7", "3", "9"};
    HUD::parser.set("planets.3", "x", 3);
    // The payload is a position in the list, not a name: index 1 is planet "3", and its variable
    // planets.3 goes with it. Index 5 then lies beyond the two that remain and removes nothing.
    deliver(Net::ERASE_PLANET, le32(1));
    EXPECT_EQ(planets, (std::vector<std::string>{"7", "9"}));
    EXPECT_EQ(HUD::parser.findVar("planets.3"), nullptr);
    deliver(Net::ERASE_PLANET, le32(5));
    EXPECT_EQ(planets.size(), 2u);
    deliver(Net::ERASE_ALL_PLANETS, {});
    EXPECT_TRUE(planets.empty());
}

TEST_F(Channels, TheLocalPlanetCanBeBuiltAgainOnceErased)
{
    typed({"planets.createlocal"});
    // The erase comes through the network handler while the planet was built by a command, so the
    // handler has to undo whatever would keep the command from succeeding again.
    deliver(Net::ERASE_PLANET, le32(0));
    EXPECT_EQ(typed({"planets.createlocal"}), Lines{"planet created"});
}

// The sample arithmetic, with the local clock given.
TEST_F(Channels, ASampleIsTheServerClockAtHalfTheRoundTrip)
{
    using namespace Net::Simulation;
    requested[5].store(10000);
    EXPECT_TRUE(addSample(5, 50000, 10301));
    // 50000 + 301 / 2 - 10301, the halving towards zero.
    EXPECT_EQ(server_delta, 39849);
    EXPECT_EQ(server_delta_count, 1u);
    requested[6].store(20000);
    EXPECT_TRUE(addSample(6, 0, 20100));
    // The second round trip is 100, so the sample is 0 + 50 - 20100 = -20050 and the total becomes
    // 19799. server_delta is a running sum, not an average, and server_delta_count says how many
    // samples are in it.
    EXPECT_EQ(server_delta, 39849 + (0 + 50 - 20100));
    EXPECT_EQ(server_delta_count, 2u);
}

TEST_F(Channels, EachRequestCountsOnceAndOnlyWhenSent)
{
    using namespace Net::Simulation;
    // Slot 9 is still 0, so there is nothing to answer. Once a send time is stored the reply
    // counts, and taking it uses the request up: the same reply one tick later is refused.
    EXPECT_FALSE(addSample(9, 123, 1000));
    requested[9].store(500);
    EXPECT_TRUE(addSample(9, 123, 1000));
    EXPECT_FALSE(addSample(9, 123, 1001));
    EXPECT_EQ(server_delta_count, 1u);
    // Through the channel: a reply to a request never sent changes nothing.
    deliver(Net::SYNC, syncReply(200, 1 << 30));
    EXPECT_EQ(server_delta_count, 1u);
    requested[200].store(CTimer::now());
    deliver(Net::SYNC, syncReply(200, 1 << 30));
    EXPECT_EQ(server_delta_count, 2u);
}

TEST_F(Channels, The2049thSampleRescalesTheSum)
{
    using namespace Net::Simulation;
    server_delta_count = MAX_SAMPLES;
    server_delta = 2048LL * 1000;
    requested[1].store(100);
    // A sample of exactly 1000 + 3073 = 4073: server 4173 at a round trip of 0.
    EXPECT_TRUE(addSample(1, 4173, 100));
    // The count stays at its limit while the sum shrinks to make room: 2048000 + 4073 = 2052073,
    // times 2048 / 2049, gives 2051071 after truncation. The average thus moves from 1000 to about
    // 1001.5.
    EXPECT_EQ(server_delta_count, MAX_SAMPLES);
    EXPECT_EQ(server_delta, (2048LL * 1000 + 4073) * 2048 / 2049);
}

TEST_F(Channels, HostileClocksCannotOverflowTheSum)
{
    using namespace Net::Simulation;
    // The first sample still fits: LLONG_MAX - 100, or LLONG_MIN + 900, where the added 1000 keeps
    // the subtraction of the local clock in range. A second of the same size would leave the range
    // of the sum, so it is refused and the count stays at 1.
    for (long long const server : {LLONG_MAX, LLONG_MIN + 1000}) {
        server_delta = 0;
        server_delta_count = 0;
        requested[1].store(100);
        EXPECT_TRUE(addSample(1, server, 100));
        requested[2].store(100);
        EXPECT_FALSE(addSample(2, server, 100));
        EXPECT_EQ(server_delta_count, 1u);
    }
    // The sample is 150 - 100 = 50, so the sum reaches LLONG_MAX - 50 and just fits. Multiplying
    // that by 2048 doesn't fit in 64 bits, so the expected value is computed in 128 bits and the
    // rescaling has to reach the same result.
    server_delta = LLONG_MAX - 100;
    server_delta_count = MAX_SAMPLES;
    requested[3].store(100);
    EXPECT_TRUE(addSample(3, 150, 100));
    EXPECT_EQ(server_delta, static_cast<long long>((static_cast<__int128>(LLONG_MAX) - 50) * 2048 / 2049));
}

}  // namespace
}  // namespace ConsoleTest

namespace ConsoleTest {
namespace {

class ConnectionCallbacks : public Console {
protected:
    void TearDown() override
    {
        // established starts the sync thread, which must be stopped before the console is torn
        // down and the fake host is destroyed.
        Net::stopSync();
        Console::TearDown();
    }

    Lines printedBy(std::function<void()> const& callback)
    {
        unsigned int const from = HUD::console.lines.count();
        callback();
        return linesOf(HUD::console.lines, from);
    }

    // The order of these members matters: the host is built on the clock and the connection on the
    // host, and they are destroyed in reverse.
    std::atomic<unsigned long long> clock{0};
    NetTest::CFakeNetHost host{clock};
    Net::CNetConnection server{Net::CNetName(0x7F000001, 6715), &host};
};

TEST_F(ConnectionCallbacks, EstablishedAsksForTheModuleAndStartsTheSync)
{
    EXPECT_EQ(printedBy([&] { Net::Connection::established(&server); }), Lines{"Connected to 127.0.0.1:6715"});
    EXPECT_EQ(value("net.connected"), "true");
    EXPECT_EQ(value("net.remote_ip"), "127.0.0.1");
    std::vector<NetTest::TDatagram> const sent = host.take();
    ASSERT_FALSE(sent.empty());
    // Only the first datagram is examined, so the module request has to leave before anything the
    // sync sends. It carries no body, which is why its size equals the header's.
    EXPECT_EQ(sent[0].head().kind, 0x0F) << "reliable, ordered, first fragment";
    EXPECT_EQ(sent[0].head().index, Net::MODULE_DESCRIPTION);
    EXPECT_EQ(sent[0].bytes.size(), Net::HEADER_SIZE);
    EXPECT_TRUE(Net::sync_thread.isActive());
}

TEST_F(ConnectionCallbacks, AFailedHandshakeNamesItsReason)
{
    // Set to true beforehand, so that the "false" read at the end can only come from the callback.
    HUD::parser.set("net.connected", "true", 3);
    EXPECT_EQ(printedBy([&] { Net::Connection::failed(&server, Net::NET_TIMEOUT); }),
              Lines{"Connection to 127.0.0.1:6715 failed (NET_TIMEOUT)."});
    EXPECT_EQ(value("net.connected"), "false");
}

struct ReasonCase {
    char const* name;
    unsigned int reason;
};

class DisconnectReasons : public ConnectionCallbacks, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(DisconnectReasons, AreNamed)
{
    // Connects first, so that there is a connected state to clear and a running sync thread to
    // stop. It stays outside printedBy to keep its "Connected" line out of the comparison.
    Net::Connection::established(&server);
    EXPECT_EQ(printedBy([&] { Net::Connection::disconnected(&server, GetParam().reason); }),
              Lines{"Disconnected from server (" + std::string(GetParam().name) + ")."});
    EXPECT_EQ(value("net.connected"), "false");
    EXPECT_FALSE(Net::sync_thread.isActive());
}

// The codes are written as plain numbers, so changing one in the client makes its case fail. 99
// stands for a code without a name and must give the fallback text.
INSTANTIATE_TEST_SUITE_P(Table, DisconnectReasons,
                         ::testing::Values(ReasonCase{"NET_SV_FORCE_DISCONNECT", 3},
                                           ReasonCase{"NET_SV_SERVER_SHUTDOWN", 5},
                                           ReasonCase{"NET_SV_DENY_CONNECT", 6}, ReasonCase{"NET_DISCONNECT", 9},
                                           ReasonCase{"NET_TIMEOUT", 12}, ReasonCase{"NET_CONNECTION_DIED", 13},
                                           ReasonCase{"NET_RECOVERY_FAILED", 14},
                                           ReasonCase{"undefined message", 99}),
                         TestSupport::caseName);

}  // namespace
}  // namespace ConsoleTest

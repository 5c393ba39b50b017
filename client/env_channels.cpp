/*
 * Decodes the payloads the server sends and applies them to the console, the parser's variables,
 * the planets, the stored position and the clock offset. The table at the end binds channel ids to
 * handlers, which check a payload's size or final zero byte before they read it. Remote text
 * passes through one filter before it is printed or stored as a variable. Clock samples need the
 * send time in the slot of the request's index before the reply arrives; a reply that finds its
 * slot empty changes nothing.
 */
#include "include/general/link_anchor.h"
#include "client/env_channels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "client/env_console.h"
#include "client/env_net_commands.h"
#include "client/env_planet_access.h"
#include "include/general/timer.h"

namespace Net {

namespace {

// The literal is split after the escape because \x takes every hex digit that follows: joined, the
// F of the colour would become part of the character code.
constexpr char const SERVER_COLOUR[] = "\xA7" "FFE0A0FF";
constexpr char const CLIENT_COLOUR[] = "\xA7" "E0FFE0FF";
constexpr char const COLOUR_ESCAPE = '\xA7';

unsigned char const* bytes(void const* data)
{
    return static_cast<unsigned char const*>(data);
}

// Assembled byte by byte, lowest first, so neither the payload's alignment nor the host's byte
// order matters: 04 01 00 00 gives 260.
std::uint32_t readUnsigned32(unsigned char const* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Starts at the highest byte and shifts it up as the lower ones follow; eight bytes of FF give -1.
long long readSigned64(unsigned char const* at)
{
    unsigned long long value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | at[i];
    return static_cast<long long>(value);
}

float readFloat(unsigned char const* at)
{
    std::uint32_t const bits = readUnsigned32(at);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A text payload ends in its zero byte. Malformed payloads are dropped
// without a word: a misbehaving server must not write into the console.
bool isText(void const* data, unsigned int size)
{
    // The size is tested first, since size - 1 would wrap round for an empty payload.
    return size > 0 && bytes(data)[size - 1] == 0;
}

// Every line the console makes of a remote text carries its colour, also
// the lines that word wrap continues it on.
void printRemote(char const* colour, void const* data, unsigned int size)
{
    Lists::CStringList& lines = HUD::console.lines;
    // The index the first new line will get. That line takes its colour from the prefix passed to
    // print, so the loop starts one later: with 10 lines before and 13 after, it colours 11 and
    // 12.
    unsigned int const first = lines.count();
    HUD::print(colour + remoteText(bytes(data), size));
    for (unsigned int i = first + 1; i < lines.count(); ++i)
        lines[i] = colour + lines[i];
}

// The bytes before the first zero byte, less the colour escape byte.
CString shownText(unsigned char const* text, unsigned int size, bool blankControls)
{
    // Gathered in a growing buffer: a text is copied once, whatever its length.
    std::string shown;
    for (unsigned int i = 0; i < size && text[i] != 0; ++i) {
        // Converted to char before the comparison: where char is signed, the escape constant is
        // negative and would never equal the unsigned byte 0xA7.
        char const c = static_cast<char>(text[i]);
        if (c == COLOUR_ESCAPE)
            continue;
        // The range test uses the unsigned byte, so bytes from 0x80 up are kept. With
        // blankControls a tab between two letters becomes one blank; without it the tab stays.
        shown += blankControls && (text[i] < 0x20 || text[i] == 0x7F) ? ' ' : c;
    }
    return CString(shown.c_str());
}

void outOfSync()
{
    HUD::print("Connection out of sync! Disconnecting...");
    HUD::Commands::disconnect();
}

}  // namespace

CString remoteText(unsigned char const* text, unsigned int size)
{
    return shownText(text, size, false);
}

CString remoteValue(unsigned char const* text, unsigned int size)
{
    return shownText(text, size, true);
}

namespace Connection {

void identityRejected(CNetConnection*, unsigned char, void const*, unsigned int)
{
    HUD::print("Identity rejected.");
}

void identityAccepted(CNetConnection*, unsigned char, void const*, unsigned int)
{
    HUD::print("Authenticated.");
}

void printServerMessage(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (isText(data, size))
        printRemote(SERVER_COLOUR, data, size);
}

void printClientMessage(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (isText(data, size))
        printRemote(CLIENT_COLOUR, data, size);
}

void readModuleDescription(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (isText(data, size))
        HUD::parser.set("net.module", remoteValue(bytes(data), size),
                        CExtendedParser::PROTECTED | CExtendedParser::WRITE_PROTECTED);
}

void readClientCount(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (size == 4)
        HUD::print("Server reports: " + CString(static_cast<std::int32_t>(readUnsigned32(bytes(data)))) +
                   " client(s)");
}

}  // namespace Connection

namespace Simulation {

std::atomic<unsigned char> sync_counter{0};
// Static storage starts at zero, so no request counts as outstanding at first. With 256 slots, any
// index byte from the network is within bounds.
std::atomic<unsigned long long> requested[256];
long long server_delta = 0;
// The mean offset is server_delta divided by this count, which is zero until a first sample is
// accepted.
unsigned int server_delta_count = 0;

// Assumes the server read its clock halfway through the round trip. Sent at 1000, answered at 1400
// with server clock 5200: half the trip is 200, so the sample is 5200 + 200 - 1400 = 4000.
bool addSample(unsigned char index, long long server, unsigned long long now)
{
    // Reads and clears the slot in one step, so a duplicate reply finds 0. The slot stays cleared
    // even if the sample is then refused.
    unsigned long long const sent = requested[index].exchange(0);
    if (sent == 0 || sent > now)
        return false;
    // In 128 bits: a hostile server clock must not overflow the sum.
    __int128 const roundTrip = static_cast<__int128>(now - sent);
    __int128 const sample = static_cast<__int128>(server) + roundTrip / 2 - static_cast<__int128>(now);
    __int128 const sum = static_cast<__int128>(server_delta) + sample;
    if (sum > std::numeric_limits<long long>::max() || sum < std::numeric_limits<long long>::min())
        return false;
    server_delta = static_cast<long long>(sum);
    ++server_delta_count;
    // The sum stays about MAX_SAMPLES times the recent mean offset.
    if (server_delta_count > MAX_SAMPLES) {
        // Scales the sum back to 2048 samples without moving the mean: 2049 samples of 4000 sum to
        // 8196000, which becomes 8192000, still 4000 each. The product is formed in 128 bits, as
        // it may exceed 64.
        server_delta = static_cast<long long>(sum * MAX_SAMPLES / server_delta_count);
        server_delta_count = MAX_SAMPLES;
    }
    return true;
}

void setPosition(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    if (size != POSITION_SIZE)
        return;
    // The six floats fill bytes 0 to 23. All are checked before the copy, so a record with a NaN
    // leaves the previous state whole.
    for (unsigned int i = 0; i < 6; ++i)
        if (std::isnan(readFloat(bytes(data) + 4 * i)))
            return;
    std::memcpy(Session::state.data(), data, POSITION_SIZE);
}

void readPositions(CNetConnection*, unsigned char, void const*, unsigned int) {}

void createPlanet(CNetConnection*, unsigned char, void const*, unsigned int size)
{
    if (size != PLANET_RECORD_SIZE)
        outOfSync();
}

void updatePlanet(CNetConnection*, unsigned char, void const*, unsigned int) {}

void erasePlanet(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    Env::SPlanetAccess const& planets = Env::planet_access;
    // Without a count hook the count is 0, so every index is refused below.
    unsigned int const count = planets.count ? planets.count() : 0;
    // The size test comes first and short-circuits, so a shorter payload is never read as an
    // index.
    if (size != 4 || readUnsigned32(bytes(data)) >= count) {
        outOfSync();
        return;
    }
    CString name;
    CString description;
    planets.erase(readUnsigned32(bytes(data)), name, description);
    HUD::print("Planet erased (" + description + ")");
    // The variable is named after the planet, so this has to follow the erase call that supplies
    // the name.
    HUD::parser.unsetIgnoreProtection("planets." + name);
}

void eraseAllPlanets(CNetConnection*, unsigned char, void const*, unsigned int)
{
    if (Env::planet_access.eraseAll)
        Env::planet_access.eraseAll();
    HUD::print("Planets erased.");
}

void sync(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    // Byte 0 is the request's index, bytes 1 to 8 the server's clock.
    if (size == SYNC_REPLY_SIZE)
        addSample(bytes(data)[0], readSigned64(bytes(data) + 1), CTimer::now());
}

void message(CNetConnection*, unsigned char, void const* data, unsigned int size)
{
    // A minimum, not an exact size: only the first four bytes are read and longer payloads are
    // accepted.
    if (size < 4)
        return;
    HUD::print(readUnsigned32(bytes(data)) == 0 ? "Server notification: out of sync!"
                                                : "Unsupported server-notification!");
}

}  // namespace Simulation

namespace Session {
// All zeros until setPosition accepts a first record.
std::array<unsigned char, POSITION_SIZE> state{};
}  // namespace Session

// CHANNEL_COUNT must match the rows: a surplus row does not compile, but a missing one leaves an
// entry with id 0 and an empty handler.
SChannel const channels[CHANNEL_COUNT] = {
    {IDENTITY_REJECTED, Connection::identityRejected},
    {IDENTITY_ACCEPTED, Connection::identityAccepted},
    {SERVER_MESSAGE, Connection::printServerMessage},
    {CLIENT_MESSAGE, Connection::printClientMessage},
    {MODULE_DESCRIPTION, Connection::readModuleDescription},
    {CLIENT_COUNT, Connection::readClientCount},
    {POSITION, Simulation::setPosition},
    {POSITIONS, Simulation::readPositions},
    {CREATE_PLANET, Simulation::createPlanet},
    {UPDATE_PLANET, Simulation::updatePlanet},
    {ERASE_PLANET, Simulation::erasePlanet},
    {ERASE_ALL_PLANETS, Simulation::eraseAllPlanets},
    {SYNC, Simulation::sync},
    {NOTIFICATION, Simulation::message},
};

}  // namespace Net

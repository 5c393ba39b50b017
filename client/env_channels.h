// The server's messages to the client: one handler per channel, run on the
// main thread when the frame delivers the network's events. Every payload is
// checked before it is read: a text must end in its zero byte, counts and
// records must have their exact sizes; anything else is dropped silently
// (on the planet channels it ends the connection as out of sync). Texts from
// the server are printed with every console line in their channel's colour
// and their colour escape bytes taken out, so they cannot pass for the
// client's own lines.
#pragma once

#include <array>
#include <atomic>

#include "include/io/net_items.h"
#include "include/io/net_package.h"
#include "include/string/str_class.h"

namespace Net {

class CNetConnection;

// The channels of the server's messages (and of the client's requests).
enum eChannel : unsigned short {
    AUTHENTICATION = 0,
    IDENTITY_REJECTED = 1,
    IDENTITY_ACCEPTED = 2,
    SERVER_MESSAGE = 3,
    CLIENT_MESSAGE = 4,
    MODULE_DESCRIPTION = 5,
    CLIENT_COUNT = 6,
    POSITION = 64,
    POSITIONS = 65,
    CREATE_PLANET = 66,
    UPDATE_PLANET = 67,
    ERASE_PLANET = 68,
    ERASE_ALL_PLANETS = 69,
    SYNC = 71,
    NOTIFICATION = 72,
};

inline constexpr unsigned int POSITION_SIZE = 32;
inline constexpr unsigned int PLANET_RECORD_SIZE = 376;
inline constexpr unsigned int SYNC_REPLY_SIZE = 9;

struct SChannel {
    eChannel id;
    TNetHandler handler;
};

namespace Connection {
void identityRejected(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void identityAccepted(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void printServerMessage(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void printClientMessage(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void readModuleDescription(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void readClientCount(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
}  // namespace Connection

namespace Simulation {

// The next sync request's index; wraps after 255.
extern std::atomic<unsigned char> sync_counter;
// The local clock (CTimer::now) at which the request of each index was
// sent; 0 once it is answered, so each request counts once and an answer
// to a request never sent counts not at all.
extern std::atomic<unsigned long long> requested[256];
// The sum of the clock-offset samples (server clock minus local clock), and
// their number, at most MAX_SAMPLES.
extern long long server_delta;
extern unsigned int server_delta_count;
inline constexpr unsigned int MAX_SAMPLES = 2048;

// Adds the sample of the answer to request `index`, whose server clock is
// `server`, answered at local time `now`. False (nothing added) when that
// request is not outstanding or the sample would not fit the sum.
bool addSample(unsigned char index, long long server, unsigned long long now);

void setPosition(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void readPositions(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void createPlanet(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void updatePlanet(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void erasePlanet(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void eraseAllPlanets(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void sync(CNetConnection*, unsigned char mode, void const* data, unsigned int size);
void message(CNetConnection*, unsigned char mode, void const* data, unsigned int size);

}  // namespace Simulation

namespace Session {
// The last valid position record of channel 64.
extern std::array<unsigned char, POSITION_SIZE> state;
}  // namespace Session

// Every channel the client opens, with its handler, in channel order.
inline constexpr unsigned int CHANNEL_COUNT = 14;
extern SChannel const channels[CHANNEL_COUNT];

// What a text from the server may show in the console: the bytes before its
// first zero byte without the colour escape byte, so that it cannot take a
// colour of its own.
CString remoteText(unsigned char const* text, unsigned int size);
// The same for a variable's value, which the console shows without the
// channel's colour: every control character a blank besides.
CString remoteValue(unsigned char const* text, unsigned int size);

}  // namespace Net

// Arbitrary server messages for the client: byte 0 picks the channel (one
// of the channels the client opens), byte 1 is the delivery mode, the rest
// is the payload, handed over as an exact copy. Oracles: no crash and no
// read past the payload; every console line a remote text makes starts
// with its channel's colour and holds no other escape; the client's own
// lines and the module description hold neither an escape nor a control
// character; a planet index the list does not have erases nothing; the
// console works afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/env_channels.h"
#include "client/env_console.h"
#include "client/env_planet_access.h"
#include "include/general/exception.h"

namespace {

constexpr unsigned int PLANETS = 3;
unsigned int planet_count = PLANETS;

void check(bool condition)
{
    if (!condition)
        abort();
}

unsigned int escapes(CString const& line)
{
    unsigned int count = 0;
    for (unsigned int i = 0; i < line.Length(); ++i)
        count += static_cast<unsigned char>(line.c_str()[i]) == 0xA7;
    return count;
}

void checkPlain(CString const& line)
{
    for (unsigned int i = 0; i < line.Length(); ++i) {
        unsigned char const c = static_cast<unsigned char>(line.c_str()[i]);
        check(c >= 0x20 && c != 0x7F && c != 0xA7);
    }
}

// The one escape is the client's: the channel's colour at the line's start.
void checkRemote(CString const& line, char const* colour)
{
    check(std::strncmp(line.c_str(), colour, std::strlen(colour)) == 0 && escapes(line) == 1);
}

char const* colourOf(Net::eChannel channel)
{
    if (channel == Net::SERVER_MESSAGE)
        return "\xA7" "FFE0A0FF";
    if (channel == Net::CLIENT_MESSAGE)
        return "\xA7" "E0FFE0FF";
    return nullptr;
}

void setUp()
{
    Env::planet_access.count = [] { return planet_count; };
    Env::planet_access.createLocal = [](CString&) { return false; };
    Env::planet_access.erase = [](unsigned int index, CString& name, CString& description) {
        check(index < planet_count);
        --planet_count;
        name = "fuzzed";
        description = "some friggin planet. go away";
    };
    Env::planet_access.eraseAll = [] { planet_count = 0; };
    HUD::createCommandSet();
    HUD::console.lines.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const ready = (setUp(), true);
    (void)ready;
    if (size < 2)
        return 0;
    Net::SChannel const& channel = Net::channels[data[0] % Net::CHANNEL_COUNT];
    unsigned char const mode = data[1];
    std::vector<unsigned char> const payload(data + 2, data + size);
    planet_count = PLANETS;
    try {
        channel.handler(nullptr, mode, payload.empty() ? nullptr : payload.data(),
                        static_cast<unsigned int>(payload.size()));
        char const* const colour = colourOf(channel.id);
        for (unsigned int i = 0; i < HUD::console.lines.count(); ++i) {
            if (colour)
                checkRemote(HUD::console.lines[i], colour);
            else
                checkPlain(HUD::console.lines[i]);
        }
        checkPlain(HUD::parser.findVar("net.module")->value);
        unsigned int const before = HUD::console.lines.count();
        check(HUD::parser.parse("net.remote_port") && HUD::console.lines.count() == before + 1);
    } catch (CException* e) {
        delete e;
        abort();
    }
    // Nothing an input printed outlives it, so no input looks like a leak.
    HUD::console.lines.clear();
    return 0;
}

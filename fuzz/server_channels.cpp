// Arbitrary server messages for the client: byte 0 picks the channel (one
// of the channels the client opens), byte 1 is the delivery mode, the rest
// is the payload, handed over as an exact copy. Oracles: no crash and no
// read past the payload; every console line a remote text makes starts
// with its one colour escape and holds no other escape and no control
// character; the module description holds neither; a planet index the list
// does not have erases nothing; the console works afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// Escapes only where the client put them: at the start of a line.
void checkShown(CString const& line, bool coloured)
{
    for (unsigned int i = 0; i < line.Length(); ++i) {
        unsigned char const c = static_cast<unsigned char>(line.c_str()[i]);
        if (c == 0xA7)
            check(coloured && i == 0);
        else
            check(c >= 0x20 && c != 0x7F);
    }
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
        bool const remote = channel.id == Net::SERVER_MESSAGE || channel.id == Net::CLIENT_MESSAGE;
        for (unsigned int i = 0; i < HUD::console.lines.count(); ++i)
            checkShown(HUD::console.lines[i], remote);
        checkShown(HUD::parser.findVar("net.module")->value, false);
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

// One hostile peer's datagrams and ticks from up to three hosts, as the
// input scripts them (see tests/support/hostile_sweep.h), against a server
// whose places the peer can all take, with an honest client on a host of its
// own beside it: the client's messages of every mode and of up to 1 MiB
// arrive within the resend time, all acknowledged so that it keeps its
// connection, a late request of its run before leaves its connection (and,
// started anew after a run that the input's ticks kept, it is served by a
// connection of its own), one of the largest size arrives beside what the
// peer's hosts hold (the place past the cap too) while they go on speaking
// (and, as the input's size picks, the holder of that place sends a new
// fragment every 9.8 s, or the peer's other connections ask for it on every
// tick and ended ones again from new ports), and one over a slow uplink arrives without the client losing its
// connection;
// the server holds no more than its bound, within what each connection may
// cost, and each of the peer's hosts no more than its share, and what the
// server sends the peer follows what the peer takes of what it wrote to it,
// whatever the peer sent and acknowledged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/hostile_sweep.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    HostileSweep::CSweep sweep(static_cast<HostileSweep::eHolders>(size % HostileSweep::HOLDER_BEHAVIOURS));
    HostileSweep::TSweepResult const result = sweep.run(data, size);
    for (std::string const& fault : result.faults)
        std::fprintf(stderr, "%s\n", fault.c_str());
    if (!result.faults.empty())
        std::abort();
    return 0;
}

// gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]
//                [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]
// relays 127.0.0.1:P to 127.0.0.1:S (another port) for N seconds (default
// 60, 1 to 3600), both directions spoilt with the chances X (0 to 1) and
// delayed by N ms (0 to 10000); --log prints every datagram with its decoded
// header as it goes. A wrong argument is named with what it takes, and the
// exit code is 2.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/gd_fault_proxy.h"
#include "tools/tool_arguments.h"

namespace {

char const* const USAGE = "usage: gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]\n"
                          "                      [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]";
constexpr ToolArguments::SRange SEED{"a seed", 0, 0xFFFFFFFFul};
constexpr ToolArguments::SRange DELAY{"milliseconds", 0, 10000};

}  // namespace

int main(int argc, char** argv)
{
    unsigned long listen = 0, server = 0, seconds = 60, seed = 1, delay = 0;
    bool printing = false;
    FaultProxy::SFaults faults;
    ToolArguments::CArguments arguments("gd_fault_proxy", argc, argv);
    while (arguments.next()) {
        if (arguments.is("--log"))
            printing = true;
        else if (arguments.is("--listen"))
            arguments.number(ToolArguments::PORT, listen);
        else if (arguments.is("--server"))
            arguments.number(ToolArguments::PORT, server);
        else if (arguments.is("--seconds"))
            arguments.number(ToolArguments::SECONDS, seconds);
        else if (arguments.is("--seed"))
            arguments.number(SEED, seed);
        else if (arguments.is("--delay-ms"))
            arguments.number(DELAY, delay);
        else if (arguments.is("--drop"))
            arguments.chance(faults.drop);
        else if (arguments.is("--duplicate"))
            arguments.chance(faults.duplicate);
        else if (arguments.is("--reorder"))
            arguments.chance(faults.reorder);
        else if (arguments.is("--truncate"))
            arguments.chance(faults.truncate);
        else
            arguments.unknown();
    }
    if (listen == 0)
        arguments.missing("--listen", ToolArguments::PORT);
    if (server == 0)
        arguments.missing("--server", ToolArguments::PORT);
    // Its own datagrams would come back to it without end.
    if (listen != 0 && listen == server)
        arguments.refuse("--listen and --server are both " + std::to_string(listen) +
                         ": the proxy would relay to itself");
    if (arguments.failed())
        return arguments.refused(USAGE);
    faults.delayMicroseconds = static_cast<unsigned int>(delay * 1000);

    FaultProxy::CFaultProxy proxy;
    proxy.seed(static_cast<std::uint32_t>(seed));
    proxy.setFaults(FaultProxy::Direction::ToServer, faults);
    proxy.setFaults(FaultProxy::Direction::ToClient, faults);
    if (!proxy.start(static_cast<std::uint16_t>(listen), static_cast<std::uint16_t>(server))) {
        std::fprintf(stderr, "gd_fault_proxy: cannot bind 127.0.0.1:%lu\n", listen);
        return 1;
    }
    std::printf("relaying 127.0.0.1:%lu to 127.0.0.1:%lu for %lu s\n", listen, server, seconds);
    std::fflush(stdout);
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Taken and cleared in one go, so a long run keeps no more than 100 ms of log.
        auto const entries = proxy.log();
        proxy.clearLog();
        if (printing)
            for (auto const& entry : entries)
                std::printf("%10.3f %s\n", entry.microseconds / 1e6, FaultProxy::describe(entry).c_str());
        std::fflush(stdout);
    }
    return 0;
}

// gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]
//                [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]
// relays 127.0.0.1:P to 127.0.0.1:S (another port) for N seconds (default
// 60, 1 to 3600) or until SIGINT or SIGTERM, both directions spoilt with the
// chances X (0 to 1) and delayed by N ms (0 to 10000); --log prints every
// datagram with its decoded header as it goes. Either end prints how many
// datagrams it relayed, dropped, duplicated, reordered and cut each way, and
// the exit code is 0. --help prints what each option takes. A wrong argument
// is named with what it takes, and the exit code is 2; a port that cannot be
// bound is named with the system's cause, and the exit code is 1.
#include <cstdio>
#include <string>

#include "tools/gd_fault_proxy.h"
#include "tools/tool_arguments.h"
#include "tools/tool_run.h"
#include "tools/tool_sockets.h"

namespace {

char const* const USAGE = "usage: gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]\n"
                          "                      [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]";
constexpr ToolArguments::SRange SEED{"a seed", 0, 0xFFFFFFFFul};
constexpr ToolArguments::SRange DELAY{"milliseconds", 0, 10000};
constexpr unsigned long DEFAULT_SEED = 1;
constexpr unsigned long DEFAULT_SECONDS = 60;
char const* const CHANCE = "a chance from 0 to 1";

std::string help()
{
    using ToolArguments::takes;
    return std::string(USAGE) +
           "\n"
           "Relays datagrams between a client and a server on 127.0.0.1, spoiling both\n"
           "directions, until its seconds end or SIGINT or SIGTERM; then it prints how many\n"
           "datagrams it relayed, dropped, duplicated, reordered and cut each way, and ends.\n"
           "  --listen P       the port the client sends to: " + takes(ToolArguments::PORT) + "\n"
           "  --server S       the server's port, another one: " + takes(ToolArguments::PORT) + "\n"
           "  --drop X         drops a datagram: " + CHANCE + "\n"
           "  --duplicate X    sends a datagram twice: " + CHANCE + "\n"
           "  --reorder X      holds a datagram back up to " +
           std::to_string(FaultProxy::SFaults{}.reorderMicroseconds / 1000) +
           " ms, for later ones to overtake: " + CHANCE + "\n"
           "  --truncate X     cuts a datagram to a shorter length: " + CHANCE + "\n"
           "  --delay-ms N     delays every datagram: " + takes(DELAY) + "\n"
           "  --seed N         where the chances start: " + takes(SEED) + " (" + std::to_string(DEFAULT_SEED) +
           " by default)\n"
           "  --seconds N      ends after them: " + takes(ToolArguments::SECONDS) + " (" +
           std::to_string(DEFAULT_SECONDS) + " by default)\n"
           "  --log            prints every datagram with its decoded header\n"
           "  --help, -h       prints this\n";
}

// "relayed 12, dropped 1, duplicated 0, reordered 2, cut 0": relayed counts
// every datagram sent on, spoilt or not, dropped the others.
std::string fates(FaultProxy::CFaultProxy const& proxy, FaultProxy::Direction direction)
{
    using FaultProxy::Fate;
    auto const count = [&](Fate fate) { return proxy.counted(direction, fate); };
    std::uint64_t const relayed =
        count(Fate::Forwarded) + count(Fate::Duplicated) + count(Fate::Delayed) + count(Fate::Truncated);
    return "relayed " + std::to_string(relayed) + ", dropped " + std::to_string(count(Fate::Dropped)) +
           ", duplicated " + std::to_string(count(Fate::Duplicated)) + ", reordered " +
           std::to_string(count(Fate::Delayed)) + ", cut " + std::to_string(count(Fate::Truncated));
}

}  // namespace

int main(int argc, char** argv)
{
    // Before the proxy starts its threads.
    ToolRun::CStopSignals signals;
    unsigned long listen = 0, server = 0, seconds = DEFAULT_SECONDS, seed = DEFAULT_SEED, delay = 0;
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
    if (arguments.helpAsked())
        return ToolArguments::CArguments::helped(help());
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

    ToolSockets::CRememberingSockets sockets;
    FaultProxy::CFaultProxy proxy(sockets);
    proxy.seed(static_cast<std::uint32_t>(seed));
    proxy.setFaults(FaultProxy::Direction::ToServer, faults);
    proxy.setFaults(FaultProxy::Direction::ToClient, faults);
    if (!proxy.start(static_cast<std::uint16_t>(listen), static_cast<std::uint16_t>(server))) {
        std::fprintf(stderr, "gd_fault_proxy: cannot bind 127.0.0.1:%lu: %s\n", listen,
                     ToolSockets::bindFailure(sockets.lastFailure()).c_str());
        return 1;
    }
    std::printf("relaying 127.0.0.1:%lu to 127.0.0.1:%lu for %lu s\n", listen, server, seconds);
    std::fflush(stdout);
    auto const printLog = [&] {
        // Taken and cleared, so a long run keeps no more than 100 ms of log.
        auto const entries = proxy.takeLog();
        if (printing)
            for (auto const& entry : entries)
                std::printf("%10.3f %s\n", entry.microseconds / 1e6, FaultProxy::describe(entry).c_str());
        std::fflush(stdout);
    };
    ToolRun::runFor(signals, seconds, printLog);
    proxy.stop();
    printLog();
    std::printf("to the server: %s; to the client: %s\n", fates(proxy, FaultProxy::Direction::ToServer).c_str(),
                fates(proxy, FaultProxy::Direction::ToClient).c_str());
    return 0;
}

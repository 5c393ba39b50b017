// gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]
//                [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]
// relays 127.0.0.1:P to 127.0.0.1:S for at most N seconds (default 60, at
// most 3600), both directions spoilt with the chances X (0 to 1) and delayed
// by N ms; --log prints every datagram with its decoded header as it goes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/gd_fault_proxy.h"

namespace {

bool number(char const* text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return text[0] != '\0' && *end == '\0' && value <= maximum;
}

bool chance(char const* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return text[0] != '\0' && *end == '\0' && value >= 0 && value <= 1;
}

int usage()
{
    std::fprintf(stderr, "usage: gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]\n"
                         "                      [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long listen = 0, server = 0, seconds = 60, seed = 1, delay = 0;
    bool printing = false;
    FaultProxy::SFaults faults;
    for (int i = 1; i < argc; ++i) {
        std::string const option = argv[i];
        bool const hasValue = i + 1 < argc;
        bool ok = true;
        if (option == "--log")
            printing = true;
        else if (!hasValue)
            ok = false;
        else if (option == "--listen")
            ok = number(argv[++i], 65535, listen);
        else if (option == "--server")
            ok = number(argv[++i], 65535, server);
        else if (option == "--seconds")
            ok = number(argv[++i], 3600, seconds);
        else if (option == "--seed")
            ok = number(argv[++i], 0xFFFFFFFFul, seed);
        else if (option == "--delay-ms")
            ok = number(argv[++i], 10000, delay);
        else if (option == "--drop")
            ok = chance(argv[++i], faults.drop);
        else if (option == "--duplicate")
            ok = chance(argv[++i], faults.duplicate);
        else if (option == "--reorder")
            ok = chance(argv[++i], faults.reorder);
        else if (option == "--truncate")
            ok = chance(argv[++i], faults.truncate);
        else
            ok = false;
        if (!ok)
            return usage();
    }
    if (listen == 0 || server == 0)
        return usage();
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

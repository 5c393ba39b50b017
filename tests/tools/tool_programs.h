// The network's test peers as programs a test runs: their paths, their
// usage lines, and their command lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ToolsTest {

inline char const* const SERVER = GD_TEST_SERVER_PROGRAM;
inline char const* const PROXY = GD_FAULT_PROXY_PROGRAM;

inline std::string const SERVER_USAGE = "usage: gd_test_server [--port P] [--deny] [--silent] [--echo CHANNEL]... "
                                        "[--push CHANNEL TEXT]... [--seconds N]\n";
inline std::string const PROXY_USAGE =
    "usage: gd_fault_proxy --listen P --server S [--drop X] [--duplicate X] [--reorder X]\n"
    "                      [--truncate X] [--delay-ms N] [--seed N] [--seconds N] [--log]\n";

inline bool isServer(char const* program)
{
    return std::string(program) == SERVER;
}

// The name a tool gives itself in its messages.
inline std::string nameOf(char const* program)
{
    return isServer(program) ? "gd_test_server" : "gd_fault_proxy";
}

inline std::string const& usageOf(char const* program)
{
    return isServer(program) ? SERVER_USAGE : PROXY_USAGE;
}

// The program's path, then its arguments.
inline std::vector<std::string> commandLine(char const* program, std::vector<std::string> const& arguments)
{
    std::vector<std::string> line{program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

// The arguments that have the tool listen on `port`: the proxy relays to
// the port after it.
inline std::vector<std::string> listeningOn(char const* program, std::uint16_t port)
{
    if (isServer(program))
        return {"--port", std::to_string(port)};
    return {"--listen", std::to_string(port), "--server", std::to_string(port + 1)};
}

// Its first line, once it listens there for `seconds`.
inline std::string firstLine(char const* program, std::uint16_t port, unsigned int seconds)
{
    std::string const listen = "127.0.0.1:" + std::to_string(port);
    std::string const time = " for " + std::to_string(seconds) + " s";
    if (isServer(program))
        return "listening on " + listen + time;
    return "relaying " + listen + " to 127.0.0.1:" + std::to_string(port + 1) + time;
}

// The last line it printed, without its line end.
inline std::string lastLine(std::string const& printed)
{
    std::string const text = !printed.empty() && printed.back() == '\n' ? printed.substr(0, printed.size() - 1) : printed;
    return text.substr(text.rfind('\n') + 1);
}

}  // namespace ToolsTest

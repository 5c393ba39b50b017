#include "include/general/link_anchor.h"
#include "client/env_configuration.h"

#include <string>
#include <string_view>

#include "include/io/config.h"
#include "include/io/parsers.h"

namespace System {

EConfigurationRead readConfiguration()
{
    if (config.import(CONFIGURATION_FILE))
        return EConfigurationRead::Read;
    // One that exists but cannot be read is an error like the others.
    return config.primaryFileNotFound() ? EConfigurationRead::Missing : EConfigurationRead::Faulty;
}

namespace {

// Whether decimal `digits` stand for a side the window system can make. The
// number is judged as written: the configuration's own reading wraps it
// modulo 2^32, which could bring any size into range.
bool makeable(std::string_view digits)
{
    std::size_t const first = digits.find_first_not_of('0');
    if (first == std::string_view::npos || digits.size() - first > std::to_string(MAX_WINDOW_SIDE).size())
        return false;
    unsigned long const value = std::stoul(std::string(digits.substr(first)));
    return value >= MIN_WINDOW_SIDE && value <= MAX_WINDOW_SIDE;
}

// A number as an error quotes it: a long one by its start and length.
std::string quoted(std::string_view digits)
{
    constexpr std::size_t SHOWN = 12;
    if (digits.size() <= SHOWN)
        return std::string(digits);
    return std::string(digits.substr(0, SHOWN)) + "... (" + std::to_string(digits.size()) + " digits)";
}

// One side of the window: the key's number, or `fallback` where there is
// none. `fault` says why the window system cannot make it, when it cannot.
unsigned int windowSide(char const* key, char const* extent, unsigned int fallback, std::string& fault)
{
    CString const text = config.getString(key, "");
    unsigned int value = fallback;
    if (!parseToUnsigned(text, value))
        return fallback;
    std::string_view const digits(text.c_str(), text.Length());
    if (!makeable(digits))
        fault = std::string(key) + " = " + quoted(digits) + ": the window system makes windows " +
                std::to_string(MIN_WINDOW_SIDE) + " to " + std::to_string(MAX_WINDOW_SIDE) + " pixels " + extent;
    return value;
}

}  // namespace

SWindowRequest configuredWindow()
{
    SWindowRequest request{};
    std::string faults[2];
    request.size.width = windowSide("Visual.ScreenWidth", "wide", 800, faults[0]);
    request.size.height = windowSide("Visual.ScreenHeight", "high", 600, faults[1]);
    // Numbered as the configuration's own errors are listed.
    unsigned int listed = 0;
    for (std::string const& fault : faults) {
        if (fault.empty())
            continue;
        request.errors += (listed == 0 ? " (" : "\n (") + std::to_string(listed) + ") " + fault;
        ++listed;
    }
    return request;
}

}  // namespace System

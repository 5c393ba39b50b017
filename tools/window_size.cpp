// window_size: prints "WIDTH HEIGHT", the size of the window the client
// opens in the working directory, read from its configuration as the client
// reads it (the files it includes, every form of a number). Without a
// configuration the client's defaults, as on its first start. A
// configuration with errors, or with a size the window system cannot make,
// opens no window: its errors go to stderr and the exit code is 1.
#include <cstdio>
#include <string>

#include "client/env_configuration.h"
#include "include/io/config.h"

namespace {

int refused(std::string const& errors)
{
    std::fprintf(stderr, "window_size: %s has errors:\n%s\n", CONFIGURATION_FILE, errors.c_str());
    return 1;
}

}  // namespace

int main()
{
    if (System::readConfiguration() == System::EConfigurationRead::Faulty)
        return refused(config.listErrors().c_str());
    System::SWindowRequest const window = System::configuredWindow();
    if (!window.errors.empty())
        return refused(window.errors);
    std::printf("%u %u\n", window.size.width, window.size.height);
    return 0;
}

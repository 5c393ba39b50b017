// window_size: prints "WIDTH HEIGHT", the size of the window the client
// opens in the working directory, read from its configuration as the client
// reads it (the files it includes, every form of a number). Without a
// configuration the client's defaults, as on its first start. A
// configuration with errors opens no window: its errors go to stderr and
// the exit code is 1.
#include <cstdio>

#include "client/env_configuration.h"
#include "include/io/config.h"

int main()
{
    if (System::readConfiguration() == System::EConfigurationRead::Faulty) {
        std::fprintf(stderr, "window_size: %s has errors:\n%s\n", CONFIGURATION_FILE, config.listErrors().c_str());
        return 1;
    }
    System::SWindowSize const size = System::configuredWindowSize();
    std::printf("%u %u\n", size.width, size.height);
    return 0;
}

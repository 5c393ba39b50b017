#include "include/general/link_anchor.h"
#include "client/env_configuration.h"

#include "include/io/config.h"

namespace System {

EConfigurationRead readConfiguration()
{
    if (config.import(CONFIGURATION_FILE))
        return EConfigurationRead::Read;
    // One that exists but cannot be read is an error like the others.
    return config.primaryFileNotFound() ? EConfigurationRead::Missing : EConfigurationRead::Faulty;
}

SWindowSize configuredWindowSize()
{
    return {config.getUnsigned("Visual.ScreenWidth", 800), config.getUnsigned("Visual.ScreenHeight", 600)};
}

}  // namespace System

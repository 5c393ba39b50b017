#include "include/general/link_anchor.h"
#include "include/vyn/vyn_platform.h"

#include "platform/x11/x11_system.h"

VynPlatformServices& vynPlatform()
{
    static VynPlatformServices services{&Platform::X11::windowSystem(), &Platform::X11::cursorSystem(),
                                        &Platform::X11::glSystem(), &Platform::X11::displayModeSystem()};
    return services;
}

VynPlatformServices useVynPlatform(VynPlatformServices const& services)
{
    VynPlatformServices& current = vynPlatform();
    VynPlatformServices const previous = current;
    current = services;
    return previous;
}

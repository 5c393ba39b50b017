/*
 * Keeps one process-wide set of service pointers, which callers read in place or swap, getting the
 * previous set back.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_platform.h"

VynPlatformServices& vynPlatform()
{
    static VynPlatformServices services;
    return services;
}

VynPlatformServices useVynPlatform(VynPlatformServices const& services)
{
    VynPlatformServices& current = vynPlatform();
    VynPlatformServices const previous = current;
    current = services;
    return previous;
}

// The window, cursor, GL and display-mode services the engine runs on. The
// engine knows only their interfaces: the program's entry hands in the X11
// ones, tests hand in fakes or the X11 ones, before the engine is used.
#pragma once

#include "platform/display_modes.h"
#include "platform/gl_context.h"
#include "platform/window_system.h"

struct VynPlatformServices {
    Platform::WindowSystem* windows = nullptr;
    Platform::CursorSystem* cursor = nullptr;
    Platform::GLSystem* gl = nullptr;
    Platform::DisplayModeSystem* modes = nullptr;
};

// The services in use; every member is null until services were set.
VynPlatformServices& vynPlatform();
// Replaces the services (every member must be set); returns the previous ones.
VynPlatformServices useVynPlatform(VynPlatformServices const& services);

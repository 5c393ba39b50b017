// The window, cursor, GL and display-mode services the engine runs on. The
// program uses the X11 ones; tests hand in fakes before the engine is used.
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

// The services in use: the X11 ones unless others were set. Built on first
// use; none of them reaches the display before one of its members is called.
VynPlatformServices& vynPlatform();
// Replaces the services (every member must be set); returns the previous ones.
VynPlatformServices useVynPlatform(VynPlatformServices const& services);

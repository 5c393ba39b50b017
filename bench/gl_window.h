// A small window of the X display in DISPLAY with a current GL context and
// the renderer's extensions loaded, made once for a benchmark program.
#pragma once

#include <GL/gl.h>

#include <cstdlib>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_platform.h"
#include "platform/x11/x11_system.h"

namespace BenchGL {

// False without a display or a context.
inline bool openContext(int width, int height)
{
    static const bool open = [&] {
        if (!std::getenv("DISPLAY") || !Platform::X11::displayAvailable())
            return false;
        useVynPlatform({&Platform::X11::windowSystem(), &Platform::X11::cursorSystem(), &Platform::X11::glSystem(),
                        &Platform::X11::displayModeSystem()});
        Platform::GLSystem& gl = Platform::X11::glSystem();
        Platform::FrameBufferConfig config;
        if (!gl.chooseConfig(Platform::FrameBufferRequest{}, config))
            return false;
        const Platform::WindowId window = Platform::X11::windowSystem().createWindow(
            Platform::WindowParams{{0, 0, width, height}, true, "benchmark"}, config.id);
        const Platform::ContextId context = window ? gl.createContext(window) : 0;
        if (!context || !gl.makeCurrent(window, context))
            return false;
        vynExtension.initialize(window);
        vynExtension.init(VynExtensionGroup::MULTITEXTURE | VynExtensionGroup::VERTEX_BUFFER_OBJECT);
        glViewport(0, 0, width, height);
        return true;
    }();
    return open;
}

}  // namespace BenchGL

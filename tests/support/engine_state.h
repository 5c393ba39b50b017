// Puts the engine's globals back as a fresh process has them, so that each
// test starts the engine anew.
#pragma once

#include "client/env_client.h"
#include "include/vyn/vyn.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_keyboard.h"

namespace TestSupport {

inline void resetEngineState()
{
    vyn.frameProcedure = nullptr;
    vyn.errorFromWindow = vyn.regionLocked = vyn.pbufferBound = false;
    vyn.clientWidth = vyn.clientHeight = 0;
    vyn.bufferConfig = vynDefaultBufferConfig;
    vyn.pixelAspect = 0;
    context = VynContext{};
    vynKeyboard = VynKeyboard{};
    vynMouse = VynMouse{};
    vynTiming = VynTiming{};
    VynOpenGL::resetClassState();
    globalExtension() = VynExtension{};
    System::running = true;
}

} // namespace TestSupport

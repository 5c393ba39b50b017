// GL test programs run the engine on the X11 backend, as the program does.
// Linked as an object, so that every such program registers the environment.
#include <gtest/gtest.h>

#include "include/vyn/vyn_platform.h"
#include "platform/x11/x11_system.h"

namespace {

class EngineOnX11 : public ::testing::Environment {
public:
    void SetUp() override
    {
        useVynPlatform({&Platform::X11::windowSystem(), &Platform::X11::cursorSystem(), &Platform::X11::glSystem(),
                        &Platform::X11::displayModeSystem()});
    }
};

[[maybe_unused]] ::testing::Environment* const engineOnX11 = ::testing::AddGlobalTestEnvironment(new EngineOnX11);

}  // namespace

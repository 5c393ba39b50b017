// Display modes without a display, for tests: a list set by the test, a
// current mode and the history of switches and restores.
#pragma once

#include <vector>

#include "platform/display_modes.h"

namespace Platform {

class FakeDisplayModeSystem : public DisplayModeSystem {
public:
    FakeDisplayModeSystem() = default;
    // `available` as the system lists it; the current mode starts as `initial`.
    FakeDisplayModeSystem(std::vector<DisplayMode> available, DisplayMode initial);

    std::vector<DisplayMode> modes() override;
    bool currentMode(DisplayMode& mode) override;
    bool switchMode(unsigned int width, unsigned int height, int refreshRate) override;
    bool restore() override;
    bool switched() override;

    // Set by the test.
    std::vector<DisplayMode> available;
    DisplayMode initial;
    bool refuse = false;  // every switch fails

    // Recorded.
    DisplayMode current;
    std::vector<DisplayMode> switches;  // every successful switch, as applied
    unsigned int restores = 0;          // restores that changed the mode back

private:
    bool switched_ = false;
};

}  // namespace Platform

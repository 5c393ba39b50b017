/*
 * Plays a screen's mode switching in memory: switchMode picks from the available list, sets the
 * current mode and logs it, and restore goes back to the initial mode. A refused or unmatched
 * switch changes nothing.
 */
#include "platform/fake/fake_display_modes.h"

#include <utility>

namespace Platform {

FakeDisplayModeSystem::FakeDisplayModeSystem(std::vector<DisplayMode> available, DisplayMode initial)
    : available(std::move(available)), initial(initial), current(initial)
{
}

std::vector<DisplayMode> FakeDisplayModeSystem::modes()
{
    return available;
}

bool FakeDisplayModeSystem::currentMode(DisplayMode& mode)
{
    mode = current;
    return true;
}

bool FakeDisplayModeSystem::switchMode(unsigned int width, unsigned int height, int refreshRate)
{
    if (refuse)
        return false;
    DisplayMode const* best = nullptr;
    for (DisplayMode const& mode : available) {
        if (mode.width != width || mode.height != height)
            continue;
        // With rate 0 only a strictly higher rate replaces the choice: of 60, 75, 75 the first 75
        // wins. With a given rate the last match wins.
        if (refreshRate != 0 ? mode.refreshRate == refreshRate : (!best || mode.refreshRate > best->refreshRate))
            best = &mode;
    }
    if (!best)
        return false;
    current = *best;
    switches.push_back(current);
    switched_ = true;
    return true;
}

bool FakeDisplayModeSystem::restore()
{
    if (switched_) {
        current = initial;
        switched_ = false;
        ++restores;
    }
    return true;
}

bool FakeDisplayModeSystem::switched()
{
    return switched_;
}

}  // namespace Platform

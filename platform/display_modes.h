// Display modes of the screen: list, switch, restore. The X11 version uses
// XRandR 1.2 on the first connected output; a fake is in
// platform/fake/fake_display_modes.h.
//
// A switched mode outlives the process on X, so the X11 version restores the
// mode it found on every exit path it can see: restore(), its destructor at
// program end, and SIGINT/SIGTERM/SIGHUP (which post a Close window event so
// the program ends in order).
#pragma once

#include <vector>

namespace Platform {

struct DisplayMode {
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int bitsPerPixel = 0;
    int refreshRate = 0;  // Hz, rounded; 0 when unknown
};

class DisplayModeSystem {
public:
    virtual ~DisplayModeSystem() = default;

    // Every mode the screen offers, in the system's order; empty without a display.
    virtual std::vector<DisplayMode> modes() = 0;
    // The mode in force now; false without a display.
    virtual bool currentMode(DisplayMode& mode) = 0;
    // Switches to `width` by `height`; `refreshRate` 0 takes the best rate of
    // that size. False (nothing changed) when no mode matches or the system refuses.
    virtual bool switchMode(unsigned int width, unsigned int height, int refreshRate) = 0;
    // Back to the mode in force before the first switch; true when nothing
    // was switched.
    virtual bool restore() = 0;
    // A switch is in force.
    virtual bool switched() = 0;
};

}  // namespace Platform

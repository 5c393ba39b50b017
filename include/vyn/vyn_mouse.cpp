/*
 * Turns the cursor service's pixel positions into a normalised window position or, while locked
 * and focused, into motion measured from a centre point. The two modes share `cursor`: update
 * leaves it alone in relative mode, so it remembers where the pointer was caught and freeMouse and
 * looseFocus can put it back. Window and region both start from the screen's clip rectangle, read
 * once by readScreen before either is used or replaced.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_mouse.h"

#include "include/vyn/vyn_platform.h"

constinit VynMouse vynMouse;

void vynMouseNoProcedure() {}

void vynMWheelNoProcedure(short) {}

namespace {

// The region grown by ten times its size on every side: the lock clip never
// holds the cursor back on one screen, while the centre point catches it.
RECT enlarged(RECT const& region)
{
    // A region of 800 by 600 at the origin becomes -8000..8800 across and -6000..6600 down.
    int const w = region.right - region.left;
    int const h = region.bottom - region.top;
    return RECT{region.left - 10 * w, region.top - 10 * h, region.right + 10 * w, region.bottom + 10 * h};
}

}  // namespace

void VynMouse::readScreen()
{
    if (screenRead)
        return;
    screenRead = true;
    screenClip = vynPlatform().cursor->cursorClip();
    region = windowArea = screenClip;
    lockClip = enlarged(region);
}

void VynMouse::readCursor()
{
    // A failed query keeps the last position; an empty window keeps `x` and `y` but still updates
    // `cursor`.
    readScreen();
    if (!vynPlatform().cursor->cursorPosition(cursor.x, cursor.y))
        return;
    int const width = windowArea.right - windowArea.left;
    int const height = windowArea.bottom - windowArea.top;
    if (width == 0 || height == 0)
        return;
    // With a window from 100 to 900, a cursor at 500 gives 0.5. Positions outside the window fall
    // below 0 or above 1, as nothing limits them.
    x = static_cast<float>(cursor.x - windowArea.left) / static_cast<float>(width);
    y = 1.0f - static_cast<float>(cursor.y - windowArea.top) / static_cast<float>(height);
}

void VynMouse::applyClip()
{
    vynPlatform().cursor->clipCursor(locked ? &lockClip : nullptr);
}

void VynMouse::centreOnRegion()
{
    centreX = (region.left + region.right) / 2;
    centreY = (region.top + region.bottom) / 2;
    lockClip = enlarged(region);
}

// Buttons and wheel

void VynMouse::buttonDown(unsigned char b)
{
    if (b > 2)
        return;
    // The states are set before the call, so the bound procedure already sees the button as down.
    anyButton = true;
    button[b] = true;
    press[b]();
}

void VynMouse::buttonUp(unsigned char b)
{
    if (b > 2)
        return;
    button[b] = false;
    // Recomputed from all three, since another button may still be held.
    anyButton = button[0] || button[1] || button[2];
    release[b]();
}

void VynMouse::bind(unsigned char b, VynButtonProcedure pressed)
{
    // This also unbinds any release procedure set earlier.
    bind(b, pressed, nullptr);
}

void VynMouse::bind(unsigned char b, VynButtonProcedure pressed, VynButtonProcedure released)
{
    if (b > 2)
        return;
    press[b] = pressed ? pressed : vynMouseNoProcedure;
    release[b] = released ? released : vynMouseNoProcedure;
}

void VynMouse::bindWheel(VynWheelProcedure procedure)
{
    wheel = procedure ? procedure : vynMWheelNoProcedure;
}

// Per frame

void VynMouse::update()
{
    readScreen();
    // Cleared first, so absolute mode and a failed query both report no motion.
    relX = relY = 0;
    previousX = x;
    previousY = y;
    previousCursor = cursor;
    if (!(locked && focused)) {
        readCursor();
        return;
    }
    POINT p;
    if (!vynPlatform().cursor->cursorPosition(p.x, p.y))
        return;
    // Measured before the cursor is put back, or the distance would be lost. The vertical
    // difference is reversed so that moving up is positive. At sensitivity 100, 8 pixels in a
    // region 800 wide give 1.0.
    short const dx = static_cast<short>(p.x - centreX);
    short const dy = static_cast<short>(centreY - p.y);
    vynPlatform().cursor->setCursorPosition(centreX, centreY);
    int const width = region.right - region.left;
    int const height = region.bottom - region.top;
    // An empty region gives no motion rather than an infinite one.
    if (width != 0)
        relX = static_cast<float>(dx) * sensitivityX / static_cast<float>(width);
    if (height != 0)
        relY = static_cast<float>(dy) * sensitivityY / static_cast<float>(height);
}

// Locking

void VynMouse::lock()
{
    if (locked)
        return;
    readCursor();
    centreX = cursor.x;
    centreY = cursor.y;
    locked = true;
    applyClip();
}

void VynMouse::catchMouse()
{
    if (locked)
        return;
    // Read before the cursor is moved, so that `cursor` keeps the place freeMouse returns to.
    readCursor();
    centreX = (region.right - region.left) / 2;
    centreY = (region.bottom - region.top) / 2;
    vynPlatform().cursor->setCursorPosition(centreX, centreY);
    locked = true;
    applyClip();
}

void VynMouse::freeMouse()
{
    if (!locked)
        return;
    vynPlatform().cursor->setCursorPosition(cursor.x, cursor.y);
    locked = false;
    applyClip();
}

void VynMouse::unlock()
{
    // Runs even when not locked, which lifts the clip again.
    locked = false;
    applyClip();
}

// Focus

void VynMouse::looseFocus()
{
    if (!focused)
        return;
    // The lock itself stays set; while unfocused, update reads the absolute position, and
    // restoreFocus resumes relative motion.
    if (locked)
        vynPlatform().cursor->setCursorPosition(cursor.x, cursor.y);
    focused = false;
}

void VynMouse::restoreFocus()
{
    if (focused)
        return;
    // The present position becomes the new place to return to. Moving to the centre afterwards
    // keeps the first update from reporting the way travelled while unfocused as motion.
    readCursor();
    if (locked) {
        applyClip();
        vynPlatform().cursor->setCursorPosition(centreX, centreY);
    }
    focused = true;
}

// Window and region

void VynMouse::redefineWindow(RECT const& rect)
{
    // Without this, a first read later on would replace the given window with the whole screen.
    readScreen();
    windowArea = rect;
}

void VynMouse::setRegion(unsigned int width, unsigned int height)
{
    setRegion(RECT{0, 0, static_cast<int>(width), static_cast<int>(height)});
}

void VynMouse::setRegion(RECT const& rect)
{
    readScreen();
    region = rect;
    centreOnRegion();
    applyClip();
}

void VynMouse::resetRegion()
{
    readScreen();
    setRegion(screenClip);
}

void VynMouse::updateNoClip()
{
    readScreen();
    lockClip = enlarged(region);
}

bool VynMouse::in(float left, float bottom, float right, float top) const
{
    return x >= left && y >= bottom && x <= right && y <= top;
}

void VynMouse::hideCursor()
{
    vynPlatform().cursor->showCursor(false);
}

void VynMouse::showCursor()
{
    vynPlatform().cursor->showCursor(true);
}

// The mouse: an absolute position normalised to the window (0 to 1 both
// ways, y growing upwards) and, while locked, a relative motion per frame
// taken by putting the cursor back to a centre point every frame. Buttons
// and the wheel call bound procedures and keep their states.
//
// Built by constant initialisation; the screen's clip rectangle is read on
// first use, so nothing reaches the display during static initialisation.
// Clipping is handed to the cursor service, which never grabs the pointer.
#pragma once

#include "include/vyn/vyn_types.h"

using VynButtonProcedure = void (*)();
using VynWheelProcedure = void (*)(short delta);

// What unbound slots hold, so no mouse procedure is ever null.
void vynMouseNoProcedure();
void vynMWheelNoProcedure(short delta);

class VynMouse {
public:
    constexpr VynMouse() = default;

    // Buttons 0 left, 1 middle, 2 right; larger numbers are ignored.
    void buttonDown(unsigned char b);
    void buttonUp(unsigned char b);
    void bind(unsigned char b, VynButtonProcedure pressed);
    void bind(unsigned char b, VynButtonProcedure pressed, VynButtonProcedure released);
    void bindWheel(VynWheelProcedure procedure);
    void wheelMoved(short delta) { wheel(delta); }

    // Once per frame.
    void update();

    // Relative mode: lock keeps the cursor where it is as the centre point,
    // catchMouse moves it to the region's middle first.
    void lock();
    void catchMouse();
    // Ends relative mode, putting the cursor back where it was caught.
    void freeMouse();
    // Ends relative mode, leaving the cursor where it is.
    void unlock();
    bool isLocked() const { return locked; }

    void looseFocus();
    void restoreFocus();

    void redefineWindow(RECT const& rect);
    void setRegion(unsigned int width, unsigned int height);
    void setRegion(RECT const& rect);
    // Back to the whole screen.
    void resetRegion();
    // Recomputes the lock clip without touching the system's clipping.
    void updateNoClip();
    // Whether the normalised position lies in the rectangle, borders included.
    bool in(float left, float bottom, float right, float top) const;

    static void hideCursor();
    static void showCursor();

    RECT screenClip{};
    RECT lockClip{};
    bool locked = false;
    bool focused = true;
    int centreX = 0;
    int centreY = 0;
    RECT region{};
    RECT windowArea{};
    VynButtonProcedure press[3] = {vynMouseNoProcedure, vynMouseNoProcedure, vynMouseNoProcedure};
    VynButtonProcedure release[3] = {vynMouseNoProcedure, vynMouseNoProcedure, vynMouseNoProcedure};
    VynWheelProcedure wheel = vynMWheelNoProcedure;
    float sensitivityX = 100;
    float sensitivityY = 100;
    float relX = 0;
    float relY = 0;
    float x = 0;
    float y = 0;
    POINT cursor;
    float previousX = 0;
    float previousY = 0;
    POINT previousCursor;
    bool button[3] = {};
    bool anyButton = false;

private:
    // Reads the screen's clip rectangle once and starts region, window and
    // lock clip from it.
    void readScreen();
    // The cursor into `cursor`, `x` and `y`.
    void readCursor();
    // The system's clipping as the lock state wants it.
    void applyClip();
    // `lockClip` and the centre point from `region`.
    void centreOnRegion();

    bool screenRead = false;
};

extern constinit VynMouse vynMouse;

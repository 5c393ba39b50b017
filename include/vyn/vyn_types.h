// The window-system records the engine works with: rectangles, display
// modes and window messages, laid out as their Win32 namesakes are.
#pragma once

#include "platform/gl_context.h"
#include "platform/window_system.h"

// A rectangle in pixels {left, top, right, bottom}.
using RECT = Platform::WindowRect;
// The engine's window; 0 is none.
using HWND = Platform::WindowId;
// The drawable a rendering context draws to: the window itself.
using HDC = Platform::WindowId;
// A rendering context; 0 is none.
using HGLRC = Platform::ContextId;
// One window message.
using MSG = Platform::WindowEvent;

struct POINT {
    int x = 0;
    int y = 0;
};

// Which fields of a DEVMODE are meaningful.
inline constexpr unsigned long DM_BITSPERPEL = 0x40000;
inline constexpr unsigned long DM_PELSWIDTH = 0x80000;
inline constexpr unsigned long DM_PELSHEIGHT = 0x100000;
inline constexpr unsigned long DM_DISPLAYFREQUENCY = 0x400000;

// The size every DEVMODE record announces.
inline constexpr unsigned short DEVMODE_SIZE = 156;

// A display mode.
struct DEVMODE {
    unsigned short dmSize = DEVMODE_SIZE;
    unsigned short dmDriverExtra = 0;
    unsigned long dmFields = 0;
    unsigned long dmBitsPerPel = 0;
    unsigned long dmPelsWidth = 0;
    unsigned long dmPelsHeight = 0;
    unsigned long dmDisplayFrequency = 0;
};

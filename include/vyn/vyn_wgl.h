// The window-system entry points of the renderer's extension groups, served
// by the platform's GL system: `vynGetProcAddress` answers for the "wgl"
// names the engine looks up and hands every other name to the driver.
//
//   wglGetExtensionsStringARB     the window-system extension names
//   wglSwapIntervalEXT, wglGetSwapIntervalEXT
//                                 only when a swap-control extension is advertised
//   wglChoosePixelFormatARB, wglGetPixelFormatAttribivARB / fvARB
//                                 the frame-buffer configurations
// The pbuffer, render-texture and make-current-read groups have no stand-in:
// their extension names never appear in the window-system list, so the
// groups count as missing.
#pragma once

#include "include/vyn/vyn_types.h"

using BOOL = int;
using UINT = unsigned int;
using FLOAT = float;
using HPBUFFERARB = void*;

using PFNWGLGETEXTENSIONSSTRINGARBPROC = char const* (*)(HDC);
using PFNWGLSWAPINTERVALEXTPROC = BOOL (*)(int);
using PFNWGLGETSWAPINTERVALEXTPROC = int (*)();
using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC, int const*, FLOAT const*, UINT, int*, UINT*);
using PFNWGLGETPIXELFORMATATTRIBIVARBPROC = BOOL (*)(HDC, int, int, UINT, int const*, int*);
using PFNWGLGETPIXELFORMATATTRIBFVARBPROC = BOOL (*)(HDC, int, int, UINT, int const*, FLOAT*);
using PFNWGLCREATEPBUFFERARBPROC = HPBUFFERARB (*)(HDC, int, int, int, int const*);
using PFNWGLGETPBUFFERDCARBPROC = HDC (*)(HPBUFFERARB);
using PFNWGLRELEASEPBUFFERDCARBPROC = int (*)(HPBUFFERARB, HDC);
using PFNWGLDESTROYPBUFFERARBPROC = BOOL (*)(HPBUFFERARB);
using PFNWGLQUERYPBUFFERARBPROC = BOOL (*)(HPBUFFERARB, int, int*);
using PFNWGLBINDTEXIMAGEARBPROC = BOOL (*)(HPBUFFERARB, int);
using PFNWGLRELEASETEXIMAGEARBPROC = BOOL (*)(HPBUFFERARB, int);
using PFNWGLSETPBUFFERATTRIBARBPROC = BOOL (*)(HPBUFFERARB, int const*);
using PFNWGLMAKECONTEXTCURRENTARBPROC = BOOL (*)(HDC, HDC, HGLRC);
using PFNWGLGETCURRENTREADDCARBPROC = HDC (*)();

// Pixel-format attributes, as the chooser's lists give them.
namespace VynWGL {
inline constexpr int DRAW_TO_WINDOW = 0x2001;
inline constexpr int ACCELERATION = 0x2003;
inline constexpr int SUPPORT_OPENGL = 0x2010;
inline constexpr int DOUBLE_BUFFER = 0x2011;
inline constexpr int STEREO = 0x2012;
inline constexpr int PIXEL_TYPE = 0x2013;
inline constexpr int COLOR_BITS = 0x2014;
inline constexpr int ALPHA_BITS = 0x201B;
inline constexpr int ACCUM_BITS = 0x201D;
inline constexpr int DEPTH_BITS = 0x2022;
inline constexpr int STENCIL_BITS = 0x2023;
inline constexpr int AUX_BUFFERS = 0x2024;
inline constexpr int FULL_ACCELERATION = 0x2027;
inline constexpr int TYPE_RGBA = 0x202B;
inline constexpr int SAMPLE_BUFFERS = 0x2041;
inline constexpr int SAMPLES = 0x2042;

// The configuration a pixel format number stands for; false for an unknown number.
bool describe(int format, Platform::FrameBufferConfig& config);
// Remembers a configuration chosen elsewhere; returns its pixel format number.
int keep(Platform::FrameBufferConfig const& config);
// The window the swap interval applies to.
void bindWindow(HWND window);
// Forgets kept configurations, the bound window and the interval.
void reset();
}  // namespace VynWGL

// The entry point `name`: a stand-in for the "wgl" names above (null when it
// is not offered), the driver's answer for every other name.
void* vynGetProcAddress(char const* name);

/*
 * Provides wgl entry points on top of the platform's GL layer. vynGetProcAddress hands out the
 * local functions by name, and names without the wgl prefix go to the platform. A pixel format is
 * a number into a list that grows as configurations are chosen: choosePixelFormat turns attributes
 * into a request, keeps the configuration the platform picks and reports its number, which the
 * attribute queries look up again. List, window, interval and extension text share one static
 * state. bindWindow comes before setting a swap interval, which applies to the bound window.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_wgl.h"

#include <cstring>
#include <string>
#include <vector>

#include "include/vyn/vyn_platform.h"

namespace {

struct WGLState {
    std::vector<Platform::FrameBufferConfig> formats;  // pixel format n is entry n - 1
    HWND window = 0;
    // The last interval the platform accepted.
    int interval = 0;
    std::string extensions;  // keeps the text wglGetExtensionsStringARB hands out
};

// Built on first use, so callers do not depend on the initialisation order of other statics.
WGLState& state()
{
    static WGLState wgl;
    return wgl;
}

// Finds whole space-separated names only. "GLX_EXT_swap_control" inside
// "GLX_EXT_swap_control_tear" is followed by an underscore, so it is passed over and the search
// goes on one character later.
bool listed(std::string const& names, char const* name)
{
    std::size_t const length = std::strlen(name);
    for (std::size_t at = names.find(name); at != std::string::npos; at = names.find(name, at + 1)) {
        bool const starts = at == 0 || names[at - 1] == ' ';
        bool const ends = at + length == names.size() || names[at + length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

bool swapControlAdvertised()
{
    std::string const names = vynPlatform().gl->windowSystemExtensions();
    return listed(names, "GLX_EXT_swap_control") || listed(names, "GLX_MESA_swap_control") ||
           listed(names, "GLX_SGI_swap_control");
}

char const* getExtensionsString(HDC)
{
    // The returned pointer holds until the next call or reset replaces the string.
    state().extensions = vynPlatform().gl->windowSystemExtensions();
    return state().extensions.c_str();
}

BOOL swapInterval(int interval)
{
    if (!vynPlatform().gl->setSwapInterval(state().window, interval))
        return 0;
    // Stored only after success, so a refused interval leaves the reported one unchanged.
    state().interval = interval;
    return 1;
}

int getSwapInterval()
{
    return state().interval;
}

// Turns an attribute list into a request; false for what the platform never
// offers (single buffering, stereo, colour-index formats). The list's sizes
// are minimums, as the attribute chooser takes them.
bool requestFromAttributes(int const* attributes, Platform::FrameBufferRequest& request)
{
    request = {};
    request.match = Platform::SizeMatch::AtLeast;
    // The two sample attributes can come in either order, so they are combined after the loop: 4
    // samples without a sample buffer request 0.
    bool sampleBuffers = false;
    unsigned int samples = 0;
    // The list is made of name and value pairs ended by a zero name; a null list leaves the
    // default request.
    for (; attributes && attributes[0] != 0; attributes += 2) {
        int const value = attributes[1];
        // Negative values become 0 instead of wrapping to huge minimums.
        unsigned int const bits = value < 0 ? 0u : static_cast<unsigned int>(value);
        switch (attributes[0]) {
        case VynWGL::DRAW_TO_WINDOW:
        case VynWGL::SUPPORT_OPENGL:
        case VynWGL::DOUBLE_BUFFER:
            if (value != 1)
                return false;
            break;
        case VynWGL::STEREO:
            if (value != 0)
                return false;
            break;
        case VynWGL::PIXEL_TYPE:
            if (value != VynWGL::TYPE_RGBA)
                return false;
            break;
        case VynWGL::COLOR_BITS: request.colorBits = bits; break;
        case VynWGL::ALPHA_BITS: request.alphaBits = bits; break;
        case VynWGL::DEPTH_BITS: request.depthBits = bits; break;
        case VynWGL::STENCIL_BITS: request.stencilBits = bits; break;
        case VynWGL::ACCUM_BITS: request.accumBits = bits; break;
        case VynWGL::AUX_BUFFERS: request.auxBuffers = bits; break;
        case VynWGL::SAMPLE_BUFFERS: sampleBuffers = value != 0; break;
        case VynWGL::SAMPLES: samples = bits; break;
        default: break;  // acceleration: every configuration the platform offers is the driver's best
        }
    }
    request.samples = sampleBuffers ? samples : 0;
    return true;
}

BOOL choosePixelFormat(HDC, int const* attributes, FLOAT const*, UINT maxFormats, int* formats, UINT* count)
{
    // Cleared first, so that the count is 0 on each failing path.
    if (count)
        *count = 0;
    Platform::FrameBufferRequest request;
    Platform::FrameBufferConfig chosen;
    if (!requestFromAttributes(attributes, request) || !vynPlatform().gl->chooseConfig(request, chosen))
        return 0;
    int const format = VynWGL::keep(chosen);
    // At most one format is reported. With no room for it the call still succeeds, with a count of
    // 0.
    if (maxFormats > 0 && formats) {
        formats[0] = format;
        if (count)
            *count = 1;
    }
    return 1;
}

// Properties shared by all formats have fixed answers, the others come from the configuration.
// False marks an unknown attribute.
bool attributeValue(Platform::FrameBufferConfig const& config, int attribute, int& value)
{
    switch (attribute) {
    case VynWGL::DRAW_TO_WINDOW:
    case VynWGL::SUPPORT_OPENGL:
    case VynWGL::DOUBLE_BUFFER: value = 1; return true;
    case VynWGL::STEREO: value = 0; return true;
    case VynWGL::ACCELERATION: value = VynWGL::FULL_ACCELERATION; return true;
    case VynWGL::PIXEL_TYPE: value = VynWGL::TYPE_RGBA; return true;
    case VynWGL::COLOR_BITS: value = static_cast<int>(config.colorBits); return true;
    case VynWGL::ALPHA_BITS: value = static_cast<int>(config.alphaBits); return true;
    case VynWGL::DEPTH_BITS: value = static_cast<int>(config.depthBits); return true;
    case VynWGL::STENCIL_BITS: value = static_cast<int>(config.stencilBits); return true;
    case VynWGL::ACCUM_BITS: value = static_cast<int>(config.accumBits); return true;
    case VynWGL::AUX_BUFFERS: value = static_cast<int>(config.auxBuffers); return true;
    case VynWGL::SAMPLE_BUFFERS: value = config.samples > 0 ? 1 : 0; return true;
    case VynWGL::SAMPLES: value = static_cast<int>(config.samples); return true;
    default: return false;
    }
}

template <class T>
BOOL pixelFormatAttributes(int format, UINT n, int const* attributes, T* values)
{
    Platform::FrameBufferConfig config;
    // Null arrays are accepted only when nothing is asked for.
    if (!VynWGL::describe(format, config) || (n > 0 && (!attributes || !values)))
        return 0;
    for (UINT i = 0; i < n; ++i) {
        int value = 0;
        // One unknown attribute fails the whole query, though values before it are already
        // written.
        if (!attributeValue(config, attributes[i], value))
            return 0;
        values[i] = static_cast<T>(value);
    }
    return 1;
}

BOOL getPixelFormatAttribiv(HDC, int format, int, UINT n, int const* attributes, int* values)
{
    return pixelFormatAttributes(format, n, attributes, values);
}

BOOL getPixelFormatAttribfv(HDC, int format, int, UINT n, int const* attributes, FLOAT* values)
{
    return pixelFormatAttributes(format, n, attributes, values);
}

}  // namespace

namespace VynWGL {

bool describe(int format, Platform::FrameBufferConfig& config)
{
    std::vector<Platform::FrameBufferConfig> const& formats = state().formats;
    // Numbers start at 1, so 0 and negatives are refused before the cast to an unsigned type.
    // `config` is untouched on failure.
    if (format < 1 || static_cast<std::size_t>(format) > formats.size())
        return false;
    config = formats[static_cast<std::size_t>(format) - 1];
    return true;
}

int keep(Platform::FrameBufferConfig const& config)
{
    std::vector<Platform::FrameBufferConfig>& formats = state().formats;
    // A known id gets its earlier number back, so repeated choices do not grow the list. Entries
    // are only appended, which keeps numbers stable until reset: with two entries, a new id
    // becomes 3.
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i].id == config.id)
            return static_cast<int>(i + 1);
    formats.push_back(config);
    return static_cast<int>(formats.size());
}

void bindWindow(HWND window)
{
    state().window = window;
}

// Format numbers given out earlier are no longer known to describe afterwards.
void reset()
{
    state() = WGLState();
}

}  // namespace VynWGL

void* vynGetProcAddress(char const* name)
{
    if (!name)
        return nullptr;
    if (std::strncmp(name, "wgl", 3) != 0)
        return vynPlatform().gl->procAddress(name);
    struct StandIn {
        char const* name;
        void* entry;
        bool needsSwapControl;
    };
    StandIn const standIns[] = {
        {"wglGetExtensionsStringARB", reinterpret_cast<void*>(&getExtensionsString), false},
        {"wglSwapIntervalEXT", reinterpret_cast<void*>(&swapInterval), true},
        {"wglGetSwapIntervalEXT", reinterpret_cast<void*>(&getSwapInterval), true},
        {"wglChoosePixelFormatARB", reinterpret_cast<void*>(&choosePixelFormat), false},
        {"wglGetPixelFormatAttribivARB", reinterpret_cast<void*>(&getPixelFormatAttribiv), false},
        {"wglGetPixelFormatAttribfvARB", reinterpret_cast<void*>(&getPixelFormatAttribfv), false},
    };
    // The swap functions are looked up as null when no swap control extension is advertised, so a
    // caller that tests the pointer sees them as absent.
    for (StandIn const& standIn : standIns)
        if (std::strcmp(name, standIn.name) == 0)
            return standIn.needsSwapControl && !swapControlAdvertised() ? nullptr : standIn.entry;
    // Other wgl names are not passed on to the platform.
    return nullptr;
}

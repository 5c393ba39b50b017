// The OpenGL renderer as far as its rendering context goes: the frame-buffer
// request, the class-wide render state record and result code, creating and
// destroying the context on the engine's window, the default GL state and the
// end of a frame.
//
// X needs a window's visual before the window exists, so choosing the pixel
// format (choosePixelFormat) comes before the window and creating the context
// (createContext) after it; together they are one context creation.
#pragma once

#include <vector>

#include "include/string/str_class.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_frame_state.h"
#include "include/vyn/vyn_geometry.h"
#include "include/vyn/vyn_immediate.h"
#include "include/vyn/vyn_material.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_pbuffer.h"
#include "include/vyn/vyn_query.h"
#include "include/vyn/vyn_texture.h"
#include "include/vyn/vyn_types.h"

// The frame-buffer request.
struct VynVisualConfig {
    unsigned char colorBits;
    unsigned char depthBits;
    unsigned char alphaBits;
    unsigned char accumBits;
    unsigned char stencilBits;
    unsigned char auxBuffers;
    unsigned char samples;  // 0: no multisampling
    unsigned char swapInterval;
};

inline constexpr VynVisualConfig vynDefaultBufferConfig{24, 16, 0, 0, 4, 0, 0, 0};

struct VynLight;

inline constexpr unsigned int VYN_MAX_TEXTURE_LAYERS = 32;
// The GL lights every implementation offers at least.
inline constexpr unsigned int VYN_MIN_LIGHTS = 8;

// The renderer's bindings, shared by every instance and thread.
struct VynGLRenderState {
    unsigned int texcoordCount = 0;
    unsigned int layerCount = 0;
    unsigned int vertex_band = 0;
    VynGLSection vertex;
    VynGLSection normal;
    VynGLSection color;
    VynGLSection texcoord[VYN_MAX_TEXTURE_LAYERS];
    unsigned int texcoordUnit[VYN_MAX_TEXTURE_LAYERS] = {};
    unsigned int textureMatrix[VYN_MAX_TEXTURE_LAYERS] = {};  // 0 identity, 1 environment, 2 the layer's own
    bool indexBuffer = false;
    bool lighting = false;
    bool lightsMoved = false;
    bool queryMode = false;
    // One entry per GL light the implementation offers, grown to its offer
    // as lights are switched on.
    std::vector<VynLight*> lights;
    unsigned int lightCount = 0;
    void const* indexPointer = nullptr;
    unsigned int indexType = 0;
    unsigned int indexSize = 0;
};

// The pixel format as it was asked for or, once chosen by the chooser, as chosen.
struct VynPixelFormatDescriptor {
    unsigned short nSize = 40;
    unsigned short nVersion = 1;
    unsigned long dwFlags = 0x25;  // draw to window, support OpenGL, double buffer
    unsigned char iPixelType = 0;  // RGBA
    unsigned char cColorBits = 0;
    unsigned char cAlphaBits = 0;
    unsigned char cAccumBits = 0;
    unsigned char cDepthBits = 0;
    unsigned char cStencilBits = 0;
    unsigned char cAuxBuffers = 0;
    unsigned char iLayerType = 0;  // main plane
};

class VynOpenGL : public VynVisualInterface, public VynGLBufferObjects, public VynGLGeometry, public VynGLTextures,
                  public VynGLQueries, public VynGLFrameState, public VynGLPBuffers, public VynGLImmediate,
                  public VynGLMaterials {
public:
    // The object overloads live in several bases: gather them.
    using VynGLBufferObjects::discardObject;
    using VynGLTextures::discardObject;
    using VynGLQueries::discardObject;
    using VynGLPBuffers::discardObject;
    using VynGLMaterials::discardObject;
    using VynGLBufferObjects::isValid;
    using VynGLTextures::isValid;
    using VynGLQueries::isValid;
    using VynGLPBuffers::isValid;
    using VynGLMaterials::isValid;
    using VynGLGeometry::resolveObjectSize;
    using VynGLTextures::resolveObjectSize;
    using VynGLQueries::resolveObjectSize;
    using VynGLPBuffers::resolveObjectSize;
    using VynGLGeometry::getContent;
    using VynGLTextures::getContent;
    using VynGLQueries::getContent;
    using VynGLPBuffers::getContent;

    enum : int {
        VYN_NO_ERROR = 0,
        VYN_RETRY = 1,
        VYN_TABLE_ENTRY = 10,
        VYN_GENERAL_FAULT = -1,
        VYN_CONFIG_UNSUPPORTED = -2,
        VYN_CONFIG_REJECTED = -3,
        VYN_PFD_SET_FAILED = -4,
        VYN_CONTEXT_CREATION_FAILED = -5,
        VYN_CONTEXT_BINDING_FAILED = -6,
        VYN_BAD_IMAGE = -7,
    };

    constexpr VynOpenGL() = default;
    VynOpenGL(VynOpenGL const&) = delete;
    VynOpenGL& operator=(VynOpenGL const&) = delete;

    // Chooses the frame-buffer configuration for `config` (its samples become
    // 0 when multisampling has to be given up); false with the code set when
    // there is none. The window is then made with pixelFormat().
    static bool choosePixelFormat(VynVisualConfig& config);
    static Platform::FrameBufferConfigId pixelFormat() { return chosenFormat; }
    // Creates the context on `window` (made with pixelFormat()) and makes it
    // current: true with the default state set and no GL error pending; false
    // with the code set. VYN_PFD_SET_FAILED: no format was chosen, or the
    // window was made with another one (or none). VYN_RETRY: tear the window
    // down, start again.
    bool createContext(HWND window, VynVisualConfig& config);
    // Releases and destroys the context; nothing once it is gone.
    void destroyContext();
    static void initGL();

    // Flush, swap, clear colour and depth; nothing without a context.
    void nextFrame();
    void nextFrameNoClr();
    // Viewport from a rectangle whose top lies above its bottom.
    static void setRegion(RECT const& region);

    static int getErrorCode() { return error_code; }
    static CString getErrorStr();
    static CString renderState() { return vynExtension.registry().renderState(); }
    static char const* name() { return "OpenGL"; }
    HDC getDC() const { return deviceContext; }
    HGLRC getGLContext() const { return glContext; }
    // Makes the context current on the calling thread; refused (false) on any
    // thread but the one that owns the window system.
    bool linkCallingThread();
    // Makes the renderer's context current again after a pbuffer was bound;
    // throws when the switch fails.
    void unbindPBufferObject();
    // Copies the pbuffer's image into its texture (left bound), ending with
    // the renderer's context current; false for an empty handle or without a
    // context.
    bool copyPBufferToTexture(VynGLPBufferObject const& buffer);

    // Back to the program-start state of the class-wide members and of the
    // environment matrix.
    static void resetClassState();

    // Never destroyed: a renderer of any file gives its lights back to the
    // table during static destruction, in no known order.
    static VynGLRenderState& state;
    static inline int error_code = 0;

protected:
    HWND window = 0;
    HGLRC glContext = 0;
    HDC deviceContext = 0;

private:
    static inline VynPixelFormatDescriptor descriptor{};
    static inline bool descriptorFilled = false;
    static inline Platform::FrameBufferConfigId chosenFormat = 0;
    // The request's samples wait for the attribute chooser (VYN_RETRY).
    static inline bool samplesDeferred = false;
};

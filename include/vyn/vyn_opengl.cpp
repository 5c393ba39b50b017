/*
 * Chooses a frame-buffer configuration, creates the GL context on a window made with it, and
 * flushes and swaps at the end of a frame. choosePixelFormat leaves its result in class-wide
 * members, and createContext accepts only a window that carries that configuration. When samples
 * are wanted but the attribute chooser is not loaded yet, the first pass picks a configuration
 * without them; createContext then loads the extensions and, if the chooser has appeared, drops
 * the context and reports VYN_RETRY, so that the caller can make a new window and run both steps
 * again.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_opengl.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

#include "include/math/matrix.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_platform.h"

namespace {

// The empty destructor leaves the member alive at program exit, since a union does not destroy its
// members by itself. The constexpr constructor lets the state be set up at compile time, before
// any dynamic initialiser can use it.
union URenderStateStorage {
    constexpr URenderStateStorage() : state() {}
    ~URenderStateStorage() {}
    VynGLRenderState state;
};
constinit URenderStateStorage render_state_storage;

// The descriptor keeps the sizes of a request (VynVisualConfig) or of a
// chosen configuration (Platform::FrameBufferConfig); both name them alike.
template <class Sizes>
void keepSizes(VynPixelFormatDescriptor& descriptor, Sizes const& sizes)
{
    descriptor.cColorBits = static_cast<unsigned char>(sizes.colorBits);
    descriptor.cAlphaBits = static_cast<unsigned char>(sizes.alphaBits);
    descriptor.cAccumBits = static_cast<unsigned char>(sizes.accumBits);
    descriptor.cDepthBits = static_cast<unsigned char>(sizes.depthBits);
    descriptor.cStencilBits = static_cast<unsigned char>(sizes.stencilBits);
    descriptor.cAuxBuffers = static_cast<unsigned char>(sizes.auxBuffers);
}

// The descriptor as a request for the closest configuration, as the
// descriptor's chooser matches it.
Platform::FrameBufferRequest requestFromDescriptor(VynPixelFormatDescriptor const& descriptor)
{
    Platform::FrameBufferRequest request;
    request.match = Platform::SizeMatch::Closest;
    request.colorBits = descriptor.cColorBits;
    request.alphaBits = descriptor.cAlphaBits;
    request.accumBits = descriptor.cAccumBits;
    request.depthBits = descriptor.cDepthBits;
    request.stencilBits = descriptor.cStencilBits;
    request.auxBuffers = descriptor.cAuxBuffers;
    return request;
}

int choose(int const* attributes)
{
    // Zero stands for no match, whether the call fails or succeeds with an empty result. The entry
    // point is called unchecked, so the caller tests it first.
    int format = 0;
    UINT count = 0;
    if (!VynOpenGLPointer::wglChoosePixelFormat(0, attributes, nullptr, 1, &format, &count) || count == 0)
        return 0;
    return format;
}

}  // namespace

constinit VynGLRenderState& VynOpenGL::state = render_state_storage.state;

bool VynOpenGL::choosePixelFormat(VynVisualConfig& config)
{
    error_code = VYN_NO_ERROR;
    chosenFormat = 0;
    samplesDeferred = false;
    if (!descriptorFilled) {
        keepSizes(descriptor, config);
        descriptorFilled = true;
    }
    if (VynOpenGLPointer::wglChoosePixelFormat) {
        int attributes[] = {VynWGL::DRAW_TO_WINDOW, 1,
                            VynWGL::SUPPORT_OPENGL, 1,
                            VynWGL::DOUBLE_BUFFER, 1,
                            VynWGL::ACCELERATION, VynWGL::FULL_ACCELERATION,
                            VynWGL::STEREO, 0,
                            VynWGL::PIXEL_TYPE, VynWGL::TYPE_RGBA,
                            VynWGL::COLOR_BITS, config.colorBits,
                            VynWGL::ALPHA_BITS, config.alphaBits,
                            VynWGL::DEPTH_BITS, config.depthBits,
                            VynWGL::STENCIL_BITS, config.stencilBits,
                            0, 0,
                            0, 0,
                            0, 0};
        // Ten pairs of two ints come first, so index 20 is the first of the zero pairs. With 4
        // samples, elements 20 to 23 become SAMPLES, 4, SAMPLE_BUFFERS, 1 and the last pair still
        // ends the list; a pair added above must move this index by two.
        constexpr unsigned int SAMPLE_PAIRS = 20;
        if (config.samples != 0) {
            int const samples[] = {VynWGL::SAMPLES, config.samples, VynWGL::SAMPLE_BUFFERS, 1};
            std::copy(std::begin(samples), std::end(samples), attributes + SAMPLE_PAIRS);
        }
        int format = choose(attributes);
        if (format == 0) {
            // Multisampling given up, and sizes every driver offers.
            int const fallback[] = {VynWGL::DRAW_TO_WINDOW, 1,
                                    VynWGL::SUPPORT_OPENGL, 1,
                                    VynWGL::DOUBLE_BUFFER, 1,
                                    VynWGL::ACCELERATION, VynWGL::FULL_ACCELERATION,
                                    VynWGL::STEREO, 0,
                                    VynWGL::PIXEL_TYPE, VynWGL::TYPE_RGBA,
                                    VynWGL::COLOR_BITS, 24,
                                    VynWGL::ALPHA_BITS, config.alphaBits,
                                    VynWGL::DEPTH_BITS, 16,
                                    VynWGL::STENCIL_BITS, 8,
                                    0, 0};
            // The caller reads the loss of multisampling from its own config, which stays at 0
            // even if the second attempt fails.
            config.samples = 0;
            format = choose(fallback);
        }
        Platform::FrameBufferConfig chosen;
        if (format == 0 || !VynWGL::describe(format, chosen)) {
            error_code = VYN_CONFIG_REJECTED;
            return false;
        }
        keepSizes(descriptor, chosen);
        chosenFormat = chosen.id;
        return true;
    }
    Platform::FrameBufferConfig chosen;
    if (!vynPlatform().gl->chooseConfig(requestFromDescriptor(descriptor), chosen)) {
        error_code = VYN_CONFIG_UNSUPPORTED;
        return false;
    }
    // This path succeeds even with VYN_RETRY set, so the returned bool decides, not the code.
    samplesDeferred = config.samples != 0;
    if (samplesDeferred)
        error_code = VYN_RETRY;
    chosenFormat = chosen.id;
    return true;
}

bool VynOpenGL::createContext(HWND target, VynVisualConfig& config)
{
    error_code = VYN_NO_ERROR;
    // A window's configuration is fixed when it is made: the window must carry
    // the chosen one, as a pixel format is set once on a window.
    if (chosenFormat == 0 || vynPlatform().windows->windowConfig(target) != chosenFormat) {
        error_code = VYN_PFD_SET_FAILED;
        return false;
    }
    Platform::GLSystem& gl = *vynPlatform().gl;
    glContext = gl.createContext(target);
    if (glContext == 0) {
        error_code = VYN_CONTEXT_CREATION_FAILED;
        return false;
    }
    if (!gl.makeCurrent(target, glContext)) {
        error_code = VYN_CONTEXT_BINDING_FAILED;
        return false;
    }
    window = target;
    deviceContext = target;
    VynWGL::bindWindow(target);
    vynExtension.initialize(deviceContext);
    vynExtension.init(VynExtensionGroup::CONTEXT_DEFAULT);
    if (VynOpenGLPointer::wglSwapInterval)
        VynOpenGLPointer::wglSwapInterval(config.swapInterval);

    // Without the attribute chooser the samples could not be asked for; with
    // it now loaded, a new window can have them. Without it at all the
    // context stays, single-sampled, and the code says so.
    if (samplesDeferred) {
        // The code was cleared on entry; samplesDeferred is what carries the unmet request over
        // from choosePixelFormat.
        error_code = VYN_RETRY;
        if (VynOpenGLPointer::wglChoosePixelFormat) {
            destroyContext();
            return false;
        }
    }
    initGL();
    glDrainErrors();
    return true;
}

void VynOpenGL::destroyContext()
{
    if (glContext == 0)
        return;
    Platform::GLSystem& gl = *vynPlatform().gl;
    // Pending commands finish while the context is still current, and it is released from the
    // thread before it is destroyed. The zeroed handles turn a second call into a no-op.
    glFinish();
    gl.makeCurrent(0, 0);
    gl.destroyContext(glContext);
    VynWGL::bindWindow(0);
    glContext = 0;
    deviceContext = 0;
    window = 0;
}

// Needs a current context. Blending weighs by source alpha: at 0.25 a pixel takes a quarter of the
// new colour and three quarters of the old. GL_LEQUAL lets a fragment at the stored depth pass
// once depth testing is on, which is not switched on here.
void VynOpenGL::initGL()
{
    glEnable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glClearStencil(0);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
}

void VynOpenGL::nextFrame()
{
    if (glContext == 0)
        return;
    // The swap comes first, so the clear prepares the back buffer for the next frame and does not
    // wipe the finished one; stencil is left alone.
    nextFrameNoClr();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void VynOpenGL::nextFrameNoClr()
{
    if (glContext == 0)
        return;
    glFlush();
    vynPlatform().gl->swapBuffers(window);
}

void VynOpenGL::setRegion(RECT const& region)
{
    // Left 10, bottom 20, right 650 and top 500 give a viewport at 10, 20 of 640 by 480. GL
    // rejects a negative size and keeps the previous viewport.
    glViewport(region.left, region.bottom, region.right - region.left, region.top - region.bottom);
}

CString VynOpenGL::getErrorStr()
{
    switch (error_code) {
    case VYN_NO_ERROR: return "VYN_NO_ERROR";
    case VYN_RETRY: return "VYN_RETRY";
    case VYN_TABLE_ENTRY: return "VYN_TABLE_ENTRY";
    case VYN_GENERAL_FAULT: return "VYN_GENERAL_FAULT";
    case VYN_CONFIG_UNSUPPORTED: return "VYN_CONFIG_UNSUPPORTED";
    case VYN_CONFIG_REJECTED: return "VYN_CONFIG_REJECTED";
    case VYN_PFD_SET_FAILED: return "VYN_PFD_SET_FAILED";
    case VYN_CONTEXT_CREATION_FAILED: return "VYN_CONTEXT_CREATION_FAILED";
    case VYN_CONTEXT_BINDING_FAILED: return "VYN_CONTEXT_BINDING_FAILED";
    case VYN_BAD_IMAGE: return "VYN_BAD_IMAGE";
    default: return "undefined gl-error";
    }
}

bool VynOpenGL::linkCallingThread()
{
    Platform::GLSystem& gl = *vynPlatform().gl;
    if (glContext == 0 || !gl.onOwnerThread())
        return false;
    return gl.makeCurrent(window, glContext);
}

void VynOpenGL::resetClassState()
{
    // Touches class-wide data only: an instance keeps its window and context, which destroyContext
    // releases.
    state = VynGLRenderState{};
    error_code = VYN_NO_ERROR;
    descriptor = VynPixelFormatDescriptor{};
    descriptorFilled = false;
    chosenFormat = 0;
    samplesDeferred = false;
    VynOpenGLPointer::reset();
    VynWGL::reset();
    MatrixMath::__eye4(vynEnvironmentMatrix);
}

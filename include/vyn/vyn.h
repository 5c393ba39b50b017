// The engine object: the renderer itself (it derives from it), the owner of
// the frame-buffer request and the driver of the frame loop. The window, its
// placement and the display mode belong to the window context `context`.
//
// Use: resizeWindow, lockRegion, create, optionally applyWindowScreen,
// assign, execute (returns when the loop ends), terminate.
#pragma once

#include "include/math/basic.h"
#include "include/math/matrix.h"
#include "include/string/str_class.h"
#include "include/vyn/vyn_archive.h"
#include "include/vyn/vyn_view.h"
#include "include/vyn/vyn_context.h"
#include "include/vyn/vyn_mouse.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_platform.h"
#include "include/vyn/vyn_timing.h"

inline RECT rect(int left, int top, int right, int bottom)
{
    return RECT{left, top, right, bottom};
}

using VynReleaseProcedure = void (*)();

template <class Renderer>
class Vyn : public Renderer {
public:
    Vyn() = default;

    // Opens the window and its rendering context; a multisample request may
    // take a second window (see VynOpenGL::createContext).
    bool create(bool fullScreen)
    {
        pbufferBound = false;
        for (;;) {
            // X makes a window with the visual of its configuration, so the
            // configuration is chosen first.
            if (!Renderer::choosePixelFormat(bufferConfig)) {
                // Without a display no format can be had: that is the
                // window's failure, not an unsupported request.
                errorFromWindow = !context.displayReachable();
                return false;
            }
            context.setPixelFormat(Renderer::pixelFormat());
            HWND const window = context.createWindow(fullScreen);
            if (!window) {
                errorFromWindow = true;
                return false;
            }
            if (Renderer::createContext(window, bufferConfig)) {
                RECT const& placed = context.windowLocation();
                Renderer::setRegion(rect(0, placed.bottom - placed.top, placed.right - placed.left, 0));
                refreshClientSize();
                return true;
            }
            context.destroyWindow();
            if (Renderer::getErrorCode() != Renderer::VYN_RETRY) {
                errorFromWindow = false;
                return false;
            }
        }
    }

    // The frame loop: timing, mouse, the frame procedure, the window's
    // messages, the end of the frame. The iteration in which the procedure
    // returns false or the window closes still completes; then the loop ends.
    void execute()
    {
        if (!frameProcedure)
            return;
        bool goOn = true;
        do {
            vynTiming.update();
            vynMouse.update();
            goOn = frameProcedure() && !context.closing;
            MSG message;
            while (vynPlatform().windows->nextEvent(message))
                process(message);
            // A window closed during the messages takes no further frame.
            goOn = goOn && !context.closing;
            Renderer::nextFrame();
        } while (goOn);
    }

    // A closing message terminates the engine (once); every other message
    // goes to the window procedure.
    void process(MSG const& message)
    {
        bool const closingMessage = message.type == Platform::WindowEventType::Close ||
                                    message.type == Platform::WindowEventType::Destroy;
        if (closingMessage && !context.closing)
            terminate();
        else
            context.WndProc(message);
    }

    // Drops a pbuffer binding, destroys the rendering context, restores the
    // display mode and destroys the window. A second call does nothing more.
    void terminate()
    {
        // However the end comes (the client's own call or a closing message
        // in the loop), the owner gives its GL objects back while the
        // context still exists.
        if (VynReleaseProcedure const release = releaseProcedure) {
            releaseProcedure = nullptr;
            if (Renderer::getGLContext())
                release();
        }
        unbindPBuffer();
        Renderer::destroyContext();
        context.terminate();
    }

    void assign(VynFrameProcedure procedure) { frameProcedure = procedure; }
    // Called once by the next terminate, before the context goes.
    void assignRelease(VynReleaseProcedure procedure) { releaseProcedure = procedure; }

    // What the last failed create ran into.
    CString errorStr() const
    {
        if (errorFromWindow)
            return CString("Context returns (") + IntToStr(context.errorCode()) + "): " + context.errorStr();
        return CString("System ") + Renderer::name() + " returns (" + IntToStr(Renderer::getErrorCode()) +
               "): " + Renderer::getErrorStr();
    }

    void resizeWindow(unsigned int width, unsigned int height)
    {
        context.resizeWindow(width, height);
        if (!pbufferBound)
            refreshClientSize();
    }

    bool applyWindowScreen(unsigned long refreshRate)
    {
        bool const applied = context.applyWindowScreen(refreshRate);
        if (!pbufferBound)
            refreshClientSize();
        return applied;
    }

    RECT const& windowLocation() const { return context.windowLocation(); }
    void lockRegion() { regionLocked = true; }

    // Selects a view for drawing: its viewport (unless the region is locked),
    // then its modelview and projection. The environment matrix takes the
    // view's rotation (its inverse modelview without the translation), so
    // that environment-mapped layers follow the camera.
    template <class T>
    void pick(VynAspect<T> const& view)
    {
        if (!regionLocked)
            Renderer::setRegion(transform(view.viewport));
        Renderer::loadModelview(view.modelview);
        Renderer::loadProjection(view.projection);
        MatrixMath::__copy11(view.inverseModelview, vynEnvironmentMatrix);
    }

    void unbindPBuffer()
    {
        if (!pbufferBound)
            return;
        Renderer::unbindPBufferObject();
        refreshClientSize();
        pbufferBound = false;
    }

    // A region in fractions of the client area (its second value the lower
    // edge from the bottom) as pixels, truncated towards zero.
    RECT transform(BasicMath::TFloatRect const& region) const
    {
        float const width = static_cast<float>(clientWidth);
        float const height = static_cast<float>(clientHeight);
        return rect(static_cast<int>(width * region.left), static_cast<int>(height * region.bottom),
                    static_cast<int>(width * region.right), static_cast<int>(height * region.top));
    }

    VynFrameProcedure frameProcedure = nullptr;
    VynReleaseProcedure releaseProcedure = nullptr;
    bool errorFromWindow = false;
    bool regionLocked = false;
    bool pbufferBound = false;
    int clientWidth = 0;
    int clientHeight = 0;
    // The engine's texture archive; the client opens it after the window.
    VynArchive<Renderer> archive;
    VynVisualConfig bufferConfig = vynDefaultBufferConfig;
    float pixelAspect = 0;

private:
    void refreshClientSize()
    {
        pixelAspect = context.pixelAspectf();
        auto const [width, height] = context.clientSize();
        clientWidth = static_cast<int>(width);
        clientHeight = static_cast<int>(height);
    }
};

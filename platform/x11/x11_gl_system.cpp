// GLX 1.3 frame-buffer configurations, contexts, swaps and entry points.
#include "platform/x11/x11_connection.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/frame_buffer_match.h"

namespace Platform::X11 {
namespace {

// `name` is one whole word of the blank-separated `list`.
bool listed(char const* list, char const* name)
{
    if (!list || !name || !*name)
        return false;
    std::size_t const length = std::strlen(name);
    // strstr also finds parts of longer names. Looking for GLX_EXT_swap_control in
    // "GLX_EXT_swap_control_tear GLX_EXT_swap_control", the first hit fails because '_' follows
    // it; the search goes on one character later and accepts the second.
    for (char const* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        // The order matters: at[-1] may be read only when `at` is not the start of the list.
        bool const startsWord = at == list || at[-1] == ' ';
        bool const endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

int attribute(Display* dpy, GLXFBConfig config, int name)
{
    // Stays 0 if the query fails, so a failed query reads as an absent feature.
    int value = 0;
    glXGetFBConfigAttrib(dpy, config, name, &value);
    return value;
}

unsigned int bits(Display* dpy, GLXFBConfig config, int name)
{
    int const value = attribute(dpy, config, name);
    return value > 0 ? static_cast<unsigned int>(value) : 0;
}

// Hands out ids and takes them back; an id is looked up in the tables below before GLX sees it, so
// one that was destroyed or not made here is refused. Methods that talk to GLX go through
// glxDisplay() and fail without a display, off the owner thread or below GLX 1.3. Where a request
// can fail on the server, they clear the recorded X errors before it and count them after it.
class X11GLSystem : public GLSystem {
public:
    bool chooseConfig(FrameBufferRequest const& request, FrameBufferConfig& chosen) override;
    bool multisampleSupported() override;
    ContextId createContext(WindowId window) override;
    bool makeCurrent(WindowId window, ContextId context) override;
    bool destroyContext(ContextId context) override;
    bool createPBuffer(PBufferRequest const& request, PBufferInfo& made) override;
    bool makePBufferCurrent(PBufferId pbuffer) override;
    bool destroyPBuffer(PBufferId pbuffer) override;
    bool swapBuffers(WindowId window) override;
    bool setSwapInterval(WindowId window, int interval) override;
    void* procAddress(char const* name) override;
    std::string glExtensions() override;
    bool integer(unsigned int query, int& value) override;
    std::string windowSystemExtensions() override;
    bool onOwnerThread() override { return connection.onOwnerThread(); }

private:
    Connection& connection = Connection::instance();
    // Contexts from createContext() only. Those of pbuffers live in pbuffers_, so makeCurrent()
    // and destroyContext() do not accept them.
    std::set<GLXContext> contexts_;
    // Each pbuffer has one context of its own, made and destroyed together with it.
    std::map<GLXPbuffer, GLXContext> pbuffers_;

    // The display when GLX 1.3 or later is there.
    Display* glxDisplay();
    bool versionAtLeast(Display* dpy, int major, int minor);
    GLXContext known(ContextId context) const;
    WindowRecord* record(WindowId window);
};

// The minor number counts only when the major ones are equal: 2.0 satisfies a demand for 1.3, and
// so does 1.4, but 1.2 does not.
bool X11GLSystem::versionAtLeast(Display* dpy, int major, int minor)
{
    int haveMajor = 0;
    int haveMinor = 0;
    if (!glXQueryVersion(dpy, &haveMajor, &haveMinor))
        return false;
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

Display* X11GLSystem::glxDisplay()
{
    Display* dpy = connection.display();
    return dpy && versionAtLeast(dpy, 1, 3) ? dpy : nullptr;
}

// Compares numbers instead of turning the id back into a pointer, so an unknown id is not
// dereferenced. Id 0 finds nothing, because null contexts are not inserted.
GLXContext X11GLSystem::known(ContextId context) const
{
    for (GLXContext kept : contexts_) {
        if (reinterpret_cast<std::uintptr_t>(kept) == context)
            return kept;
    }
    return nullptr;
}

// The pointer leads into the shared window map; it holds until that window's entry is erased.
WindowRecord* X11GLSystem::record(WindowId window)
{
    auto found = connection.windows.find(window);
    return found == connection.windows.end() ? nullptr : &found->second;
}

// Colour bits leave alpha out while accumulation bits include it: 8 bits in each channel give
// colorBits 24 with alphaBits 8, and 16 in each accumulation channel give 64. The id is not set
// here; chooseConfig() fills it in.
FrameBufferConfig describe(Display* dpy, GLXFBConfig config)
{
    FrameBufferConfig described;
    described.colorBits = bits(dpy, config, GLX_RED_SIZE) + bits(dpy, config, GLX_GREEN_SIZE) +
                          bits(dpy, config, GLX_BLUE_SIZE);
    described.alphaBits = bits(dpy, config, GLX_ALPHA_SIZE);
    described.depthBits = bits(dpy, config, GLX_DEPTH_SIZE);
    described.stencilBits = bits(dpy, config, GLX_STENCIL_SIZE);
    described.accumBits = bits(dpy, config, GLX_ACCUM_RED_SIZE) + bits(dpy, config, GLX_ACCUM_GREEN_SIZE) +
                          bits(dpy, config, GLX_ACCUM_BLUE_SIZE) + bits(dpy, config, GLX_ACCUM_ALPHA_SIZE);
    described.auxBuffers = bits(dpy, config, GLX_AUX_BUFFERS);
    // The sample count matters only with a sample buffer; without one it is reported as 0.
    described.samples = bits(dpy, config, GLX_SAMPLE_BUFFERS) != 0 ? bits(dpy, config, GLX_SAMPLES) : 0;
    return described;
}

// `chosen` is written only on success. The GLX_SAMPLE_BUFFERS value is a minimum as well, so a
// request without samples can still bring back multisampled candidates; their described sample
// count lets the matching tell them apart.
bool X11GLSystem::chooseConfig(FrameBufferRequest const& request, FrameBufferConfig& chosen)
{
    Display* dpy = glxDisplay();
    if (!dpy)
        return false;
    // GLX takes sizes as minimums only; it is asked for what every candidate
    // must have, and the sizes are matched here.
    int const needs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                         GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_DOUBLEBUFFER, True, GLX_STEREO, False,
                         GLX_SAMPLE_BUFFERS, request.samples != 0 ? 1 : 0, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), needs, &count);
    if (!configs)
        return false;
    // Those with a visual; those on the screen's own depth come first.
    std::vector<GLXFBConfig> onScreenDepth;
    std::vector<GLXFBConfig> withVisual;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* info = glXGetVisualFromFBConfig(dpy, configs[i]);
        if (!info)
            continue;
        if (info->depth == DefaultDepth(dpy, DefaultScreen(dpy)))
            onScreenDepth.push_back(configs[i]);
        withVisual.push_back(configs[i]);
        XFree(info);
    }
    // Frees the array alone. The configuration handles copied out of it belong to the display and
    // stay valid.
    XFree(configs);
    // The second list contains the first, so it matters only when nothing on the screen's depth
    // was accepted.
    for (std::vector<GLXFBConfig> const* candidates : {&onScreenDepth, &withVisual}) {
        std::vector<FrameBufferConfig> described;
        for (GLXFBConfig config : *candidates)
            described.push_back(describe(dpy, config));
        // `described` is built in the order of the candidates, so the returned index fits both
        // lists; a negative one means no match.
        int const best = closestFrameBuffer(request, described);
        if (best >= 0) {
            chosen = described[static_cast<std::size_t>(best)];
            // The id is all the caller gets; the handle is kept so that Connection::config() can
            // find it again.
            chosen.id = connection.keepConfig((*candidates)[static_cast<std::size_t>(best)]);
            return true;
        }
    }
    return false;
}

bool X11GLSystem::multisampleSupported()
{
    Display* dpy = glxDisplay();
    if (!dpy)
        return false;
    // Multisampling became part of GLX itself in 1.4; before that it is there only if the
    // extension is listed.
    return versionAtLeast(dpy, 1, 4) || listed(glXQueryExtensionsString(dpy, DefaultScreen(dpy)), "GLX_ARB_multisample");
}

ContextId X11GLSystem::createContext(WindowId window)
{
    Display* dpy = glxDisplay();
    WindowRecord* found = dpy ? record(window) : nullptr;
    // A window made without a GL configuration has nothing a context could be created for.
    if (!found || !found->config)
        return 0;
    connection.takeErrors();
    GLXContext const context = glXCreateNewContext(dpy, found->config, GLX_RGBA_TYPE, nullptr, True);
    // Creation errors arrive asynchronously, so a non-null context is no proof of success.
    // takeErrors() waits for the server's answer, and a context that came with an error is
    // destroyed instead of being registered.
    if (connection.takeErrors().count != 0) {
        if (context)
            glXDestroyContext(dpy, context);
        return 0;
    }
    if (!context)
        return 0;
    contexts_.insert(context);
    return reinterpret_cast<std::uintptr_t>(context);
}

bool X11GLSystem::makeCurrent(WindowId window, ContextId context)
{
    Display* dpy = glxDisplay();
    if (!dpy)
        return false;
    // Both ids 0 releases the current context. A window with context 0 is refused below, because
    // known(0) finds nothing.
    if (window == 0 && context == 0)
        return glXMakeContextCurrent(dpy, None, None, nullptr);
    GLXContext const kept = known(context);
    WindowRecord* found = record(window);
    if (!kept || !found || !found->glxWindow)
        return false;
    connection.takeErrors();
    Bool const made = glXMakeContextCurrent(dpy, found->glxWindow, found->glxWindow, kept);
    // When the call itself reports failure, takeErrors() is skipped and its errors stay recorded
    // until the next call of it.
    return made && connection.takeErrors().count == 0;
}

bool X11GLSystem::destroyContext(ContextId context)
{
    Display* dpy = glxDisplay();
    GLXContext const kept = dpy ? known(context) : nullptr;
    if (!kept)
        return false;
    // GLX puts off the destruction of a current context until it is released, so it is released
    // first. This covers the calling thread's current context.
    if (glXGetCurrentContext() == kept)
        glXMakeContextCurrent(dpy, None, None, nullptr);
    glXDestroyContext(dpy, kept);
    contexts_.erase(kept);
    // Errors from the teardown are dropped here, so they are not blamed on a later request.
    connection.takeErrors();
    return true;
}

bool X11GLSystem::createPBuffer(PBufferRequest const& request, PBufferInfo& made)
{
    // Cleared first, so that after any failure the caller sees an empty result and not an old one.
    made = PBufferInfo{};
    Display* dpy = glxDisplay();
    if (!dpy || request.width == 0 || request.height == 0)
        return false;
    // Unlike in chooseConfig(), the sizes here are plain minimums and GLX's own sorting decides:
    // the first configuration returned is used. The list stays open so that the multisample pair
    // can be added before the closing None.
    std::vector<int> attributes = {
        GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
        GLX_STEREO, False, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
        GLX_ALPHA_SIZE, static_cast<int>(request.alphaBits), GLX_DEPTH_SIZE, static_cast<int>(request.depthBits),
        GLX_STENCIL_SIZE, static_cast<int>(request.stencilBits)};
    if (request.samples != 0)
        attributes.insert(attributes.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, static_cast<int>(request.samples)});
    attributes.push_back(None);
    connection.takeErrors();
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), attributes.data(), &count);
    // An empty but non-null array still has to be freed.
    if (!configs || count == 0) {
        if (configs)
            XFree(configs);
        return false;
    }
    GLXFBConfig const config = configs[0];
    XFree(configs);
    int const size[] = {GLX_PBUFFER_WIDTH, static_cast<int>(request.width), GLX_PBUFFER_HEIGHT,
                        static_cast<int>(request.height), GLX_PRESERVED_CONTENTS, True, None};
    GLXPbuffer const pbuffer = glXCreatePbuffer(dpy, config, size);
    // Not attempted without a pbuffer; the null context then leads into the cleanup below.
    GLXContext const context = pbuffer ? glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    // Either half may exist when the other failed, so each is tested before it is destroyed. The
    // second takeErrors() discards what the cleanup itself causes.
    if (connection.takeErrors().count != 0 || !context) {
        if (context)
            glXDestroyContext(dpy, context);
        if (pbuffer)
            glXDestroyPbuffer(dpy, pbuffer);
        connection.takeErrors();
        return false;
    }
    unsigned int width = 0;
    unsigned int height = 0;
    // Asks for the size actually allocated, and reports that to the caller in place of the
    // requested one.
    glXQueryDrawable(dpy, pbuffer, GLX_WIDTH, &width);
    glXQueryDrawable(dpy, pbuffer, GLX_HEIGHT, &height);
    pbuffers_[pbuffer] = context;
    made.id = pbuffer;
    made.width = static_cast<int>(width);
    made.height = static_cast<int>(height);
    return true;
}

bool X11GLSystem::makePBufferCurrent(PBufferId pbuffer)
{
    Display* dpy = glxDisplay();
    // Without a display the search is skipped and end() stands for "not found", so one test covers
    // both cases.
    auto found = dpy ? pbuffers_.find(pbuffer) : pbuffers_.end();
    if (found == pbuffers_.end())
        return false;
    connection.takeErrors();
    Bool const made = glXMakeContextCurrent(dpy, found->first, found->first, found->second);
    return made && connection.takeErrors().count == 0;
}

bool X11GLSystem::destroyPBuffer(PBufferId pbuffer)
{
    Display* dpy = glxDisplay();
    auto found = dpy ? pbuffers_.find(pbuffer) : pbuffers_.end();
    if (found == pbuffers_.end())
        return false;
    if (glXGetCurrentContext() == found->second)
        glXMakeContextCurrent(dpy, None, None, nullptr);
    glXDestroyContext(dpy, found->second);
    glXDestroyPbuffer(dpy, found->first);
    // Erased last, since the calls above still read both handles through the iterator.
    pbuffers_.erase(found);
    connection.takeErrors();
    return true;
}

bool X11GLSystem::swapBuffers(WindowId window)
{
    Display* dpy = glxDisplay();
    WindowRecord* found = dpy ? record(window) : nullptr;
    if (!found || !found->glxWindow)
        return false;
    // True means the swap was issued. Errors are not collected here, which would need a round trip
    // to the server for each frame; they stay recorded for the next takeErrors().
    glXSwapBuffers(dpy, found->glxWindow);
    return true;
}

bool X11GLSystem::setSwapInterval(WindowId window, int interval)
{
    Display* dpy = glxDisplay();
    WindowRecord* found = dpy ? record(window) : nullptr;
    if (!found || !found->glxWindow)
        return false;
    // Only an advertised extension may be called: asking Mesa about swap
    // intervals it does not support ends in a null call.
    char const* extensions = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    // The three extensions are tried in this order, and the first one listed decides the result;
    // there is no falling back when it refuses.
    connection.takeErrors();
    if (listed(extensions, "GLX_EXT_swap_control")) {
        auto swapInterval = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(procAddress("glXSwapIntervalEXT"));
        // Sets the interval of this drawable. The function returns nothing, so a refusal can be
        // seen only as an X error.
        swapInterval(dpy, found->glxWindow, interval);
        return connection.takeErrors().count == 0;
    }
    if (listed(extensions, "GLX_MESA_swap_control")) {
        auto swapInterval = reinterpret_cast<int (*)(unsigned int)>(procAddress("glXSwapIntervalMESA"));
        // This one and the SGI call take no drawable and act on the current context; `window` has
        // merely been checked. The sign is tested before the cast, which would turn -1 into
        // 4294967295.
        return interval >= 0 && swapInterval(static_cast<unsigned int>(interval)) == 0;
    }
    if (listed(extensions, "GLX_SGI_swap_control")) {
        auto swapInterval = reinterpret_cast<int (*)(int)>(procAddress("glXSwapIntervalSGI"));
        // The SGI extension has no interval 0, so a request to turn synchronisation off fails here
        // without a call.
        return interval > 0 && swapInterval(interval) == 0;
    }
    return false;
}

void* X11GLSystem::procAddress(char const* name)
{
    if (!name || !glxDisplay())
        return nullptr;
    // A non-null pointer does not prove that the function is supported: GLX may return a stub for
    // a name it does not know. Callers check the extension list first, as setSwapInterval() does.
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<GLubyte const*>(name)));
}

std::string X11GLSystem::glExtensions()
{
    // glGetString needs a current context; without one the answer is an empty string.
    if (!glxDisplay() || !glXGetCurrentContext())
        return std::string();
    char const* text = reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS));
    return text ? text : "";
}

// `value` is written only on success. `query` must name a state of a single number, since there is
// room for one GLint; GL_VIEWPORT, for one, writes four.
bool X11GLSystem::integer(unsigned int query, int& value)
{
    if (!glxDisplay() || !glXGetCurrentContext())
        return false;
    // An error other GL code left queued is not this query's: it is taken
    // first, so that a good answer never counts as failed. Bounded: a lost
    // context reports an error on every call.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint answer = 0;
    glGetIntegerv(query, &answer);
    // The queue was emptied above, so an error now comes from this query, such as an enum the
    // context does not know.
    if (glGetError() != GL_NO_ERROR)
        return false;
    value = answer;
    return true;
}

std::string X11GLSystem::windowSystemExtensions()
{
    Display* dpy = glxDisplay();
    if (!dpy)
        return std::string();
    char const* text = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    return text ? text : "";
}

}  // namespace

GLSystem& glSystem()
{
    static X11GLSystem system;
    return system;
}

}  // namespace Platform::X11

/*
 * Simulates a GL system with lists of live ids and public records. Contexts and pbuffers get ids
 * counting up from 1, so 0 can mean none, and binding and destruction check those lists. Binding a
 * window's context clears the current pbuffer, and binding a pbuffer clears the current window and
 * context. Calls that change state are refused off the constructing thread, and a refused call
 * leaves the current bindings as they were.
 */
#include "platform/fake/fake_gl_context.h"

#include <algorithm>

#include "platform/fake/fake_window_system.h"

namespace Platform {
namespace {

// What procAddress hands out for every name not refused, as a real driver
// answers for any name.
char lookupTarget;

}  // namespace

FakeGLSystem::FakeGLSystem(FakeWindowSystem* windows) : windows_(windows), owner_(std::this_thread::get_id()) {}

bool FakeGLSystem::onOwnerThread()
{
    return std::this_thread::get_id() == owner_;
}

bool FakeGLSystem::windowAlive(WindowId window) const
{
    // Without a window system to ask, any nonzero id counts as a live window.
    if (!windows_)
        return window != 0;
    FakeWindowSystem::Window const* found = windows_->find(window);
    return found && found->alive;
}

bool FakeGLSystem::contextAlive(ContextId context) const
{
    return std::find(live_.begin(), live_.end(), context) != live_.end();
}

bool FakeGLSystem::chooseConfig(FrameBufferRequest const& request, FrameBufferConfig& chosen)
{
    if (!onOwnerThread())
        return false;
    // Logged before the decision, so refused requests are in the list too.
    requests.push_back(request);
    bool const ok = accepts ? accepts(request) : request.samples <= maxSamples;
    if (!ok)
        return false;
    // The id is the number of requests so far, so refusals leave gaps: if the first and third
    // requests are accepted and the second is not, the ids are 1 and 3.
    chosen.id = static_cast<FrameBufferConfigId>(requests.size());
    chosen.colorBits = request.colorBits;
    chosen.alphaBits = request.alphaBits;
    chosen.depthBits = request.depthBits;
    chosen.stencilBits = request.stencilBits;
    chosen.accumBits = request.accumBits;
    chosen.auxBuffers = request.auxBuffers;
    chosen.samples = request.samples;
    // The parameter hides the member of the same name, hence this->.
    this->chosen.push_back(chosen);
    return true;
}

bool FakeGLSystem::multisampleSupported()
{
    return maxSamples > 0;
}

ContextId FakeGLSystem::createContext(WindowId window)
{
    if (!onOwnerThread() || failCreateContext || !windowAlive(window))
        return 0;
    ++contextsCreated;
    live_.push_back(nextContext_);
    return nextContext_++;
}

bool FakeGLSystem::makeCurrent(WindowId window, ContextId context)
{
    if (!onOwnerThread())
        return false;
    // Releasing comes before the failure checks, so it succeeds even with failMakeCurrent set.
    if (window == 0 && context == 0) {
        currentWindow = 0;
        currentContext = 0;
        currentPBuffer = 0;
        return true;
    }
    if (failMakeCurrent || !contextAlive(context) || !windowAlive(window))
        return false;
    currentWindow = window;
    currentContext = context;
    currentPBuffer = 0;
    return true;
}

bool FakeGLSystem::destroyContext(ContextId context)
{
    if (!onOwnerThread() || !contextAlive(context))
        return false;
    live_.erase(std::find(live_.begin(), live_.end(), context));
    // A destroyed context must not stay current, or glExtensions and integer would go on
    // answering.
    if (currentContext == context) {
        currentContext = 0;
        currentWindow = 0;
    }
    ++contextsDestroyed;
    return true;
}

bool FakeGLSystem::createPBuffer(PBufferRequest const& request, PBufferInfo& made)
{
    made = PBufferInfo{};
    if (!onOwnerThread())
        return false;
    pbufferRequests.push_back(request);
    // The request is already logged; a zero size or too many samples fails just as a failure set
    // by the test does.
    if (failCreatePBuffer || request.width == 0 || request.height == 0 || request.samples > maxSamples)
        return false;
    pbuffers_.push_back(nextPBuffer_);
    made.id = nextPBuffer_++;
    made.width = static_cast<int>(request.width);
    made.height = static_cast<int>(request.height);
    return true;
}

bool FakeGLSystem::makePBufferCurrent(PBufferId pbuffer)
{
    if (!onOwnerThread() || failMakeCurrent || std::find(pbuffers_.begin(), pbuffers_.end(), pbuffer) == pbuffers_.end())
        return false;
    currentPBuffer = pbuffer;
    // With no context id current, glExtensions and integer give no answers while a pbuffer is
    // bound.
    currentWindow = 0;
    currentContext = 0;
    return true;
}

bool FakeGLSystem::destroyPBuffer(PBufferId pbuffer)
{
    auto found = std::find(pbuffers_.begin(), pbuffers_.end(), pbuffer);
    if (!onOwnerThread() || found == pbuffers_.end())
        return false;
    pbuffers_.erase(found);
    if (currentPBuffer == pbuffer)
        currentPBuffer = 0;
    return true;
}

bool FakeGLSystem::swapBuffers(WindowId window)
{
    if (!onOwnerThread() || !windowAlive(window))
        return false;
    ++swaps;
    return true;
}

bool FakeGLSystem::setSwapInterval(WindowId window, int interval)
{
    if (!onOwnerThread() || !swapControl || !windowAlive(window))
        return false;
    swapInterval = interval;
    return true;
}

void* FakeGLSystem::procAddress(char const* name)
{
    if (!onOwnerThread() || !name)
        return nullptr;
    lookups.emplace_back(name);
    // The address only marks a name as found: it points to a char and must not be called.
    return refused.count(name) ? nullptr : &lookupTarget;
}

std::string FakeGLSystem::glExtensions()
{
    return currentContext ? gl : std::string();
}

bool FakeGLSystem::integer(unsigned int query, int& value)
{
    auto const known = integers.find(query);
    if (!onOwnerThread() || !currentContext || known == integers.end())
        return false;
    value = known->second;
    return true;
}

std::string FakeGLSystem::windowSystemExtensions()
{
    return glx;
}

}  // namespace Platform

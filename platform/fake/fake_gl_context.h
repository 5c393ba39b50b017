// A GL system without a display, for tests: configurations, contexts and
// swaps are records; extension strings, integer answers, the entry points it
// refuses and the configurations it accepts are set by the test. Like the X11
// version it refuses every call from a thread other than the one that
// constructed it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl_context.h"

namespace Platform {

class FakeWindowSystem;

class FakeGLSystem : public GLSystem {
public:
    // With `windows`, contexts and swaps need a live window of that fake.
    explicit FakeGLSystem(FakeWindowSystem* windows = nullptr);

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
    bool onOwnerThread() override;

    // Set by the test. `accepts` null: every request with samples <= maxSamples.
    std::function<bool(FrameBufferRequest const&)> accepts;
    unsigned int maxSamples = 4;
    bool failCreateContext = false;
    bool failMakeCurrent = false;
    bool failCreatePBuffer = false;
    std::string gl;                // GL extension string
    std::string glx;               // window-system extension string
    bool swapControl = false;      // setSwapInterval succeeds
    // Integer queries answered, with a current context.
    std::map<unsigned int, int> integers;
    // Entry points procAddress has no address for.
    std::set<std::string> refused;

    // Recorded.
    std::vector<FrameBufferRequest> requests;  // every chooseConfig call
    std::vector<FrameBufferConfig> chosen;     // every configuration handed out
    std::vector<std::string> lookups;          // every procAddress name
    unsigned int contextsCreated = 0;
    unsigned int contextsDestroyed = 0;
    unsigned int swaps = 0;
    int swapInterval = -1;                     // last interval set, -1 none
    WindowId currentWindow = 0;
    ContextId currentContext = 0;
    std::vector<PBufferRequest> pbufferRequests;  // every createPBuffer call
    PBufferId currentPBuffer = 0;

    bool contextAlive(ContextId context) const;

private:
    bool windowAlive(WindowId window) const;

    FakeWindowSystem* windows_;
    std::thread::id owner_;
    std::vector<ContextId> live_;
    std::vector<PBufferId> pbuffers_;
    PBufferId nextPBuffer_ = 1;
    ContextId nextContext_ = 1;
};

}  // namespace Platform

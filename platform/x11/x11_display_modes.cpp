// Display modes through XRandR 1.2 on the first connected output.
#include "platform/x11/x11_connection.h"

#include <X11/extensions/Xrandr.h>

#include <csignal>
#include <cmath>
#include <iterator>
#include <vector>

namespace Platform::X11 {
namespace {

// What the screen looked like before the first switch.
struct SavedCrtc {
    // The same structure also describes the state apply() is to set, so switching, undoing a
    // failed switch and restoring all take one path.
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0;
    int y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    int screenWidth = 0;
    int screenHeight = 0;
    int screenWidthMM = 0;
    int screenHeightMM = 0;
};

// Resources of the screen for one operation.
class Resources {
public:
    // Asks for the configuration the server already knows, without making it probe the outputs
    // again. A null result is allowed for: mode() then finds nothing and output() returns 0.
    explicit Resources(Display* dpy) : resources(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy))) {}
    ~Resources()
    {
        if (resources)
            XRRFreeScreenResources(resources);
    }
    // A copy would free the same resources twice.
    Resources(Resources const&) = delete;
    Resources& operator=(Resources const&) = delete;

    // The result points into `resources`, so it is valid only while this object lives. Null when
    // no listed mode has the id, which includes 0 for a CRTC that is off.
    XRRModeInfo const* mode(RRMode id) const
    {
        for (int i = 0; resources && i < resources->nmode; ++i) {
            if (resources->modes[i].id == id)
                return &resources->modes[i];
        }
        return nullptr;
    }

    XRRScreenResources* resources;
};

// The description of one output for one operation; null `info` when there is none.
class OutputInfo {
public:
    // Output 0 is what output() returns when it finds nothing, null resources included, so the
    // query is not made with a null resource pointer.
    OutputInfo(Display* dpy, Resources const& resources, RROutput output)
        : info(output ? XRRGetOutputInfo(dpy, resources.resources, output) : nullptr)
    {
    }
    ~OutputInfo()
    {
        if (info)
            XRRFreeOutputInfo(info);
    }
    OutputInfo(OutputInfo const&) = delete;
    OutputInfo& operator=(OutputInfo const&) = delete;

    XRROutputInfo* info;
};

// Pixels per second divided by pixels per frame, blanking included, rounded to whole hertz: a dot
// clock of 148500000 with totals of 2200 by 1125 gives 148500000 / 2475000 = 60. A mode with a
// zero total gives 0 instead of a division by zero.
int refreshRate(XRRModeInfo const& mode)
{
    double const dots = static_cast<double>(mode.hTotal) * static_cast<double>(mode.vTotal);
    return dots > 0 ? static_cast<int>(std::lround(static_cast<double>(mode.dotClock) / dots)) : 0;
}

// Storage size of a pixel, not its depth: where the server keeps depth 24 in 32-bit units, this
// returns 32. Without a matching format the depth itself is returned.
unsigned int bitsPerPixel(Display* dpy)
{
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
    unsigned int bits = static_cast<unsigned int>(DefaultDepth(dpy, DefaultScreen(dpy)));
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == DefaultDepth(dpy, DefaultScreen(dpy)))
            bits = static_cast<unsigned int>(formats[i].bits_per_pixel);
    }
    if (formats)
        XFree(formats);
    return bits;
}

// While a mode is switched, the first SIGINT, SIGTERM or SIGHUP (the terminal
// closed) asks the program to close in order, which restores the mode; a
// second one ends it the default way. Back in the original mode the
// signals are the program's as before.
constexpr int CLOSING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// Entry i belongs to CLOSING_SIGNALS[i]; the contents mean something only while handlersInstalled
// is true.
struct sigaction previousActions[std::size(CLOSING_SIGNALS)];
bool handlersInstalled = false;
// A signal handler takes no argument of ours, so the flag to raise is reached through this
// pointer.
std::atomic<bool>* closeFlag = nullptr;
std::atomic<int> signalsSeen{0};

void onTerminationSignal(int signal)
{
    // fetch_add returns the count before this signal, so 0 marks the first one. The count is
    // shared by the three signals: SIGINT followed by SIGTERM already counts as a second request.
    if (signalsSeen.fetch_add(1) == 0 && closeFlag) {
        closeFlag->store(true);
        return;
    }
    // The signal is blocked while its handler runs, so the raised one stays pending and takes its
    // default action as soon as this function returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignalHandlers(std::atomic<bool>& flag)
{
    // Installing twice would store our own handler as the previous action, and
    // removeSignalHandlers() could no longer bring back the program's.
    if (handlersInstalled)
        return;
    // Flag and counter are set before the first sigaction, since a signal may arrive right after
    // it. Resetting the counter gives each new period of switched modes its own orderly first
    // request.
    closeFlag = &flag;
    signalsSeen = 0;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(CLOSING_SIGNALS); ++i)
        sigaction(CLOSING_SIGNALS[i], &action, &previousActions[i]);
    handlersInstalled = true;
}

void removeSignalHandlers()
{
    if (!handlersInstalled)
        return;
    for (std::size_t i = 0; i < std::size(CLOSING_SIGNALS); ++i)
        sigaction(CLOSING_SIGNALS[i], &previousActions[i], nullptr);
    handlersInstalled = false;
}

class X11DisplayModeSystem : public DisplayModeSystem {
public:
    // The connection must outlive this object, which restores at program end.
    X11DisplayModeSystem() : connection(Connection::instance()) {}
    // restore() returns at once when no switch is in force, so a program that changed nothing
    // sends no requests here.
    ~X11DisplayModeSystem() override { restore(); }
    X11DisplayModeSystem(X11DisplayModeSystem const&) = delete;
    X11DisplayModeSystem& operator=(X11DisplayModeSystem const&) = delete;

    std::vector<DisplayMode> modes() override;
    bool currentMode(DisplayMode& mode) override;
    bool switchMode(unsigned int width, unsigned int height, int refreshRate) override;
    bool restore() override;
    bool switched() override { return switched_; }

private:
    Connection& connection;
    SavedCrtc saved_;
    // True from the first successful switch until a restore succeeds; saved_ holds the original
    // state during that time.
    bool switched_ = false;

    Display* randrDisplay();
    RROutput output(Display* dpy, Resources const& resources);
    bool apply(Display* dpy, Resources const& resources, SavedCrtc const& target);
};

// Null also on a thread that does not own the connection, as display() is. The methods that need
// RandR begin here and fail without it.
Display* X11DisplayModeSystem::randrDisplay()
{
    Display* dpy = connection.display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!dpy || !XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor))
        return nullptr;
    // CRTCs and outputs as separate objects came with RandR 1.2; the calls below depend on them.
    return major > 1 || (major == 1 && minor >= 2) ? dpy : nullptr;
}

// The primary output when it is lit, else the first connected output with a CRTC.
RROutput X11DisplayModeSystem::output(Display* dpy, Resources const& resources)
{
    if (!resources.resources)
        return 0;
    // The first lit output is taken and later replaced if the primary turns up lit. With A lit and
    // B lit and primary, A is found first, then B, and the loop ends. If B is dark, A stays. With
    // no primary set the loop runs to the end and keeps A.
    RROutput const primary = XRRGetOutputPrimary(dpy, DefaultRootWindow(dpy));
    RROutput found = 0;
    for (int i = 0; i < resources.resources->noutput && (!found || found != primary); ++i) {
        RROutput const candidate = resources.resources->outputs[i];
        OutputInfo const described(dpy, resources, candidate);
        XRROutputInfo const* info = described.info;
        if (info && info->connection == RR_Connected && info->crtc != 0 && (!found || candidate == primary))
            found = candidate;
    }
    return found;
}

// Empty when there is no usable display or lit output. Two server modes with the same size and the
// same rounded rate both appear in the list.
std::vector<DisplayMode> X11DisplayModeSystem::modes()
{
    std::vector<DisplayMode> list;
    Display* dpy = randrDisplay();
    if (!dpy)
        return list;
    Resources resources(dpy);
    OutputInfo const chosen(dpy, resources, output(dpy, resources));
    if (!chosen.info)
        return list;
    unsigned int const bits = bitsPerPixel(dpy);
    for (int i = 0; i < chosen.info->nmode; ++i) {
        if (XRRModeInfo const* mode = resources.mode(chosen.info->modes[i]))
            list.push_back({mode->width, mode->height, bits, refreshRate(*mode)});
    }
    return list;
}

// `current` is written only on success; on failure the caller's value stays as it was.
bool X11DisplayModeSystem::currentMode(DisplayMode& current)
{
    Display* dpy = randrDisplay();
    if (!dpy)
        return false;
    Resources resources(dpy);
    OutputInfo const chosen(dpy, resources, output(dpy, resources));
    if (!chosen.info)
        return false;
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources.resources, chosen.info->crtc);
    if (!crtc)
        return false;
    XRRModeInfo const* mode = resources.mode(crtc->mode);
    // `mode` points into `resources`, not into the CRTC description, so it outlives this call.
    XRRFreeCrtcInfo(crtc);
    if (!mode)
        return false;
    current = {mode->width, mode->height, bitsPerPixel(dpy), refreshRate(*mode)};
    return true;
}

// Sets the CRTC and fits the screen to it: grown before, shrunk after.
bool X11DisplayModeSystem::apply(Display* dpy, Resources const& resources, SavedCrtc const& target)
{
    XRRModeInfo const* mode = resources.mode(target.mode);
    if (!mode)
        return false;
    int const width = target.screenWidth;
    int const height = target.screenHeight;
    Window const root = DefaultRootWindow(dpy);
    unsigned int screenWidth = 0;
    unsigned int screenHeight = 0;
    rootSize(dpy, screenWidth, screenHeight);
    // Compared with the size the server reports now, not with the connection's record, which may
    // be out of date after an earlier switch.
    bool const grows = width > static_cast<int>(screenWidth) || height > static_cast<int>(screenHeight);
    // Drops errors from earlier requests, so that the count taken at the end belongs to this
    // change alone.
    connection.takeErrors();
    // The server refuses a CRTC that reaches beyond the screen. Going from 1280x720 to 1920x1080,
    // the screen must therefore be enlarged first; going back, it can shrink only once the CRTC
    // has left the outer area.
    if (grows)
        XRRSetScreenSize(dpy, root, width, height, target.screenWidthMM, target.screenHeightMM);
    Status const status = XRRSetCrtcConfig(dpy, resources.resources, target.crtc, CurrentTime, target.x, target.y,
                                           target.mode, target.rotation,
                                           const_cast<RROutput*>(target.outputs.data()),
                                           static_cast<int>(target.outputs.size()));
    if (!grows && status == RRSetConfigSuccess)
        XRRSetScreenSize(dpy, root, width, height, target.screenWidthMM, target.screenHeightMM);
    // XRRSetScreenSize returns no status, so its failure shows up only as an X error, which the
    // sync in takeErrors() brings in. Being evaluated first, takeErrors() empties the record even
    // when the status is a failure.
    return connection.takeErrors().count == 0 && status == RRSetConfigSuccess;
}

bool X11DisplayModeSystem::switchMode(unsigned int width, unsigned int height, int rate)
{
    Display* dpy = randrDisplay();
    if (!dpy)
        return false;
    Resources resources(dpy);
    OutputInfo const chosen(dpy, resources, output(dpy, resources));
    XRROutputInfo const* info = chosen.info;
    if (!info)
        return false;
    RRMode wanted = 0;
    int wantedRate = -1;
    for (int i = 0; i < info->nmode; ++i) {
        XRRModeInfo const* mode = resources.mode(info->modes[i]);
        if (!mode || mode->width != width || mode->height != height)
            continue;
        int const modeRate = refreshRate(*mode);
        // With a rate given, the first mode that rounds to it wins. Rate 0 means the highest: for
        // modes of 60, 75 and 60 Hz, 60 beats the initial -1, 75 beats 60, and the last is passed
        // over. If nothing fits, `wanted` stays 0 and the call fails before changing anything.
        if (rate != 0 ? modeRate == rate && wanted == 0 : modeRate > wantedRate) {
            wanted = mode->id;
            wantedRate = modeRate;
        }
    }
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources.resources, info->crtc);
    SavedCrtc now;
    if (crtc) {
        int const screen = DefaultScreen(dpy);
        now.crtc = info->crtc;
        now.mode = crtc->mode;
        now.x = crtc->x;
        now.y = crtc->y;
        now.rotation = crtc->rotation;
        // Copied, because the array belongs to `crtc` and goes with it below.
        now.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
        unsigned int rootWidth = 0;
        unsigned int rootHeight = 0;
        rootSize(dpy, rootWidth, rootHeight);
        now.screenWidth = static_cast<int>(rootWidth);
        now.screenHeight = static_cast<int>(rootHeight);
        // Millimetres at the connection's first known dots per millimetre.
        now.screenWidthMM = DisplayWidthMM(dpy, screen) * now.screenWidth / DisplayWidth(dpy, screen);
        // For example 286 mm at 1080 lines and a root now 720 high: 286 * 720 / 1080 = 190.
        // Multiplying first keeps the integer division from losing the ratio.
        now.screenHeightMM = DisplayHeightMM(dpy, screen) * now.screenHeight / DisplayHeight(dpy, screen);
        XRRFreeCrtcInfo(crtc);
    }
    if (wanted == 0 || !crtc)
        return false;

    // Position, rotation and outputs carry over; just the mode and the screen size change.
    SavedCrtc target = now;
    target.mode = wanted;
    // The screen becomes the new mode's size, keeping its dots per millimetre.
    target.screenWidth = now.x + static_cast<int>(width);
    // The CRTC's offset counts too: at y 100, a mode of 720 lines needs a screen 820 high.
    target.screenHeight = now.y + static_cast<int>(height);
    target.screenWidthMM = now.screenWidth > 0 ? now.screenWidthMM * target.screenWidth / now.screenWidth : 0;
    target.screenHeightMM = now.screenHeight > 0 ? now.screenHeightMM * target.screenHeight / now.screenHeight : 0;
    // A second switch starts from an already switched mode, and saving that would lose the
    // original one.
    if (!switched_)
        saved_ = now;
    // Before the switch: a signal sent as soon as the new mode shows must
    // already find the handlers that restore it.
    installSignalHandlers(connection.closeRequested);
    // A failed change may have been half made, so the state from before this call is set again.
    // The handlers go only if no earlier switch is still in force, since that one still needs
    // them.
    if (!apply(dpy, resources, target)) {
        apply(dpy, resources, now);
        if (!switched_)
            removeSignalHandlers();
        return false;
    }
    switched_ = true;
    return true;
}

bool X11DisplayModeSystem::restore()
{
    if (!switched_)
        return true;
    Display* dpy = randrDisplay();
    if (!dpy)
        return false;
    Resources resources(dpy);
    bool const restored = apply(dpy, resources, saved_);
    // After a failure this stays true and the signal handlers stay installed, so a later call or
    // the destructor tries again.
    switched_ = !restored;
    if (restored)
        removeSignalHandlers();
    return restored;
}

}  // namespace

DisplayModeSystem& displayModeSystem()
{
    // The constructor calls Connection::instance(), so the connection is complete before this
    // object is. Statics are destroyed in reverse order, which leaves the connection usable for
    // the destructor's restore.
    static X11DisplayModeSystem system;
    return system;
}

}  // namespace Platform::X11

/*
 * Runs the program's one window and its display mode through the platform's window and mode
 * services. createWindow() notes the starting mode, makes the window and places it; execute() or
 * handleEvents() then fetch events and pass them to WndProc(), which hands them to the keyboard,
 * the mouse or the focus and closing methods. setScreen() merely records a wanted mode,
 * applyScreen() and applyWindowScreen() switch, and restoreScreen() goes back. The closing flag
 * ends the loop and keeps a closing event from destroying the window a second time.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_context.h"

#include <string>

#include "include/general/exception.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_locations.h"
#include "include/vyn/vyn_mouse.h"
#include "include/vyn/vyn_platform.h"
#include "include/vyn/vyn_timing.h"
#include "platform/message_box.h"

constinit VynContext context;
constinit CLog* vyn_log = nullptr;

void logVynOperations(CLog* log)
{
    vyn_log = log;
}

namespace {

// Copies all the values whatever `fields` says; the flags tell a reader such as switchTo() which
// of them count.
DEVMODE toDevMode(Platform::DisplayMode const& mode, unsigned long fields)
{
    DEVMODE result;
    result.dmFields = fields;
    result.dmBitsPerPel = mode.bitsPerPixel;
    result.dmPelsWidth = mode.width;
    result.dmPelsHeight = mode.height;
    // The target is unsigned, so a negative rate would wrap to a huge one; it becomes 0 instead.
    result.dmDisplayFrequency = mode.refreshRate > 0 ? static_cast<unsigned long>(mode.refreshRate) : 0;
    return result;
}

bool switchTo(DEVMODE const& mode)
{
    // A frequency counts only when its flag is set. A mode holding 60 without the flag is
    // requested with rate 0. The colour depth is not passed on at all.
    int const rate = (mode.dmFields & DM_DISPLAYFREQUENCY) ? static_cast<int>(mode.dmDisplayFrequency) : 0;
    return vynPlatform().modes->switchMode(static_cast<unsigned int>(mode.dmPelsWidth),
                                           static_cast<unsigned int>(mode.dmPelsHeight), rate);
}

// Expects right >= left and bottom >= top, because a negative difference would wrap in the
// unsigned result.
std::pair<unsigned int, unsigned int> sizeOf(RECT const& rect)
{
    return {static_cast<unsigned int>(rect.right - rect.left), static_cast<unsigned int>(rect.bottom - rect.top)};
}

}  // namespace

// On failure `mode` keeps its old content, so currentMode stays as it was when a read after a
// switch fails.
bool VynContext::readCurrentMode(DEVMODE& mode)
{
    Platform::DisplayMode current;
    if (!vynPlatform().modes->currentMode(current))
        return false;
    mode = toDevMode(current, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
    return true;
}

void VynContext::readInitialMode()
{
    if (initialModeRead)
        return;
    // Set before the attempt, so a failure shows its error box once and not on every later call.
    initialModeRead = true;
    if (!readCurrentMode(initialMode)) {
        // An error box as ErrMessage shows it; its log line also names the
        // display that could not be reached, the usual cause.
        std::string const cause = vynPlatform().windows->connectionFailure();
        Platform::showMessageBox("error", "VynContext_Error: unable to retrieve initial screen setting!",
                                 Platform::MessageIcon::Error, cause.c_str());
        initialMode = DEVMODE{};
        initialMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        initialMode.dmPelsWidth = 800;
        initialMode.dmPelsHeight = 600;
    }
    currentMode = initialMode;
}

bool VynContext::displayReachable()
{
    unsigned int screenWidth = 0;
    unsigned int screenHeight = 0;
    // The size is thrown away; the call serves only to see whether the display answers.
    if (vynPlatform().windows->screenSize(screenWidth, screenHeight))
        return true;
    lastError = VYN_X_CONNECTION_FAILED;
    return false;
}

HWND VynContext::createWindow(bool fullScreen)
{
    // Cleared even when the existing window is returned, so errorCode() speaks of the latest call.
    lastError = 0;
    if (window)
        return window;
    instance = getInstance();
    // Comes before readInitialMode(), which would open an error box if the mode could not be read;
    // here an unreachable display yields just code 3.
    if (!displayReachable())
        return 0;
    readInitialMode();
    Platform::WindowParams params;
    params.rect = windowRect;
    params.popup = fullScreen;
    params.title = VYN_WINDOW_TITLE;
    window = vynPlatform().windows->createWindow(params, pixelFormat);
    if (!window) {
        lastError = VYN_WINDOW_CREATION_FAILED;
        return 0;
    }
    // Besides moving the window, this fills clientArea and tells the mouse where the window is,
    // neither of which creation has done.
    placeWindow();
    vynTiming.initialize();
    return window;
}

void VynContext::placeWindow()
{
    vynPlatform().windows->placeWindow(window, windowRect);
    // Read after the move, so that it describes the window in its new place. The mouse is given
    // the whole window rectangle, not this area.
    vynPlatform().windows->clientArea(window, clientArea);
    vynMouse.redefineWindow(windowRect);
}

void VynContext::destroyWindow()
{
    // Set during the destruction, so that an eventClose() arriving meanwhile does not destroy the
    // window again. Cleared afterwards, unlike in closeWindow(), so that execute() can run for a
    // later window.
    closing = true;
    if (!window)
        return;
    vynPlatform().windows->destroyWindow(window);
    window = 0;
    closing = false;
}

void VynContext::resizeWindow(unsigned int width, unsigned int height)
{
    // The top left corner stays where it is. Without a window only the rectangle changes, and
    // createWindow() uses it later.
    windowRect.right = windowRect.left + static_cast<int>(width);
    windowRect.bottom = windowRect.top + static_cast<int>(height);
    if (window)
        placeWindow();
}

void VynContext::locateWindow(int x, int y, int width, int height)
{
    locateWindow(RECT{x, y, x + width, y + height});
}

void VynContext::locateWindow(RECT const& rect)
{
    windowRect = rect;
    locateWindow();
}

void VynContext::locateWindow()
{
    if (window)
        placeWindow();
}

std::pair<unsigned int, unsigned int> VynContext::windowSize() const
{
    return sizeOf(windowRect);
}

std::pair<unsigned int, unsigned int> VynContext::clientSize() const
{
    return sizeOf(clientArea);
}

float VynContext::windowAspectf() const
{
    return static_cast<float>(windowAspectd());
}

double VynContext::windowAspectd() const
{
    // Uses the client area, not the outer window: 800 by 600 gives 1.333. The height must not be 0
    // for a usable result.
    auto const [width, height] = clientSize();
    return static_cast<double>(width) / static_cast<double>(height);
}

float VynContext::pixelAspectf()
{
    return static_cast<float>(pixelAspectd());
}

double VynContext::pixelAspectd()
{
    readInitialMode();
    auto const [width, height] = clientSize();
    long double const clientWidth = width;
    long double const clientHeight = height;
    long double const modeWidth = currentMode.dmPelsWidth;
    long double const modeHeight = currentMode.dmPelsHeight;
    // Avoids dividing by an empty mode; the quotient returned here is what the full formula comes
    // to as well.
    if (modeWidth == 0 || modeHeight == 0)
        return static_cast<double>(clientWidth / clientHeight);
    // The mode's width and height cancel, leaving client width over client height up to rounding.
    // For 800 by 600 in a 1600 by 900 mode: 0.5 / 0.6667 * 1.7778 = 1.333.
    return static_cast<double>((clientWidth / modeWidth) / (clientHeight / modeHeight) * modeWidth / modeHeight);
}

// Turns fractions of the client area into pixels, cutting off the decimals. The region's bottom
// lands in the rectangle's top field and its top in the bottom field, with no flip of y: in 800 by
// 600, left 0.25, right 0.75, bottom 0 and top 0.5 give {200, 0, 600, 300}.
RECT VynContext::transform(BasicMath::TFloatRect const& region) const
{
    auto const [width, height] = clientSize();
    float const w = static_cast<float>(width);
    float const h = static_cast<float>(height);
    return RECT{static_cast<int>(w * region.left), static_cast<int>(h * region.bottom),
                static_cast<int>(w * region.right), static_cast<int>(h * region.top)};
}

void VynContext::restoreScreen()
{
    // The platform is asked to restore only after a change, so repeated calls are harmless. The
    // mouse region and currentMode are reset either way.
    if (screenChanged)
        vynPlatform().modes->restore();
    vynMouse.resetRegion();
    currentMode = initialMode;
    screenChanged = false;
}

void VynContext::closeWindow()
{
    if (window) {
        // Must be set before the window goes, because the destruction can send its own closing
        // event through eventClose().
        closing = true;
        vynPlatform().windows->destroyWindow(window);
        window = 0;
    }
    // Also set when there was no window, so that a running execute() loop ends.
    closing = true;
}

void VynContext::terminate()
{
    restoreScreen();
    closeWindow();
}

void VynContext::eventClose()
{
    restoreScreen();
    // The destruction's own closing message arrives with `closing` set.
    if (!closing)
        closeWindow();
    closing = true;
}

CString VynContext::errorStr() const
{
    switch (lastError) {
    case 0: return "VYN_NO_ERROR";
    case VYN_CLASS_REGISTRATION_FAILED: return "VYN_CLASS_REGISTRATION_FAILED";
    case VYN_WINDOW_CREATION_FAILED: return "VYN_WINDOW_CREATION_FAILED";
    case VYN_X_CONNECTION_FAILED: return "VYN_X_CONNECTION_FAILED";
    default: return "VYN_UNDEFINED_ERROR_CODE";
    }
}

void VynContext::restoreFocus()
{
    hasFocus = true;
    vynMouse.restoreFocus();
}

void VynContext::looseFocus()
{
    hasFocus = false;
    vynMouse.looseFocus();
}

void VynContext::hideCursor()
{
    VynMouse::hideCursor();
}

void VynContext::showCursor()
{
    VynMouse::showCursor();
}

void VynContext::execute()
{
    // Both are needed: without a frame procedure or a window the loop does not start.
    if (!frameProcedure || !window)
        return;
    while (!closing) {
        MSG message;
        // Waiting events come first, one per round, and a frame runs only when the queue is empty.
        // `closing` is tested again after each event, so no frame follows a close event. The frame
        // procedure ends the loop by returning false.
        if (vynPlatform().windows->nextEvent(message)) {
            WndProc(message);
            continue;
        }
        vynTiming.update();
        if (!frameProcedure())
            return;
    }
}

// Empties the event queue and returns, for a program that runs its own loop. It does not stop at a
// close event; the caller has to look at `closing`.
void VynContext::handleEvents()
{
    MSG message;
    while (vynPlatform().windows->nextEvent(message))
        context.WndProc(message);
}

long VynContext::WndProc(MSG const& message)
{
    using Platform::WindowEventType;
    switch (message.type) {
    case WindowEventType::Close:
    case WindowEventType::Destroy: eventClose(); break;
    case WindowEventType::FocusGained: restoreFocus(); break;
    case WindowEventType::FocusLost: looseFocus(); break;
    // The keyboard takes key codes of one byte, so only the low eight bits are passed.
    case WindowEventType::KeyDown: vynKeyboard.keyDown(static_cast<unsigned char>(message.virtualKey & 0xFF)); break;
    case WindowEventType::KeyUp: vynKeyboard.keyUp(static_cast<unsigned char>(message.virtualKey & 0xFF)); break;
    case WindowEventType::Character: vynKeyboard.input(message.character); break;
    case WindowEventType::ButtonDown: vynMouse.buttonDown(static_cast<unsigned char>(message.button)); break;
    case WindowEventType::ButtonUp: vynMouse.buttonUp(static_cast<unsigned char>(message.button)); break;
    case WindowEventType::Wheel: vynMouse.wheelMoved(static_cast<short>(message.wheelDelta)); break;
    case WindowEventType::MouseMove:
    case WindowEventType::Size: break;  // the mouse reads the cursor itself; sizes are the program's own
    }
    return 0;
}

void VynContext::setScreen(VynDisplayMode const& mode)
{
    // Starts from a blank mode, so no flag or frequency from an earlier request survives. A
    // refresh rate of 0 leaves the frequency unflagged, and switchTo() then asks for rate 0.
    requestedMode = DEVMODE{};
    requestedMode.dmPelsWidth = mode.width;
    requestedMode.dmPelsHeight = mode.height;
    requestedMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (mode.refreshRate != 0) {
        requestedMode.dmDisplayFrequency = static_cast<unsigned long>(mode.refreshRate);
        requestedMode.dmFields |= DM_DISPLAYFREQUENCY;
    }
}

bool VynContext::applyScreen()
{
    // Has to come before the switch: read afterwards, the switched mode would be taken for the one
    // in force at start.
    readInitialMode();
    return reapplyRequestedMode();
}

bool VynContext::reapplyRequestedMode()
{
    bool const applied = switchTo(requestedMode);
    // A refused switch leaves an earlier one in force, and that one is still
    // to be undone: the mode would otherwise outlive the program.
    screenChanged = applied || vynPlatform().modes->switched();
    if (applied) {
        // Read back instead of copied from the request, which may carry no frequency.
        readCurrentMode(currentMode);
        vynMouse.setRegion(static_cast<unsigned int>(currentMode.dmPelsWidth),
                           static_cast<unsigned int>(currentMode.dmPelsHeight));
    }
    return applied;
}

void VynContext::resetScreen()
{
    restoreScreen();
}

// Tries a mode of the window's size. If that is refused, an earlier switch is applied again from
// requestedMode, or the state returns to the initial mode when there was none. Both of these
// return false, even if the earlier mode is back in force.
bool VynContext::applyWindowScreen(unsigned long refreshRate)
{
    if (!window)
        return false;
    readInitialMode();
    // Works on a copy, because requestedMode is still needed for the fallback when this switch is
    // refused.
    DEVMODE wanted = requestedMode;
    wanted.dmSize = DEVMODE_SIZE;
    wanted.dmDriverExtra = 0;
    // The window's right and bottom edges: its size while it stands at the origin.
    wanted.dmPelsWidth = static_cast<unsigned long>(windowRect.right);
    wanted.dmPelsHeight = static_cast<unsigned long>(windowRect.bottom);
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (refreshRate != 0) {
        wanted.dmDisplayFrequency = refreshRate;
        wanted.dmFields |= DM_DISPLAYFREQUENCY;
    }
    if (switchTo(wanted)) {
        readCurrentMode(currentMode);
        vynMouse.setRegion(static_cast<unsigned int>(currentMode.dmPelsWidth),
                           static_cast<unsigned int>(currentMode.dmPelsHeight));
        // From here on the mode that worked is the one a later refused call falls back to.
        requestedMode = currentMode;
        screenChanged = true;
        placeWindow();
        return true;
    }
    if (screenChanged) {
        reapplyRequestedMode();
        return false;
    }
    vynMouse.resetRegion();
    currentMode = initialMode;
    screenChanged = false;
    return false;
}

unsigned int VynContext::countScreenModes()
{
    // One more than the list holds: with 5 modes this gives 6, and getScreen(5) returns null. A
    // loop up to this count must expect that null.
    return static_cast<unsigned int>(vynPlatform().modes->modes().size()) + 1;
}

std::unique_ptr<DEVMODE> VynContext::getScreen(unsigned int n)
{
    std::vector<Platform::DisplayMode> const modes = vynPlatform().modes->modes();
    if (n >= modes.size())
        return nullptr;
    return std::make_unique<DEVMODE>(toDevMode(modes[n], DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY));
}

bool VynContext::getScreen(DEVMODE* mode)
{
    return getScreen(*mode);
}

// The result tells whether the program has changed the mode, not whether the read succeeded; on a
// failed read `mode` is left as it was.
bool VynContext::getScreen(DEVMODE& mode)
{
    readCurrentMode(mode);
    return screenChanged;
}

bool VynContext::isCurrent(DEVMODE const& mode)
{
    readInitialMode();
    // Compares size and frequency only; colour depth and the field flags play no part.
    return mode.dmPelsWidth == currentMode.dmPelsWidth && mode.dmPelsHeight == currentMode.dmPelsHeight &&
           mode.dmDisplayFrequency == currentMode.dmDisplayFrequency;
}

short VynContext::getRefreshRate()
{
    // Asks the system afresh rather than using currentMode, and gives 0 when it does not answer.
    Platform::DisplayMode current;
    if (!vynPlatform().modes->currentMode(current))
        return 0;
    return static_cast<short>(current.refreshRate);
}

void VynContext::queryScreen(VynResolutionList* resolutions, VynFrequencyList* frequencies, unsigned long minWidth,
                             unsigned long minHeight, unsigned long minFrequency)
{
    // A mode equal to a minimum is kept; one value below its minimum drops it. `resolutions` must
    // not be null, while `frequencies` may be, in which case no indices are assigned.
    for (Platform::DisplayMode const& listed : vynPlatform().modes->modes()) {
        DEVMODE const mode = toDevMode(listed, DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
        if (mode.dmPelsWidth < minWidth || mode.dmPelsHeight < minHeight || mode.dmDisplayFrequency < minFrequency)
            continue;
        resolutions->insert(mode);
        if (frequencies)
            frequencies->insert(static_cast<short>(mode.dmDisplayFrequency));
    }
    if (!frequencies)
        return;
    // A second pass, so that each index refers to the finished frequency list.
    for (unsigned int i = 0; i < resolutions->count(); ++i)
        for (VynScreenResolution::Node* node = resolutions->get(i)->rates.get(); node; node = node->next.get()) {
            node->index = frequencies->find(node->rate);
            // Can happen when `resolutions` came in with rates that `frequencies` does not hold.
            // The exception is thrown as a pointer, so a handler has to catch CException*.
            if (node->index < 0)
                throw new CException(VynLocation::ENGINE_FILE, "queryScreen", VynLocation::QUERY_SCREEN,
                                     CString("Given frequency(") + CString(static_cast<int>(node->rate)) +
                                         " hz) not found in frequency_list");
        }
}

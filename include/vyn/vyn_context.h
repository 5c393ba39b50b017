// The window context: the program's one window (creation, placement, size,
// destruction), the display mode (switch and restore) and the window
// procedure that hands window messages to the keyboard and the mouse.
//
// The display mode in force at start is read on first use, never during
// static initialisation.
#pragma once

#include <memory>
#include <utility>

#include "include/math/basic.h"
#include "include/string/str_class.h"
#include "include/vyn/vyn_screen.h"
#include "include/vyn/vyn_types.h"

using VynFrameProcedure = bool (*)();

class CLog;

// A log the program hands to the engine; the engine writes nothing to it.
extern constinit CLog* vyn_log;
void logVynOperations(CLog* log);

// Window result codes.
enum : int {
    VYN_CLASS_REGISTRATION_FAILED = 1,
    VYN_WINDOW_CREATION_FAILED = 2,
    VYN_X_CONNECTION_FAILED = 3,
};

inline constexpr char const* VYN_WINDOW_TITLE = "[Application]";

class VynContext {
public:
    constexpr VynContext() = default;

    // Window.
    // Creates, shows and focuses the window (the existing one when there is
    // one); 0 on failure with errorCode() 2, or 3 when no display answers.
    HWND createWindow(bool fullScreen);
    // Whether the display answers; false with errorCode() 3 when none does.
    bool displayReachable();
    void destroyWindow();
    void resizeWindow(unsigned int width, unsigned int height);
    void locateWindow(int x, int y, int width, int height);
    void locateWindow(RECT const& rect);
    void locateWindow();
    RECT const& windowLocation() const { return windowRect; }
    RECT const& windowClientArea() const { return clientArea; }
    std::pair<unsigned int, unsigned int> windowSize() const;
    std::pair<unsigned int, unsigned int> clientSize() const;
    float windowAspectf() const;
    double windowAspectd() const;
    float pixelAspectf();
    double pixelAspectd();
    RECT transform(BasicMath::TFloatRect const& region) const;
    void terminate();
    void eventClose();
    int errorCode() const { return lastError; }
    CString errorStr() const;
    void restoreFocus();
    void looseFocus();
    static void hideCursor();
    static void showCursor();
    void assign(VynFrameProcedure procedure) { frameProcedure = procedure; }
    // The context's own loop, without rendering.
    void execute();
    static void handleEvents();
    // The window procedure: one message.
    long WndProc(MSG const& message);
    // The frame-buffer configuration the next window is made with (X needs
    // the visual before the window exists).
    void setPixelFormat(Platform::FrameBufferConfigId format) { pixelFormat = format; }

    // Display mode.
    void setScreen(DEVMODE& mode) { requestedMode = mode; }
    void setScreen(DEVMODE* mode) { requestedMode = *mode; }
    void setScreen(VynDisplayMode const& mode);
    bool applyScreen();
    void resetScreen();
    bool applyWindowScreen(unsigned long refreshRate);
    static unsigned int countScreenModes();
    // Mode n with width, height and frequency set; null when there is none.
    static std::unique_ptr<DEVMODE> getScreen(unsigned int n);
    bool getScreen(DEVMODE* mode);
    bool getScreen(DEVMODE& mode);
    bool isCurrent(DEVMODE const& mode);
    static short getRefreshRate();
    void queryScreen(VynResolutionList* resolutions, VynFrequencyList* frequencies, unsigned long minWidth,
                     unsigned long minHeight, unsigned long minFrequency);

    VynFrameProcedure frameProcedure = nullptr;
    void* instance = nullptr;
    HWND window = 0;
    DEVMODE currentMode;
    DEVMODE initialMode;
    DEVMODE requestedMode;
    bool screenChanged = false;
    bool hasFocus = false;
    RECT windowRect{0, 0, 800, 600};
    RECT clientArea{0, 0, 800, 600};
    bool closing = false;

private:
    // Reads the mode in force at start, once.
    void readInitialMode();
    // Switches to requestedMode; true when it is in force.
    bool reapplyRequestedMode();
    // Restores the display mode and forgets the change.
    void restoreScreen();
    // Destroys the window when there is one, leaving `closing` set.
    void closeWindow();
    // Puts the window at windowRect and reads its client area back.
    void placeWindow();
    // The current mode as the system reports it.
    static bool readCurrentMode(DEVMODE& mode);

    int lastError = 0;
    bool initialModeRead = false;
    Platform::FrameBufferConfigId pixelFormat = 0;
};

extern constinit VynContext context;

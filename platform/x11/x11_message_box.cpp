// A small modal Xlib box: the text in the core font "fixed" and an OK button.
#include "platform/x11/x11_message_box.h"

// Before Xlib, whose None macro would hide MessageIcon::None.
#include "platform/message_box.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace Platform::X11 {
namespace {

constexpr int PADDING = 16;
constexpr int BUTTON_WIDTH = 80;
constexpr int BUTTON_HEIGHT = 26;
constexpr int ICON_SIZE = 32;
// Counted in bytes, not in pixels or words.
constexpr std::size_t WRAP_COLUMN = 100;

// Starts a new line at each newline and after WRAP_COLUMN bytes, even inside a word: 250
// characters without a newline become lines of 100, 100 and 50. A newline right after a full line
// starts one new line, not two, as both reasons share a test. Empty text gives one empty line;
// `text` must not be null.
std::vector<std::string> boxLines(char const* text)
{
    std::vector<std::string> lines(1);
    for (char const* at = text; *at; ++at) {
        if (*at == '\n' || lines.back().size() >= WRAP_COLUMN)
            lines.emplace_back();
        if (*at != '\n')
            lines.back() += *at;
    }
    return lines;
}

// Runs inside XCheckIfEvent with the display locked, so it must not call Xlib itself. `window` is
// the address of window_, not the id.
Bool belongsTo(Display*, XEvent* event, XPointer window)
{
    return event->xany.window == *reinterpret_cast<Window*>(window);
}

// The constructor measures the text and shows the window, run() handles its events, and the
// destructor releases what was made. If the font cannot be loaded, window_ stays None and run()
// returns at once.
class MessageBox {
public:
    MessageBox(Display* dpy, char const* caption, char const* text, MessageIcon icon);
    ~MessageBox();
    MessageBox(MessageBox const&) = delete;
    MessageBox& operator=(MessageBox const&) = delete;

    // Waits until the user confirms (or the program is asked to close).
    void run();

private:
    Display* dpy_;
    XFontStruct* font_;
    std::vector<std::string> lines_;
    bool error_;
    Window window_ = None;
    GC gc_ = nullptr;
    Atom deleteWindow_ = None;
    unsigned long errorColour_ = 0;
    int width_ = 0;
    int height_ = 0;
    // Moves right to 16 + 32 + 16 = 64 when there is an error icon.
    int textLeft_ = PADDING;
    int buttonLeft_ = 0;
    int buttonTop_ = 0;

    void draw();
    bool onButton(int x, int y) const;
    bool handle(XEvent& event);
};

MessageBox::MessageBox(Display* dpy, char const* caption, char const* text, MessageIcon icon)
    : dpy_(dpy), font_(XLoadQueryFont(dpy, "fixed")), lines_(boxLines(text)), error_(icon == MessageIcon::Error)
{
    if (!font_)
        return;
    int const screen = DefaultScreen(dpy_);
    unsigned int screenWidth = 0;
    unsigned int screenHeight = 0;
    rootSize(dpy_, screenWidth, screenHeight);
    int const lineHeight = font_->ascent + font_->descent;
    int textWidth = 0;
    for (std::string const& line : lines_)
        textWidth = std::max(textWidth, XTextWidth(font_, line.c_str(), static_cast<int>(line.size())));
    if (error_)
        textLeft_ += ICON_SIZE + PADDING;
    int const textHeight = std::max(lineHeight * static_cast<int>(lines_.size()), error_ ? ICON_SIZE : 0);
    // Wide enough for text or button, whichever needs more, but no wider than the screen. Text 200
    // pixels wide with an icon gives 64 + 200 + 16 = 280; 10 pixels without one would give 42, so
    // the button's 80 + 32 = 112 applies.
    width_ = std::min(std::max(textLeft_ + textWidth + PADDING, BUTTON_WIDTH + 2 * PADDING), static_cast<int>(screenWidth));
    height_ = std::min(PADDING + textHeight + PADDING + BUTTON_HEIGHT + PADDING, static_cast<int>(screenHeight));
    buttonLeft_ = (width_ - BUTTON_WIDTH) / 2;
    // Measured from the bottom edge, so the button remains visible when a long text makes the
    // height hit the screen's limit.
    buttonTop_ = height_ - PADDING - BUTTON_HEIGHT;

    window_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), (static_cast<int>(screenWidth) - width_) / 2,
                                  (static_cast<int>(screenHeight) - height_) / 2, static_cast<unsigned int>(width_),
                                  static_cast<unsigned int>(height_), 1, BlackPixel(dpy_, screen),
                                  WhitePixel(dpy_, screen));
    // StructureNotifyMask brings the MapNotify and DestroyNotify that handle() relies on.
    XSelectInput(dpy_, window_, ExposureMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask);
    XStoreName(dpy_, window_, caption);
    // Typed a dialog, as window managers and run.sh's screenshot tool tell a
    // box that waits for its user from a program's window.
    Atom const type = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib reads format 32 data as an array of longs, which is the size an Atom has, even where a
    // long is 64 bits.
    XChangeProperty(dpy_, window_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    deleteWindow_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    // Makes the window manager send a message when the user closes the box. Without it, the
    // manager may cut the whole X connection instead.
    XSetWMProtocols(dpy_, window_, &deleteWindow_, 1);
    gc_ = XCreateGC(dpy_, window_, 0, nullptr);
    XSetFont(dpy_, gc_, font_->fid);
    XColor red{};
    XColor exact{};
    errorColour_ = XAllocNamedColor(dpy_, DefaultColormap(dpy_, screen), "red", &red, &exact)
                       ? red.pixel
                       : BlackPixel(dpy_, screen);
    XMapRaised(dpy_, window_);
    XFlush(dpy_);
}

MessageBox::~MessageBox()
{
    if (gc_)
        XFreeGC(dpy_, gc_);
    // None here means that the window was not created or that DestroyNotify has already reported
    // it gone.
    if (window_ != None)
        XDestroyWindow(dpy_, window_);
    if (font_)
        XFreeFont(dpy_, font_);
    // Makes the server finish the teardown before the caller goes on; False keeps the queued
    // events of the program's other windows.
    XSync(dpy_, False);
}

void MessageBox::draw()
{
    int const screen = DefaultScreen(dpy_);
    XClearWindow(dpy_, window_);
    if (error_) {
        XSetForeground(dpy_, gc_, errorColour_);
        // X measures arcs in 64ths of a degree, so this is the full circle.
        XFillArc(dpy_, window_, gc_, PADDING, PADDING, ICON_SIZE, ICON_SIZE, 0, 360 * 64);
        XSetForeground(dpy_, gc_, WhitePixel(dpy_, screen));
        XDrawString(dpy_, window_, gc_, PADDING + ICON_SIZE / 2 - XTextWidth(font_, "!", 1) / 2,
                    PADDING + ICON_SIZE / 2 + font_->ascent / 2, "!", 1);
    }
    XSetForeground(dpy_, gc_, BlackPixel(dpy_, screen));
    int y = PADDING + font_->ascent;
    for (std::string const& line : lines_) {
        XDrawString(dpy_, window_, gc_, textLeft_, y, line.c_str(), static_cast<int>(line.size()));
        y += font_->ascent + font_->descent;
    }
    XDrawRectangle(dpy_, window_, gc_, buttonLeft_, buttonTop_, BUTTON_WIDTH, BUTTON_HEIGHT);
    // XDrawString takes the baseline, hence ascent minus descent: with 11 and 2, the text sits (26
    // + 11 - 2) / 2 = 17 below the button's top.
    XDrawString(dpy_, window_, gc_, buttonLeft_ + (BUTTON_WIDTH - XTextWidth(font_, "OK", 2)) / 2,
                buttonTop_ + (BUTTON_HEIGHT + font_->ascent - font_->descent) / 2, "OK", 2);
    XFlush(dpy_);
}

bool MessageBox::onButton(int x, int y) const
{
    return x >= buttonLeft_ && x < buttonLeft_ + BUTTON_WIDTH && y >= buttonTop_ && y < buttonTop_ + BUTTON_HEIGHT;
}

// True when the box is done.
bool MessageBox::handle(XEvent& event)
{
    switch (event.type) {
    case Expose:
        // A count above 0 says that more Expose events follow; drawing waits for the last, since
        // draw() repaints the whole box.
        if (event.xexpose.count == 0)
            draw();
        return false;
    case ButtonRelease:
        return event.xbutton.button == Button1 && onButton(event.xbutton.x, event.xbutton.y);
    case KeyPress: {
        // Index 0 is the unshifted keysym, so modifiers do not matter.
        KeySym const keysym = XLookupKeysym(&event.xkey, 0);
        return keysym == XK_Return || keysym == XK_KP_Enter || keysym == XK_Escape || keysym == XK_space;
    }
    case ClientMessage:
        return static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_;
    case MapNotify:
        // Done on MapNotify and not right after XMapRaised, because giving the focus to a window
        // that is not yet viewable is an X error.
        XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
        return false;
    case DestroyNotify:
        // Keeps the destructor from destroying the window a second time.
        window_ = None;
        return true;
    default:
        return false;
    }
}

void MessageBox::run()
{
    if (window_ == None)
        return;
    Connection& connection = Connection::instance();
    pollfd descriptor{ConnectionNumber(dpy_), POLLIN, 0};
    // The program's other windows keep their events queued for its own loop.
    while (!connection.closeRequested.load()) {
        XEvent event;
        // Takes out only events for this box, and flushes pending output while looking.
        if (XCheckIfEvent(dpy_, &event, belongsTo, reinterpret_cast<XPointer>(&window_))) {
            if (handle(event))
                return;
            continue;
        }
        // Waits for input, but at most 50 ms, so that a close request raised by a signal is
        // noticed even when no event comes. The flag is only read here and stays set for the
        // window system.
        poll(&descriptor, 1, 50);
        // Moves what has arrived from the socket into Xlib's queue, so that the next poll() does
        // not wake again for the same data.
        XEventsQueued(dpy_, QueuedAfterReading);
    }
}

class X11MessageSink : public MessageSink {
public:
    int show(char const* caption, char const* text, MessageIcon icon) override
    {
        // Without a display (or away from the owner thread) the stderr line is all.
        if (Display* dpy = Connection::instance().display()) {
            // The box lives in this block, so its window is gone before show() returns.
            MessageBox box(dpy, caption, text, icon);
            box.run();
        }
        return MESSAGE_OK;
    }
};

}  // namespace

MessageSink* installMessageBoxSink()
{
    // Static, because the pointer handed over here must stay valid after this function returns.
    static X11MessageSink sink;
    return setMessageSink(&sink);
}

}  // namespace Platform::X11

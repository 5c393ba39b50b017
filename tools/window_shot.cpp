// window_shot TITLE FILE.png [SECONDS [X0,Y0,X1,Y1]]
//
// Waits up to SECONDS (default 10) for a mapped top-level window titled
// TITLE on $DISPLAY, grabs what it shows with XGetImage and writes it as an
// 8-bit RGB PNG. With a drag (window fractions from the top left corner) it
// first plays the user: the left button pressed at (X0, Y0), the pointer
// moved to (X1, Y1) and released once the window has drawn the result, and
// then the view given a few frames to settle. Exit code 0 when the file was
// written, 2 when no such window appeared in time (the titles seen are
// listed), 3 when a box (a window typed a dialog) showed first or
// meanwhile: its program waits for an answer and draws nothing, so waiting on
// is in vain. 1 for any other failure; the reason goes to stderr.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The title of a top-level window, empty when it has none.
std::string titleOf(Display* display, Window window)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return {};
    std::string title = name;
    XFree(name);
    return title;
}

bool viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Whether the window is typed a dialog, as message boxes are.
bool isBox(Display* display, Window window)
{
    Atom const type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", True);
    Atom const dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", True);
    if (type == None || dialog == None)
        return false;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after, &data) !=
            Success ||
        !data)
        return false;
    bool found = false;
    for (unsigned long i = 0; actual == XA_ATOM && format == 32 && i < count; ++i)
        found = found || reinterpret_cast<Atom const*>(data)[i] == dialog;
    XFree(data);
    return found;
}

// The viewable top-level windows: the one titled as asked (0 when none
// is), the titles of the others, for the report when none matches, and
// the title of a box among them.
struct SShown {
    Window window = 0;
    std::vector<std::string> others;
    std::optional<std::string> box;
};

SShown findWindow(Display* display, char const* title)
{
    SShown shown;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; ++i) {
        std::string const name = titleOf(display, children[i]);
        if (!viewable(display, children[i]))
            continue;
        if (!shown.box && isBox(display, children[i]))
            shown.box = name;
        if (name.empty())
            continue;
        if (name == title && !shown.window)
            shown.window = children[i];
        else
            shown.others.push_back(name);
    }
    if (children)
        XFree(children);
    return shown;
}

// The title of a box that shows, if one does.
std::optional<std::string> shownBox(Display* display)
{
    return findWindow(display, "").box;
}

std::string boxReason(std::string const& box)
{
    return "the box '" + box + "' shows: its program waits for an answer to it";
}

// X errors end a program by default; here a failed request is a reason to report.
std::string lastXError;

int recordXError(Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    lastXError = text;
    return 0;
}

void appendBig32(std::vector<unsigned char>& out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

void appendChunk(std::vector<unsigned char>& out, char const* type, std::vector<unsigned char> const& data)
{
    appendBig32(out, data.size());
    std::size_t const start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong const crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    appendBig32(out, crc);
}

// The lowest set bit of a channel mask and its width, to scale it to 8 bits.
void channel(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

unsigned char scaled(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    unsigned long const value = (pixel >> shift) & ((1ul << bits) - 1);
    return static_cast<unsigned char>(value * 255 / ((1ul << bits) - 1));
}

// False with errno set when the file cannot be written.
bool writePng(char const* path, XImage* image)
{
    unsigned int const width = static_cast<unsigned int>(image->width);
    unsigned int const height = static_cast<unsigned int>(image->height);
    int shifts[3];
    int bits[3];
    channel(image->red_mask, shifts[0], bits[0]);
    channel(image->green_mask, shifts[1], bits[1]);
    channel(image->blue_mask, shifts[2], bits[2]);

    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    for (unsigned int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (unsigned int x = 0; x < width; ++x) {
            unsigned long const pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            for (int c = 0; c < 3; ++c)
                raw.push_back(scaled(pixel, shifts[c], bits[c]));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        errno = ENOMEM;  // zlib fails only for want of memory with these arguments
        return false;
    }
    packed.resize(packedSize);

    std::vector<unsigned char> header;
    appendBig32(header, width);
    appendBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});

    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool const written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

// The window's picture, or null with `reason` set. A window that is not
// wholly on the screen cannot be read, so that case gets a reason of its own.
XImage* capture(Display* display, Window window, std::string& reason)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        reason = "the window is gone";
        return nullptr;
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    int const screenWidth = DisplayWidth(display, DefaultScreen(display));
    int const screenHeight = DisplayHeight(display, DefaultScreen(display));
    if (x < 0 || y < 0 || x + attributes.width > screenWidth || y + attributes.height > screenHeight) {
        reason = "the window (" + std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                 " at " + std::to_string(x) + "," + std::to_string(y) + ") does not fit on the screen (" +
                 std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + ")";
        return nullptr;
    }
    lastXError.clear();
    XImage* const image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                                    static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image)
        reason = "XGetImage failed: " + (lastXError.empty() ? std::string("no image") : lastXError);
    return image;
}

std::string joined(std::vector<std::string> const& titles)
{
    std::string text;
    for (std::string const& title : titles)
        text += (text.empty() ? "'" : ", '") + title + "'";
    return text.empty() ? "none" : text;
}

bool isUniform(XImage* image)
{
    return XGetPixel(image, image->width / 2, image->height / 2) == XGetPixel(image, 0, image->height - 1);
}

using Clock = std::chrono::steady_clock;

// Pictures of one window, taken until a condition holds or the deadline.
class CWatch {
public:
    CWatch(Display* display, Window window, Clock::time_point end) : display(display), window(window), end(end) {}
    ~CWatch()
    {
        if (image)
            XDestroyImage(image);
    }
    CWatch(CWatch const&) = delete;
    CWatch& operator=(CWatch const&) = delete;

    // True once `done` holds for a picture; false when none could be taken
    // or a box shows (`reason` says why, `boxShown` tells the box) or the
    // deadline came first.
    template <class Done>
    bool until(Done done)
    {
        while (true) {
            if (std::optional<std::string> const box = shownBox(display)) {
                reason = boxReason(*box);
                boxShown = true;
                return false;
            }
            XImage* next = capture(display, window, reason);
            if (!next)
                return false;
            bool const holds = done(image, next);
            if (image)
                XDestroyImage(image);
            image = next;
            if (holds)
                return true;
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Waits for `count` frames drawn after the present picture; a frame
    // shows as a change of any pixel (the frame rate the client prints
    // changes with each one).
    bool frames(unsigned int count)
    {
        unsigned int seen = 0;
        return until([&](XImage* before, XImage* now) { return (before && differs(before, now) && ++seen >= count); });
    }

    XImage* image = nullptr;
    std::string reason;
    bool boxShown = false;

private:
    static bool differs(XImage* a, XImage* b)
    {
        return a->width != b->width || a->height != b->height ||
               std::memcmp(a->data, b->data, static_cast<std::size_t>(a->bytes_per_line) * a->height) != 0;
    }

    Display* display;
    Window window;
    Clock::time_point end;
};

struct SDrag {
    double from[2];
    double to[2];
};

bool parseDrag(char const* text, SDrag& drag)
{
    char end = 0;
    return std::sscanf(text, "%lf,%lf,%lf,%lf%c", &drag.from[0], &drag.from[1], &drag.to[0], &drag.to[1], &end) ==
           4;
}

void movePointer(Display* display, Window window, double const* at)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, static_cast<int>(at[0] * attributes.width),
                          static_cast<int>(at[1] * attributes.height), &x, &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void leftButton(Display* display, bool down)
{
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
}

// The drag, two frames apart at each step: a program that polls the
// pointer once per frame may have polled for the frame that shows next
// before the step, so only the frame after it is sure to have seen it. The
// program then sees where the press was, and the whole move at once.
bool playDrag(Display* display, Window window, SDrag const& drag, CWatch& watch)
{
    constexpr unsigned int StepFrames = 2;
    constexpr unsigned int SettleFrames = 10;
    movePointer(display, window, drag.from);
    bool played = watch.frames(StepFrames);
    leftButton(display, true);
    played = played && watch.frames(StepFrames);
    movePointer(display, window, drag.to);
    played = played && watch.frames(StepFrames);
    leftButton(display, false);
    return played && watch.frames(SettleFrames);
}

constexpr int SHOT_SAVED = 0;
constexpr int SHOT_FAILED = 1;
constexpr int NO_SUCH_WINDOW = 2;
constexpr int BOX_SHOWN = 3;

}  // namespace

int main(int argc, char** argv)
{
    SDrag drag{};
    bool const dragging = argc > 4;
    if (argc < 3 || argc > 5 || (dragging && !parseDrag(argv[4], drag))) {
        std::fprintf(stderr, "usage: window_shot TITLE FILE.png [SECONDS [X0,Y0,X1,Y1]]\n");
        return SHOT_FAILED;
    }
    double const seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_shot: cannot open the display '%s'\n", XDisplayName(nullptr));
        return SHOT_FAILED;
    }
    XSetErrorHandler(recordXError);
    auto const end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    SShown shown;
    while (!(shown = findWindow(display, argv[1])).window && !shown.box && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Window const window = shown.window;
    if (shown.box) {
        std::fprintf(stderr, "window_shot: no picture of '%s': %s\n", argv[1], boxReason(*shown.box).c_str());
        XCloseDisplay(display);
        return BOX_SHOWN;
    }
    if (!window) {
        std::fprintf(stderr, "window_shot: no window titled '%s' appeared within %g s (windows shown: %s)\n",
                     argv[1], seconds, joined(shown.others).c_str());
        XCloseDisplay(display);
        return NO_SUCH_WINDOW;
    }
    // A window shows before its scene is drawn: the picture is taken once
    // its centre differs from its lower left corner, or as it is at the deadline.
    std::string reason;
    bool boxShown = false;
    {
        CWatch watch(display, window, end);
        bool const drawn = watch.until([](XImage*, XImage* now) { return !isUniform(now); });
        if (drawn && dragging && !playDrag(display, window, drag, watch) && watch.image && !watch.boxShown)
            std::fprintf(stderr, "window_shot: the drag was not seen through by the deadline\n");
        reason = watch.reason;
        boxShown = watch.boxShown;
        if (!boxShown && watch.image && !writePng(argv[2], watch.image))
            reason = std::string("cannot write '") + argv[2] + "': " + std::strerror(errno);
    }
    XCloseDisplay(display);
    if (!reason.empty()) {
        std::fprintf(stderr, "window_shot: no picture of '%s': %s\n", argv[1], reason.c_str());
        return boxShown ? BOX_SHOWN : SHOT_FAILED;
    }
    return SHOT_SAVED;
}

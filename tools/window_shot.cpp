// window_shot TITLE FILE.png [SECONDS]
//
// Waits up to SECONDS (default 10) for a mapped top-level window titled
// TITLE on $DISPLAY, grabs what it shows with XGetImage and writes it as an
// 8-bit RGB PNG. Exit code 0 when the file was written, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

Window findWindow(Display* display, char const* title)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes attributes;
            if (std::strcmp(name, title) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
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
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_shot TITLE FILE.png [SECONDS]\n");
        return 1;
    }
    double const seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_shot: cannot open the display\n");
        return 1;
    }
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Window window = 0;
    while (!(window = findWindow(display, argv[1])) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!window) {
        std::fprintf(stderr, "window_shot: no window titled '%s'\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    bool const written = image && writePng(argv[2], image);
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    if (!written) {
        std::fprintf(stderr, "window_shot: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}

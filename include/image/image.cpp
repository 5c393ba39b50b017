/*
 * Implements the storage, pixel access, channel changes, rectangle copies, flips, rotations and
 * compositing of the raster type. Pixel (x, y) starts at byte (y * width + x) * channels of one
 * owned buffer, so the three dimensions and the buffer have to change together. Operations that
 * change the layout fill a new buffer from the old one and only then swap it in, which also leaves
 * the image intact when the allocation throws. On normal maps, flips and rotations decode the
 * vectors, turn them and encode them again, so that they still fit the moved pixels.
 */
#include "include/general/link_anchor.h"
#include "include/image/image.h"

#include <algorithm>
#include <cstring>

#include "include/general/exception.h"
#include "include/image/image_locations.h"

std::unique_ptr<unsigned char[]> allocateImageBuffer(unsigned int w, unsigned int h, unsigned char c)
{
    // The product is taken in 64 bits because 65536 x 65536 x 1 would wrap to 0 in 32 bits and
    // pass for an empty image. The exception below is thrown as a pointer, so handlers have to
    // catch CException*.
    const unsigned long long bytes = static_cast<unsigned long long>(w) * h * c;
    if (bytes == 0)
        return nullptr;
    // size() and every caller count bytes in 32 bits.
    if (bytes > 0xFFFFFFFFull)
        throw new CException(ImageLocation::file, ImageLocation::allocateFunction,
                             ImageLocation::oversizeLine, "image too large");
    return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]());
}

CImage::CImage() = default;

CImage::CImage(unsigned int w, unsigned int h, unsigned char c)
    : width(w), height(h), channels(c), data(allocateImageBuffer(w, h, c))
{
}

CImage::CImage(CImage const& other)
{
    // The members already hold their defaults here, so readFrom can replace them as it does in an
    // assignment.
    readFrom(&other);
}

CImage& CImage::operator=(CImage const& other)
{
    readFrom(&other);
    return *this;
}

CImage::~CImage() = default;

void CImage::readFrom(CImage const* other)
{
    // Self-assignment ends here, before any buffer is touched.
    if (!other || other == this)
        return;
    // Allocated before any member changes, so that a throw leaves this image as it was. The result
    // is null for an empty source, which also skips the copy.
    auto buffer = allocateImageBuffer(other->width, other->height, other->channels);
    if (buffer)
        std::memcpy(buffer.get(), other->data.get(), other->size());
    data = std::move(buffer);
    width = other->width;
    height = other->height;
    channels = other->channels;
    normalMap = other->normalMap;
    name = other->name;
}

CImage* CImage::duplicate() const
{
    return new CImage(*this);
}

void CImage::read(unsigned char const* source)
{
    // The source must hold size() bytes in this image's own layout; dimensions are not changed.
    if (source && data)
        std::memcpy(data.get(), source, size());
}

void CImage::setDimensions(unsigned int w, unsigned int h, unsigned char c)
{
    const unsigned long long bytes = static_cast<unsigned long long>(w) * h * c;
    // Going from 4 x 2 x 3 to 2 x 4 x 3 keeps the 24 bytes as they are and only reads them in
    // another shape. Since bytes has 64 bits, an oversized request cannot wrap round to match the
    // present size, and reaches the throw in allocateImageBuffer.
    if (bytes != size() || (bytes != 0 && !data))
        data = allocateImageBuffer(w, h, c);
    width = w;
    height = h;
    channels = c;
}

void CImage::setDimension(unsigned int w, unsigned int h, unsigned char c)
{
    setDimensions(w, h, c);
}

void CImage::setSize(unsigned int w, unsigned int h, unsigned char c)
{
    setDimensions(w, h, c);
}

CString CImage::toString() const
{
    CString s(normalMap ? "Normal-Map (" : "Pixel-Map (");
    s += CString(width);
    s += '*';
    s += CString(height);
    s += '*';
    // Widened so that the count is formatted as a number by the same conversion as the width,
    // giving for instance "Pixel-Map (64*32*3)".
    s += CString(static_cast<unsigned int>(channels));
    s += ')';
    return s;
}

unsigned char const* CImage::getVerified(unsigned int x, unsigned int y) const
{
    // Without channels there is no byte to point at, so that case counts as outside too.
    if (x >= width || y >= height || channels == 0)
        return nullptr;
    return pixel(x, y);
}

// Packs up to four channels into one integer, channel 0 in the low byte. Bytes 0x11, 0x22, 0x33 of
// a 3-channel image give 0x00332211 even for n = 4, as n is cut to the channels present.
unsigned int CImage::getFused(unsigned int x, unsigned int y, unsigned char n) const
{
    const unsigned char count = std::min<unsigned char>(std::min<unsigned char>(n, channels), 4);
    const unsigned char* p = pixel(x, y);
    unsigned int value = 0;
    for (unsigned char i = 0; i < count; ++i)
        value |= static_cast<unsigned int>(p[i]) << (8 * i);
    return value;
}

void CImage::set(unsigned int x, unsigned int y, unsigned char const* values)
{
    // The array must hold one byte for every channel of the image; a null array leaves the pixel
    // alone.
    if (values)
        std::memcpy(pixel(x, y), values, channels);
}

void CImage::set(unsigned int x, unsigned int y, unsigned char c0, unsigned char c1, unsigned char c2,
                 unsigned char c3)
{
    const unsigned char values[4] = {c0, c1, c2, c3};
    // Surplus arguments are ignored in images of fewer than four channels, and channels past the
    // fourth keep their bytes.
    std::memcpy(pixel(x, y), values, std::min<unsigned char>(channels, 4));
}

namespace {

// Float channel values to bytes: trunc(v * 255), low 8 bits (no clamping).
unsigned char floatToByte(float v)
{
    // 0.5 gives 127.5 and so 127, while 2.0 gives 510, whose low byte is 254. The step through
    // long long matters because converting an out-of-range float straight to unsigned char is
    // undefined.
    return static_cast<unsigned char>(static_cast<long long>(v * 255.0f));
}

}  // namespace

void CImage::set(unsigned int x, unsigned int y, float const* values)
{
    if (!values)
        return;
    unsigned char* p = pixel(x, y);
    for (unsigned char i = 0; i < channels; ++i)
        p[i] = floatToByte(values[i]);
}

// Takes n values and repeats the last one over the remaining channels: n = 1 paints a grey, and n
// = 2 on four channels writes v0, v1, v1, v1. Cutting n to the channel count first means that no
// more than n values are read.
void CImage::set(unsigned int x, unsigned int y, unsigned char const* values, unsigned char n)
{
    n = std::min(n, channels);
    if (!values || n == 0)
        return;
    unsigned char* p = pixel(x, y);
    for (unsigned char i = 0; i < channels; ++i)
        p[i] = values[std::min<unsigned char>(i, n - 1)];
}

// Repeats the last value as the byte overload does, with each value scaled from the 0 to 1 range
// by floatToByte.
void CImage::set(unsigned int x, unsigned int y, float const* values, unsigned char n)
{
    n = std::min(n, channels);
    if (!values || n == 0)
        return;
    unsigned char* p = pixel(x, y);
    for (unsigned char i = 0; i < channels; ++i)
        p[i] = floatToByte(values[std::min<unsigned char>(i, n - 1)]);
}

void CImage::setChannel(unsigned int x, unsigned int y, unsigned char channel, unsigned char value)
{
    if (channel < channels)
        pixel(x, y)[channel] = value;
}

void CImage::setChannel(unsigned char channel, unsigned char value)
{
    if (channel >= channels)
        return;
    const unsigned int bytes = size();
    // Starts at the channel's offset in the first pixel and steps one whole pixel at a time, so
    // the other channels stay untouched.
    for (unsigned int i = channel; i < bytes; i += channels)
        data[i] = value;
}

void CImage::swapChannels(unsigned char a, unsigned char b)
{
    // Both indices are checked first because they are used as raw offsets into each pixel.
    // Swapping 0 and 2 turns RGB into BGR and back.
    if (a >= channels || b >= channels || a == b)
        return;
    const unsigned int bytes = size();
    for (unsigned int i = 0; i < bytes; i += channels)
        std::swap(data[i + a], data[i + b]);
}

void CImage::blend(unsigned int x, unsigned int y, unsigned char const* source, unsigned char alpha)
{
    blend(x, y, source, alpha, channels);
}

// Mixes the first n channels in integer arithmetic: alpha 0 keeps the pixel and alpha 255 takes
// the source exactly. With p = 100, source = 200 and alpha = 128 the sum is 12700 + 25600 = 38300,
// and 38300 / 255 truncates to 150.
void CImage::blend(unsigned int x, unsigned int y, unsigned char const* source, unsigned char alpha,
                   unsigned char n)
{
    if (!source)
        return;
    n = std::min(n, channels);
    unsigned char* p = pixel(x, y);
    for (unsigned char i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>((p[i] * (255 - alpha) + source[i] * alpha) / 255);
}

void CImage::blend(unsigned int x, unsigned int y, float const* source, float t)
{
    blend(x, y, source, t, channels);
}

// The source values are on the byte scale from 0 to 255, not 0 to 1 as in the float set. With t =
// 0.25, source = 200 and p = 100 the result is 50 + 75 = 125. Nothing is clamped, so t should stay
// within 0 and 1.
void CImage::blend(unsigned int x, unsigned int y, float const* source, float t, unsigned char n)
{
    if (!source)
        return;
    n = std::min(n, channels);
    unsigned char* p = pixel(x, y);
    for (unsigned char i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(static_cast<long long>(t * source[i] + (1.0f - t) * p[i]));
}

void CImage::decodePixel(unsigned int x, unsigned int y, float* v) const
{
    // Reads three bytes without a check, so the caller has to make sure that the image has at
    // least three channels.
    const unsigned char* p = pixel(x, y);
    for (int i = 0; i < 3; ++i)
        v[i] = decodeNormal(p[i]);
}

void CImage::encodePixel(unsigned int x, unsigned int y, float const* v)
{
    unsigned char* p = pixel(x, y);
    for (int i = 0; i < 3; ++i)
        p[i] = encodeNormal(v[i]);
}

void CImage::setNormal(unsigned int x, unsigned int y, float const* normal)
{
    // Images with fewer than three channels are left alone, as encodePixel would write into the
    // next pixel.
    if (normal && channels >= 3)
        encodePixel(x, y, normal);
}

void CImage::getNormal(unsigned int x, unsigned int y, float* normal) const
{
    // Coordinates, channel count and target pointer are all taken on trust; getNormalVerified is
    // the variant that tests them.
    decodePixel(x, y, normal);
}

bool CImage::getNormalVerified(unsigned int x, unsigned int y, float* normal) const
{
    // On failure the target is left unwritten, so callers must look at the result before using the
    // vector.
    if (x >= width || y >= height || channels < 3 || !normal)
        return false;
    decodePixel(x, y, normal);
    return true;
}

void CImage::setChannels(unsigned char n, eChannelAppend mode)
{
    if (n == 0 || n == channels)
        return;
    // There is no last channel to repeat in an image without channels, and from[channels - 1]
    // would point in front of the pixel.
    if (channels == 0 && mode == appendRepeat)
        mode = appendUnset;
    auto buffer = allocateImageBuffer(width, height, n);
    const unsigned char kept = std::min(n, channels);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // For these three modes the enumerator's value is itself the byte to write: 0, 128 or 255. The
    // other two modes are mere selectors whose numbers must not reach the pixels.
    const bool fill = mode == appendZero || mode == appendHalf || mode == appendFull;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Source and target advance by different strides, which is why the conversion cannot be
        // done in place. When n is smaller than the old count, the first n channels are kept and
        // the loop over k does not run.
        const unsigned char* from = data.get() + i * channels;
        unsigned char* to = buffer.get() + i * n;
        std::memcpy(to, from, kept);
        for (unsigned char k = kept; k < n; ++k) {
            if (mode == appendRepeat)
                to[k] = from[channels - 1];
            else if (fill)
                to[k] = static_cast<unsigned char>(mode);
            else
                to[k] = 0;  // "unset": defined bytes all the same
        }
    }
    data = std::move(buffer);
    channels = n;
}

CImage* CImage::extractChannels(unsigned char first, unsigned char n) const
{
    // The sum is taken in a wider type than the arguments, so 200 + 100 is compared as 300 and not
    // as 44.
    if (n == 0 || static_cast<unsigned int>(first) + n > channels)
        return nullptr;
    // The caller owns the result. It starts with an empty name and the normal-map flag off,
    // whatever this image has.
    auto* image = new CImage(width, height, n);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < pixels; ++i)
        std::memcpy(image->data.get() + i * n, data.get() + i * channels + first, n);
    return image;
}

void CImage::appendAlpha(CImage const* mask)
{
    if (!mask || mask->channels == 0 || mask->width != width || mask->height != height)
        return;
    // Brings any channel count to four: a fifth channel and beyond are dropped, missing colour
    // channels become 0, and an existing alpha is overwritten below. Only channel 0 of the mask is
    // used.
    setChannels(4, appendUnset);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            pixel(x, y)[3] = mask->pixel(x, y)[0];
}

void CImage::appendAlphaAndDelete(CImage* mask)
{
    appendAlpha(mask);
    // The mask is deleted even when appendAlpha refused its size, so it must come from new and
    // must not be used afterwards.
    delete mask;
}

void CImage::dummyAlpha()
{
    // Other counts are left alone, so an existing alpha channel is never overwritten.
    if (channels == 3)
        setChannels(4, appendFull);
}

namespace {

// True when the rectangle lies inside w x h (sums taken without wrapping).
bool rectangleInside(unsigned int x, unsigned int y, unsigned int w, unsigned int h, unsigned int width,
                     unsigned int height)
{
    // An empty rectangle touching the far edge, such as x = width with w = 0, counts as inside;
    // the copy loops therefore have to cope with empty rows.
    return static_cast<unsigned long long>(x) + w <= width &&
           static_cast<unsigned long long>(y) + h <= height;
}

}  // namespace

bool CImage::exportRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                             unsigned char* out) const
{
    if (!rectangleInside(x, y, w, h, width, height))
        return false;
    const std::size_t row = static_cast<std::size_t>(w) * channels;
    // The test on row skips the copy for empty rows, where there may be no pixel or buffer to
    // point at. The output needs room for w * h * channels bytes and stays untouched when the
    // rectangle is refused.
    for (unsigned int j = 0; j < h && row; ++j)
        std::memcpy(out + j * row, pixel(x, y + j), row);
    return true;
}

bool CImage::exportRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                             float* out) const
{
    if (!rectangleInside(x, y, w, h, width, height))
        return false;
    const std::size_t row = static_cast<std::size_t>(w) * channels;
    for (unsigned int j = 0; j < h; ++j) {
        const unsigned char* p = row ? pixel(x, y + j) : nullptr;
        // Maps 0 to 0.0 and 255 to 1.0; normal maps get the same scaling and are not decoded into
        // vectors.
        for (std::size_t i = 0; i < row; ++i)
            out[j * row + i] = p[i] / 255.0f;
    }
    return true;
}

bool CImage::importRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                             unsigned char const* in)
{
    if (!rectangleInside(x, y, w, h, width, height))
        return false;
    const std::size_t row = static_cast<std::size_t>(w) * channels;
    // The whole rectangle has been checked beforehand, so a refused import changes no pixel.
    for (unsigned int j = 0; j < h && row; ++j)
        std::memcpy(pixel(x, y + j), in + j * row, row);
    return true;
}

bool CImage::importRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                             float const* in)
{
    if (!rectangleInside(x, y, w, h, width, height))
        return false;
    const std::size_t row = static_cast<std::size_t>(w) * channels;
    for (unsigned int j = 0; j < h; ++j) {
        unsigned char* p = row ? pixel(x, y + j) : nullptr;
        for (std::size_t i = 0; i < row; ++i)
            p[i] = floatToByte(in[j * row + i]);
    }
    return true;
}

namespace {

// Exchanges two pixels; on normal maps the vectors are mirrored on `axis` as they move.
void mirrorPair(unsigned char* a, unsigned char* b, unsigned char channels, bool normal, int axis)
{
    if (!normal) {
        std::swap_ranges(a, a + channels, b);
        return;
    }
    // Both vectors are decoded before either pixel is written, as each result goes to the other's
    // place. On the mirrored axis a byte of 255 decodes to 1, is negated to -1 and comes back as
    // byte 1.
    float va[3], vb[3];
    for (int i = 0; i < 3; ++i) {
        va[i] = CImage::decodeNormal(a[i]);
        vb[i] = CImage::decodeNormal(b[i]);
    }
    va[axis] = -va[axis];
    vb[axis] = -vb[axis];
    for (int i = 0; i < 3; ++i) {
        a[i] = CImage::encodeNormal(vb[i]);
        b[i] = CImage::encodeNormal(va[i]);
    }
}

}  // namespace

void CImage::flipHorizontal()
{
    // Normal maps need three channels because mirrorPair reads and writes three bytes per pixel.
    if (width < 2 || (normalMap && channels < 3))
        return;
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width / 2; ++x)
            mirrorPair(pixel(x, y), pixel(width - 1 - x, y), channels, normalMap, 0);
}

void CImage::flipVertical()
{
    if (height < 2 || (normalMap && channels < 3))
        return;
    // Rows are exchanged from the outside in, and the vectors are mirrored on axis 1 in place of
    // axis 0.
    for (unsigned int y = 0; y < height / 2; ++y)
        for (unsigned int x = 0; x < width; ++x)
            mirrorPair(pixel(x, y), pixel(x, height - 1 - y), channels, normalMap, 1);
}

void CImage::rotateQuarter(bool clockwise)
{
    // The sides trade places, so a 4 x 2 image becomes 2 x 4 with the same byte count.
    const unsigned int newWidth = height, newHeight = width;
    auto buffer = allocateImageBuffer(newWidth, newHeight, channels);
    const bool vectors = normalMap && channels >= 3;
    for (unsigned int y = 0; y < newHeight; ++y)
        for (unsigned int x = 0; x < newWidth; ++x) {
            // Clockwise, the new pixel (0, 0) comes from the old (width - 1, 0), otherwise from
            // (0, height - 1). This is a clockwise turn when row 0 is seen as the bottom row.
            // Since y stays below the old width and x below the old height, the subtractions
            // cannot wrap.
            const unsigned char* from =
                clockwise ? pixel(width - 1 - y, x) : pixel(y, height - 1 - x);
            unsigned char* to = buffer.get() + (static_cast<std::size_t>(y) * newWidth + x) * channels;
            std::memcpy(to, from, channels);
            if (vectors) {
                const float nx = decodeNormal(from[0]), ny = decodeNormal(from[1]);
                // The vectors turn in the same sense as the pixels: clockwise, (1, 0) becomes (0,
                // -1). The third component and further channels keep the bytes copied above.
                to[0] = encodeNormal(clockwise ? ny : -ny);
                to[1] = encodeNormal(clockwise ? -nx : nx);
            }
        }
    replaceBuffer(std::move(buffer), newWidth, newHeight);
}

void CImage::rotate90CW()
{
    rotateQuarter(true);
}

void CImage::rotate90CCW()
{
    rotateQuarter(false);
}

void CImage::replaceBuffer(std::unique_ptr<unsigned char[]> buffer, unsigned int w, unsigned int h)
{
    // The old buffer is freed here. The channel count is not changed, so the new buffer must hold
    // w * h * channels bytes.
    data = std::move(buffer);
    width = w;
    height = h;
}

namespace {

// Combines one channel of target d and source s. For d = s = 128, multiply gives 64.25 and so 64,
// and screen gives 191.75 and so 191. Add saturates, so 200 + 100 gives 255. Only the alpha mode
// uses a.
unsigned char combine(CImage::eImageCombiner combiner, unsigned char d, unsigned char s, unsigned char a)
{
    switch (combiner) {
    case CImage::combineAlpha:
        return static_cast<unsigned char>((d * (255 - a) + s * a) / 255);
    case CImage::combineMultiply:
        return static_cast<unsigned char>(static_cast<int>(s * (d / 255.0f) / 255.0f * 255.0f));
    case CImage::combineScreen:
        return static_cast<unsigned char>(
            static_cast<int>(255.0f - (1.0f - d / 255.0f) * (1.0f - s / 255.0f) * 255.0f));
    case CImage::combineAdd:
        return static_cast<unsigned char>(std::min(d + s, 255));
    default:
        return s;
    }
}

}  // namespace

void CImage::draw(CImage const* source, unsigned int x, unsigned int y, eImageCombiner combiner)
{
    if (!source || x >= width || y >= height)
        return;
    if (source == this) {
        // Drawing onto itself must read the pixels as they were.
        const CImage copy(*this);
        draw(&copy, x, y, combiner);
        return;
    }
    // Clips the source at the far edges; x and y were found to be inside above, so the differences
    // are at least 1.
    const unsigned int w = std::min(source->width, width - x);
    const unsigned int h = std::min(source->height, height - y);
    const unsigned char c = std::min(channels, source->channels);
    if (w == 0 || h == 0 || c == 0)
        return;
    // Without a fourth channel there is no alpha to weigh by, so the source replaces the target.
    if (combiner == combineAlpha && source->channels != 4)
        combiner = combineCopy;
    // Rejects values outside the enumeration, which combine would otherwise treat as a plain copy.
    if (combiner > combineAdd)
        return;
    for (unsigned int j = 0; j < h; ++j)
        for (unsigned int i = 0; i < w; ++i) {
            const unsigned char* s = source->pixel(i, j);
            unsigned char* d = pixel(x + i, y + j);
            if (combiner == combineCopy) {
                std::memcpy(d, s, c);
                // Target channels that the source lacks repeat its last copied one, so a 1-channel
                // source drawn on three channels appears grey. The blending modes below leave such
                // channels unchanged.
                for (unsigned char k = c; k < channels; ++k)
                    d[k] = s[c - 1];
                continue;
            }
            // The 0 is harmless for other channel counts, because the alpha mode has already been
            // turned into a copy for them.
            const unsigned char a = source->channels == 4 ? s[3] : 0;
            for (unsigned char k = 0; k < c; ++k)
                d[k] = combine(combiner, d[k], s[k], a);
        }
}

void CImage::paint(CImage const* source, unsigned int x, unsigned int y, eImageCombiner combiner)
{
    draw(source, x, y, combiner);
}

namespace {

bool sameShape(CImage const& a, CImage const& b)
{
    // The normal-map flag and the name play no part in the comparison.
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           a.getChannels() == b.getChannels();
}

}  // namespace

// True as soon as one image differs in size or channel count from the first. Zero or one image, or
// all of the same shape, gives false.
bool alignableImages(CImage const* images, unsigned int count)
{
    if (!images)
        return false;
    for (unsigned int i = 1; i < count; ++i)
        if (!sameShape(images[0], images[i]))
            return true;
    return false;
}

bool alignableImages(CImage const** images, unsigned int count)
{
    // A missing image is skipped, as alignImages skips it.
    if (!images || count == 0 || !images[0])
        return false;
    for (unsigned int i = 1; i < count; ++i)
        if (images[i] && !sameShape(*images[0], *images[i]))
            return true;
    return false;
}

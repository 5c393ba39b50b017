/*
 * Resizes images by filling a fresh buffer from the old pixels and passing it to replaceBuffer
 * last, so the source stays readable throughout. Two routes exist: exact halving and doubling,
 * which average neighbouring pixels, and resample, which first gets near the target by such steps
 * and then weighs the source area under each target pixel. alignImages uses both to bring a set of
 * images to a common size and channel count. Normal maps are averaged as decoded vectors and
 * brought back to unit length, because averaging their bytes would shorten them.
 */
#include "include/general/link_anchor.h"
#include "include/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "include/general/exception.h"
#include "include/image/image_locations.h"

namespace {

// Renormalised sum of decoded vectors; a sum too short to have a direction becomes (1, 0, 0).
void renormalise(float const* sum, unsigned char* out)
{
    const float q = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
    // The limit is on the squared length, so it stands for a length of 0.001. Opposite vectors
    // such as (0, 0, 1) and (0, 0, -1) cancel to zero and end here instead of being divided by
    // zero. NaN needs its own test because it fails every comparison.
    if (std::isnan(q) || q <= 1e-6f) {
        const float x[3] = {1.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3; ++i)
            out[i] = CImage::encodeNormal(x[i]);
        return;
    }
    // A sum of (0, 3, 4) has q = 25 and root = 5, and is encoded from (0, 0.6, 0.8).
    const float root = std::sqrt(q);
    for (int i = 0; i < 3; ++i)
        out[i] = CImage::encodeNormal(sum[i] / root);
}

// Mean of `count` pixels (1, 2 or 4; one is copied as it is): per channel the truncated average, or for
// vectors the renormalised sum of channels 0 to 2.
void averagePixels(unsigned char const* const* pixels, unsigned int count, unsigned char channels,
                   bool vectors, unsigned char* out)
{
    // Copying avoids a round trip through decodeNormal and encodeNormal, which could change the
    // bytes.
    if (count == 1) {
        std::memcpy(out, pixels[0], channels);
        return;
    }
    if (vectors) {
        // No division by count is needed, since renormalise discards the length. Exactly three
        // bytes are written, which is why the callers ask for vectors only when the image has
        // three channels.
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (unsigned int p = 0; p < count; ++p)
            for (int i = 0; i < 3; ++i)
                sum[i] += CImage::decodeNormal(pixels[p][i]);
        renormalise(sum, out);
        return;
    }
    for (unsigned char k = 0; k < channels; ++k) {
        unsigned int sum = 0;
        for (unsigned int p = 0; p < count; ++p)
            sum += pixels[p][k];
        // Bytes 10 and 13 give 23 / 2 = 11; the fraction is dropped.
        out[k] = static_cast<unsigned char>(sum / count);
    }
}

// Twice an extent; one that would wrap is refused like any image too large to address.
unsigned int doubled(unsigned int extent)
{
    // 0x7FFFFFFF doubles to 0xFFFFFFFE, the largest result that fits; 0x80000000 would wrap to 0.
    if (extent > 0x7FFFFFFFu)
        throw new CException(ImageLocation::file, ImageLocation::allocateFunction,
                             ImageLocation::oversizeLine, "image too large");
    return extent * 2;
}

}  // namespace

// Halving and doubling work on one axis; `vertical` swaps the roles of x and y.
bool CImage::halveAxis(bool vertical)
{
    // An extent below 2 leaves the image as it is and returns false. An odd extent loses its last
    // row or column: a width of 5 becomes 2, made from columns 0 to 3.
    const unsigned int extent = vertical ? height : width;
    if (extent < 2)
        return false;
    const unsigned int w = vertical ? width : width / 2;
    const unsigned int h = vertical ? height / 2 : height;
    auto buffer = allocateImageBuffer(w, h, channels);
    const bool vectors = normalMap && channels == 3;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            unsigned char const* pair[2] = {vertical ? pixel(x, 2 * y) : pixel(2 * x, y),
                                            vertical ? pixel(x, 2 * y + 1) : pixel(2 * x + 1, y)};
            averagePixels(pair, 2, channels, vectors,
                          buffer.get() + (static_cast<std::size_t>(y) * w + x) * channels);
        }
    replaceBuffer(std::move(buffer), w, h);
    return true;
}

void CImage::doubleAxis(bool vertical)
{
    const unsigned int extent = vertical ? height : width;
    // An empty axis stays empty when doubled, and the copying below would have no source pixel.
    if (extent == 0)
        return;
    const unsigned int w = vertical ? width : doubled(width);
    const unsigned int h = vertical ? doubled(height) : height;
    auto buffer = allocateImageBuffer(w, h, channels);
    const bool vectors = normalMap && channels == 3;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            // An extent of 3 holding a, b, c becomes a, ab, b, bc, c, c, where ab is the mean of a
            // and b. The last position has no right-hand neighbour, so the test below also keeps
            // the pair from reading outside the image.
            const unsigned int along = vertical ? y : x;
            const unsigned int ox = vertical ? x : x / 2, oy = vertical ? y / 2 : y;
            unsigned char* out = buffer.get() + (static_cast<std::size_t>(y) * w + x) * channels;
            // Even positions and the last one repeat an old pixel; odd ones average two.
            if (along % 2 == 0 || along / 2 + 1 >= extent) {
                std::memcpy(out, pixel(ox, oy), channels);
                continue;
            }
            unsigned char const* pair[2] = {pixel(ox, oy), vertical ? pixel(ox, oy + 1) : pixel(ox + 1, oy)};
            averagePixels(pair, 2, channels, vectors, out);
        }
    replaceBuffer(std::move(buffer), w, h);
}

bool CImage::scaleXHalf()
{
    return halveAxis(false);
}

bool CImage::scaleYHalf()
{
    return halveAxis(true);
}

void CImage::scaleXDouble()
{
    doubleAxis(false);
}

void CImage::scaleYDouble()
{
    doubleAxis(true);
}

void CImage::scaleHalf()
{
    // Both sides must be at least 2, otherwise nothing changes; a strip one pixel wide can still
    // be shortened with scaleYHalf.
    if (width < 2 || height < 2)
        return;
    const unsigned int w = width / 2, h = height / 2;
    auto buffer = allocateImageBuffer(w, h, channels);
    const bool vectors = normalMap && channels == 3;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            unsigned char const* quad[4] = {pixel(2 * x, 2 * y), pixel(2 * x + 1, 2 * y),
                                            pixel(2 * x, 2 * y + 1), pixel(2 * x + 1, 2 * y + 1)};
            // Averaging four pixels at once truncates once: bytes 0, 1, 1, 2 give 1, while halving
            // each axis in turn would give 0.
            averagePixels(quad, 4, channels, vectors,
                          buffer.get() + (static_cast<std::size_t>(y) * w + x) * channels);
        }
    replaceBuffer(std::move(buffer), w, h);
}

void CImage::scaleDouble()
{
    const unsigned int w = doubled(width), h = doubled(height);
    // An empty image still takes on its doubled dimensions. Leaving here also keeps w - 2 and h -
    // 2 below from wrapping.
    if (width == 0 || height == 0) {
        setDimensions(w, h, channels);
        return;
    }
    auto buffer = allocateImageBuffer(w, h, channels);
    // Normal maps average as vectors here too: their bytes are offset by 128, not signed.
    const bool vectors = normalMap && channels == 3;
    const std::size_t stride = static_cast<std::size_t>(w) * channels;
    // The last row and column are left out, because their odd positions would need an old pixel
    // beyond the edge. They are copied from their neighbours afterwards.
    for (unsigned int y = 0; y + 1 < h; ++y) {
        unsigned char* row = buffer.get() + y * stride;
        for (unsigned int x = 0; x + 1 < w; ++x) {
            const unsigned int ox = x / 2, oy = y / 2;
            const bool right = x % 2 == 1, down = y % 2 == 1;
            // Even positions use one old pixel, positions odd in one direction use two and those
            // odd in both use four, so count is never 3.
            unsigned char const* corners[4] = {pixel(ox, oy)};
            unsigned int count = 1;
            if (down)
                corners[count++] = pixel(ox, oy + 1);
            if (right && down)
                corners[count++] = pixel(ox + 1, oy + 1);
            if (right)
                corners[count++] = pixel(ox + 1, oy);
            averagePixels(corners, count, channels, vectors, row + x * channels);
        }
        // Column w - 2 is even and so already stands for the last old column.
        std::memcpy(row + (w - 1) * channels, row + (w - 2) * channels, channels);
    }
    // Must follow the loop, so that row h - 2 is complete, including its final column.
    std::memcpy(buffer.get() + (h - 1) * stride, buffer.get() + (h - 2) * stride, stride);
    replaceBuffer(std::move(buffer), w, h);
}

// Brings each side to within a factor of two of its target without crossing it. For a target of
// 45, a width of 10 goes to 20 and 40, and a width of 200 goes to 100 and 50.
void CImage::scaleSteps(unsigned int w, unsigned int h)
{
    // A zero target would halve forever.
    if (w == 0 || h == 0 || width == 0 || height == 0)
        return;
    // Halving the target instead of doubling the width avoids a wrap for large sizes.
    while (w / 2 >= width)
        scaleXDouble();
    while (h / 2 >= height)
        scaleYDouble();
    // The product is taken in 64 bits: for w = 0x80000000 a 32-bit one would be 0 and the
    // condition would never become false.
    while (width >= 2ull * w)
        scaleXHalf();
    while (height >= 2ull * h)
        scaleYHalf();
}

// A false result does not mean the image is untouched: it keeps the size the steps reached, from
// which resample can carry on.
bool CImage::scaleTo(unsigned int w, unsigned int h)
{
    scaleSteps(w, h);
    return width == w && height == h;
}

void CImage::resample(unsigned int w, unsigned int h)
{
    if (w == 0 || h == 0)
        return;
    scaleSteps(w, h);
    if (width == w && height == h)
        return;
    auto buffer = allocateImageBuffer(w, h, channels);
    const bool vectors = normalMap && channels >= 3;
    // getNormalCube writes three bytes per pixel, so any further channel keeps the zero set here.
    if (buffer)
        std::memset(buffer.get(), 0, static_cast<std::size_t>(w) * h * channels);
    for (unsigned int j = 0; j < h; ++j)
        for (unsigned int i = 0; i < w; ++i) {
            unsigned char* out = buffer.get() + (static_cast<std::size_t>(j) * w + i) * channels;
            // Target pixel i covers the span from i / w to (i + 1) / w of the source. Both edges
            // use the same expression, so one pixel's right edge equals the next one's left edge.
            const float left = static_cast<float>(i) / static_cast<float>(w);
            const float top = static_cast<float>(j) / static_cast<float>(h);
            const float right = static_cast<float>(i + 1) / static_cast<float>(w);
            const float bottom = static_cast<float>(j + 1) / static_cast<float>(h);
            if (vectors)
                getNormalCube(left, top, right, bottom, out);
            else if (channels)
                getCube(left, top, right, bottom, out);
        }
    replaceBuffer(std::move(buffer), w, h);
}

template <class Visit>
void CImage::visitArea(float left, float top, float right, float bottom, Visit visit) const
{
    // Besides having nothing to visit, an empty side would make the pixel sizes below infinite.
    if (width == 0 || height == 0 || channels == 0)
        return;
    const float pw = 1.0f / static_cast<float>(width);
    const float ph = 1.0f / static_cast<float>(height);
    // How far an edge lies inside its source pixel, from 0 at the pixel's start towards 1 at its
    // end.
    const auto fraction = [](float edge, float size) {
        return std::fmod(static_cast<double>(edge), static_cast<double>(size)) / size;
    };
    // A cosine ramp from 1 at f = 0 through 0.5 at f = 0.5 to 0 at f = 1. With a width of 4, a
    // left edge at 0.3125 lies a quarter into column 1 and gives that column a weight of about
    // 0.854.
    const auto weight = [](double f) { return static_cast<float>((std::cos(std::numbers::pi * f) + 1.0) * 0.5); };
    float wl = weight(fraction(left, pw));
    float wt = weight(fraction(top, ph));
    // The right and bottom edges cover the part of the pixel before them, so the fraction is
    // reversed and the weight grows with the coverage.
    float wr = weight(1.0 - fraction(right, pw));
    float wb = weight(1.0 - fraction(bottom, ph));
    const auto cell = [](float edge, unsigned int extent) {
        return static_cast<long long>(edge * static_cast<float>(extent));
    };
    const long long xl = cell(left, width), yt = cell(top, height);
    // A right edge of 1.0 gives xr == width, one past the last column, which the bounds test in
    // at() skips.
    long long xr = cell(right, width), yb = cell(bottom, height);
    // Both edges lie in one column. Moving xr on keeps the two border columns distinct, so no
    // pixel is visited twice. A vanishing left weight is replaced so that the two weights add up
    // to 1.
    if (xr == xl) {
        xr = xl + 1;
        if (wl < 1e-6f)
            wl = 1.0f - wr;
    } else if (pw >= right - left) {
        // An area no wider than a pixel but straddling two columns shares a total weight of 1.
        // With a width of 4 and edges 0.1875 and 0.3125, wl is about 0.146 and wr becomes 0.854.
        wr = 1.0f - wl;
    }
    if (yb == yt) {
        yb = yt + 1;
        if (wt < 1e-6f)
            wt = 1.0f - wb;
    } else if (ph >= bottom - top) {
        wb = 1.0f - wt;
    }
    // Pixels outside the image are skipped together with their weight.
    const auto at = [&](long long x, long long y, float w) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            visit(pixel(static_cast<unsigned int>(x), static_cast<unsigned int>(y)), w);
    };
    // The clamps bound the loops to the image however far the area reaches beyond it. The border
    // cells are not clamped and rely on at().
    const long long xFirst = std::max(xl + 1, 0ll), xLast = std::min(xr, static_cast<long long>(width));
    const long long yFirst = std::max(yt + 1, 0ll), yLast = std::min(yb, static_cast<long long>(height));
    for (long long y = yFirst; y < yLast; ++y)
        for (long long x = xFirst; x < xLast; ++x)
            at(x, y, 1.0f);
    // The borders are visited without their corners, which follow separately with the product of
    // their two weights.
    for (long long x = xFirst; x < xLast; ++x) {
        at(x, yt, wt);
        at(x, yb, wb);
    }
    for (long long y = yFirst; y < yLast; ++y) {
        at(xl, y, wl);
        at(xr, y, wr);
    }
    at(xl, yt, wt * wl);
    at(xl, yb, wb * wl);
    at(xr, yb, wb * wr);
    at(xr, yt, wt * wr);
}

void CImage::getCube(float left, float top, float right, float bottom, unsigned char* out) const
{
    // Sized for the largest count an unsigned char of channels can hold.
    float sums[255] = {};
    float total = 0.0f;
    visitArea(left, top, right, bottom, [&](unsigned char const* p, float w) {
        for (unsigned char k = 0; k < channels; ++k)
            sums[k] += p[k] * w;
        total += w;
    });
    // Dividing by the weight actually visited keeps pixels beyond the border from darkening the
    // result. A byte of 100 at weight 1 and one of 200 at weight 0.5 give 200 / 1.5, stored as
    // 133. With nothing visited the result is 0.
    for (unsigned char k = 0; k < channels; ++k)
        out[k] = total > 0.0f ? static_cast<unsigned char>(static_cast<long long>(sums[k] / total)) : 0;
}

void CImage::getNormalCube(float left, float top, float right, float bottom, unsigned char* out) const
{
    // With fewer than three channels, or no pixel visited, the sum stays zero and renormalise
    // supplies its fixed direction.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    if (channels >= 3)
        visitArea(left, top, right, bottom, [&](unsigned char const* p, float w) {
            for (int i = 0; i < 3; ++i)
                sum[i] += decodeNormal(p[i]) * w;
        });
    renormalise(sum, out);
}

namespace {

template <class At>
void alignSet(unsigned int count, At at)
{
    // The maxima need a pass of their own before any image changes. They are taken per axis, so 64
    // x 16 and 32 x 32 both become 64 x 32. Null entries are skipped in both passes.
    unsigned int w = 0, h = 0;
    unsigned char c = 0;
    for (unsigned int i = 0; i < count; ++i)
        if (CImage* image = at(i)) {
            w = std::max(w, image->getWidth());
            h = std::max(h, image->getHeight());
            c = std::max(c, image->getChannels());
        }
    for (unsigned int i = 0; i < count; ++i)
        if (CImage* image = at(i)) {
            if (!image->scaleTo(w, h))
                image->resample(w, h);
            // Channels are only ever added, and only after resizing, so the new ones need no
            // averaging.
            if (image->getChannels() < c)
                image->setChannels(c, CImage::appendZero);
        }
}

}  // namespace

void alignImages(CImage** images, unsigned int count)
{
    // Takes an array of pointers, whose entries may be null; the overload below takes adjacent
    // images.
    if (images)
        alignSet(count, [&](unsigned int i) { return images[i]; });
}

void alignImages(CImage* images, unsigned int count)
{
    if (images)
        alignSet(count, [&](unsigned int i) { return images + i; });
}

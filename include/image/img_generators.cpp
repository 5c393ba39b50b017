/*
 * Paints gradients, glows and rings into images. generate walks over the pixels and gives a
 * painter each position with its offset from the centre; the painter turns these into a mixing
 * factor and stores four floats. The overloads taking a reference do the work, those taking a
 * pointer forward to them, and those taking a size create a four-channel image, paint it and
 * return it to the caller, who owns it.
 */
#include "include/general/link_anchor.h"

#include "include/image/img_generators.h"

#include <algorithm>
#include <cmath>

#include "include/image/image.h"

namespace {

constexpr double Pi = 3.141592653589793;

float ease(float t)
{
    // Bends a linear 0 to 1 into a curve that is flat at both ends: 0 stays 0, 0.25 becomes about
    // 0.146, 0.5 stays 0.5 and 1 stays 1.
    return static_cast<float>((std::cos((1.0 - t) * Pi) + 1.0) * 0.5);
}

float clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

// From a to b by t, per channel, as 32-bit floats.
void setMix(CImage& image, unsigned int x, unsigned int y, CGColor const& a, CGColor const& b, float t)
{
    // t is not clamped here, so a value outside 0 to 1 would run past the two colours; the
    // painters keep it in range.
    float const values[4] = {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b),
                             a.a + t * (b.a - a.a)};
    image.set(x, y, values);
}

// Makes the image 4-channel and calls paint(x, y, dx, dy) for every pixel,
// column by column.
template <class Paint>
void generate(CImage& image, Paint paint)
{
    // Has to come before painting, because the painters store four values per pixel. How the added
    // channels are filled does not matter, as every pixel is overwritten.
    image.setChannels(4, CImage::appendRepeat);
    // The centre is a whole pixel. A width of 5 gives offsets from -2 to 2, while a width of 4
    // gives -2 to 1, so even sizes reach one pixel further to the left and top.
    int const cx = static_cast<int>(image.getWidth() / 2);
    int const cy = static_cast<int>(image.getHeight() / 2);
    for (unsigned int x = 0; x < image.getWidth(); ++x)
        for (unsigned int y = 0; y < image.getHeight(); ++y)
            paint(x, y, static_cast<int>(x) - cx, static_cast<int>(y) - cy);
}

float distanceOf(int dx, int dy)
{
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

// The two halves of a three-colour gradient along one axis of `extent` pixels.
void threeColour(CImage& image, bool vertical, CGColor const& end, CGColor const& middle, CGColor const& start,
                 bool easing)
{
    unsigned int const extent = image.getDimension(vertical);
    unsigned int const half = extent / 2;
    generate(image, [&](unsigned int x, unsigned int y, int, int) {
        unsigned int const at = vertical ? y : x;
        bool const second = at >= half;
        // Each half restarts at 0, so the middle colour falls exactly on position half. An extent
        // of 4 gives 0, 0.5, 0, 0.5: t stays below 1, and the end colour is approached but not
        // reached.
        float t = static_cast<float>(second ? at - half : at) / static_cast<float>(extent) * 2.0f;
        if (easing)
            t = ease(t);
        if (second)
            setMix(image, x, y, middle, end, t);
        else
            setMix(image, x, y, start, middle, t);
    });
}

void sinus(CImage& image, bool vertical, CGColor const& first, CGColor const& second)
{
    unsigned int const extent = image.getDimension(vertical);
    generate(image, [&](unsigned int x, unsigned int y, int, int) {
        // The position is divided by the extent, not by the extent less one, so one full wave fits
        // and the image repeats without a seam. With an extent of 8, t is 0.5 at position 0, 1 at
        // 2, 0.5 at 4 and 0 at 6.
        double const at = static_cast<double>(vertical ? y : x) / extent;
        float const t = static_cast<float>(std::sin(at * 2.0 * Pi) * 0.5 + 0.5);
        setMix(image, x, y, first, second, t);
    });
}

CImage* created(unsigned int width, unsigned int height)
{
    return new CImage(width, height, 4);
}

}  // namespace

void igExtRadial(CImage& image, CGColor const& centre, CGColor const& rim)
{
    // The radius comes from the width alone, so in an image that is not square the glow is still
    // round but may be cut off or leave a margin above and below.
    int const half = static_cast<int>(image.getWidth() / 2);
    // An image narrower than 2 has no radius; it glows at full strength.
    int const radiusSquared = std::max(half * half, 1);
    generate(image, [&](unsigned int x, unsigned int y, int dx, int dy) {
        float const q = static_cast<float>(dx * dx + dy * dy) / static_cast<float>(radiusSquared);
        // The strength falls with the square of the distance, and the small addend keeps it finite
        // at the centre. After scaling and clamping, the centre colour is pure up to about a
        // quarter of the radius, and the rim colour is pure from about 0.82 of it.
        float const g = 1.0f / (q + 0.0001f);
        setMix(image, x, y, rim, centre, clamp01(g / 15.0f - 0.1f));
    });
}

void igRing(CImage& image, float bandWidth, CGColor const& outer, CGColor const& rim, CGColor const& band,
            CGColor const& inner, bool)
{
    float const m = static_cast<float>(std::min(image.getWidth(), image.getHeight()));
    // A width of 0 is harmless to the division by w below: the branch for distances of at least
    // 0.95 has already taken every pixel that would reach it.
    float const w = bandWidth;
    generate(image, [&](unsigned int x, unsigned int y, int dx, int dy) {
        // A distance of 1 is half the shorter side. The zones are tested from the outside inwards,
        // so each needs only its lower bound. With a band width of 0.2 the inner colour holds up
        // to 0.72, blends to the band colour at 0.75, to the rim colour at 0.95 and to the outer
        // colour at 0.98.
        float const a = clamp01(distanceOf(dx, dy) / (m * 0.5f));
        if (a >= 0.98f)
            setMix(image, x, y, outer, outer, 0.0f);
        else if (a >= 0.95f)
            setMix(image, x, y, rim, outer, (a - 0.95f) / 0.03f);
        else if (a >= 0.95f - w)
            setMix(image, x, y, band, rim, (a - (0.95f - w)) / w);
        else if (a >= 0.92f - w)
            setMix(image, x, y, inner, band, (a - (0.92f - w)) / 0.03f);
        else
            setMix(image, x, y, inner, inner, 0.0f);
    });
}

void igRadial(CImage& image, CGColor const& centre, CGColor const& rim, bool easing)
{
    // Half the shorter side, so the gradient ends on the largest circle that fits; the corners
    // beyond it are clamped to the rim colour.
    unsigned int const h = std::min(image.getWidth(), image.getHeight()) / 2;
    generate(image, [&](unsigned int x, unsigned int y, int dx, int dy) {
        // A 1-pixel image is all centre.
        float t = h == 0 ? 0.0f : clamp01(distanceOf(dx, dy) / static_cast<float>(h));
        if (easing)
            t = ease(t);
        // Weighting both colours gives each of them exactly at t = 0 and t = 1, whereas adding a
        // scaled difference can be off by a rounding error.
        float const values[4] = {t * rim.r + (1 - t) * centre.r, t * rim.g + (1 - t) * centre.g,
                                 t * rim.b + (1 - t) * centre.b, t * rim.a + (1 - t) * centre.a};
        image.set(x, y, values);
    });
}

void igHorizontal(CImage& image, CGColor const& right, CGColor const& middle, CGColor const& left, bool easing)
{
    // The colours run from the far end back to the start: the first is approached at the right
    // edge, and the last is the one in column 0.
    threeColour(image, false, right, middle, left, easing);
}

void igVertical(CImage& image, CGColor const& last, CGColor const& middle, CGColor const& first, bool easing)
{
    // As with the horizontal gradient, the first colour argument belongs to the far end, here the
    // bottom row, and the last to row 0.
    threeColour(image, true, last, middle, first, easing);
}

void igHorizontalSinus(CImage& image, CGColor const& first, CGColor const& second)
{
    sinus(image, false, first, second);
}

void igVerticalSinus(CImage& image, CGColor const& first, CGColor const& second)
{
    sinus(image, true, first, second);
}

void igExtRadial(CImage* image, CGColor const& centre, CGColor const& rim)
{
    // The pointer is dereferenced at once, so it must not be null; the same holds for the other
    // pointer overloads.
    igExtRadial(*image, centre, rim);
}

CImage* igExtRadial(unsigned int size, CGColor const& centre, CGColor const& rim)
{
    // A square makes the width-based radius fit both axes.
    CImage* image = created(size, size);
    igExtRadial(*image, centre, rim);
    return image;
}

void igRing(CImage* image, float bandWidth, CGColor const& outer, CGColor const& rim, CGColor const& band,
            CGColor const& inner, bool flag)
{
    igRing(*image, bandWidth, outer, rim, band, inner, flag);
}

CImage* igRing(unsigned int size, float bandWidth, CGColor const& outer, CGColor const& rim, CGColor const& band,
               CGColor const& inner, bool flag)
{
    CImage* image = created(size, size);
    igRing(*image, bandWidth, outer, rim, band, inner, flag);
    return image;
}

void igRadial(CImage* image, CGColor const& centre, CGColor const& rim, bool easing)
{
    igRadial(*image, centre, rim, easing);
}

CImage* igRadial(unsigned int size, CGColor const& centre, CGColor const& rim, bool easing)
{
    // For a size of 64 the radius is 32: pixel (32, 32) has the pure centre colour, and pixel (0,
    // 32) is the first on its row to have the full rim colour.
    CImage* image = created(size, size);
    igRadial(*image, centre, rim, easing);
    return image;
}

void igHorizontal(CImage* image, CGColor const& right, CGColor const& middle, CGColor const& left, bool easing)
{
    igHorizontal(*image, right, middle, left, easing);
}

CImage* igHorizontal(unsigned int width, unsigned int height, CGColor const& right, CGColor const& middle,
                     CGColor const& left, bool easing)
{
    // The colour depends on x alone, so the height only repeats the same row.
    CImage* image = created(width, height);
    igHorizontal(*image, right, middle, left, easing);
    return image;
}

void igVertical(CImage* image, CGColor const& last, CGColor const& middle, CGColor const& first, bool easing)
{
    igVertical(*image, last, middle, first, easing);
}

CImage* igVertical(unsigned int width, unsigned int height, CGColor const& last, CGColor const& middle,
                   CGColor const& first, bool easing)
{
    CImage* image = created(width, height);
    igVertical(*image, last, middle, first, easing);
    return image;
}

void igHorizontalSinus(CImage* image, CGColor const& first, CGColor const& second)
{
    igHorizontalSinus(*image, first, second);
}

CImage* igHorizontalSinus(unsigned int width, unsigned int height, CGColor const& first, CGColor const& second)
{
    // Column 0 is an even mix; the second colour peaks a quarter of the way across and the first
    // at three quarters.
    CImage* image = created(width, height);
    igHorizontalSinus(*image, first, second);
    return image;
}

void igVerticalSinus(CImage* image, CGColor const& first, CGColor const& second)
{
    igVerticalSinus(*image, first, second);
}

CImage* igVerticalSinus(unsigned int width, unsigned int height, CGColor const& first, CGColor const& second)
{
    // The wave runs down the rows, so copies stacked vertically join without a step.
    CImage* image = created(width, height);
    igVerticalSinus(*image, first, second);
    return image;
}

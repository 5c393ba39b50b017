// Procedural 4-channel images: colour gradients between CGColor colours. Each
// generator makes the image 4-channel (repeating its last channel) and writes
// every pixel, coordinates taken from the integer centre (width / 2,
// height / 2). Colours are not clamped: values outside 0 to 1 wrap in the
// byte conversion. Each exists on an image pointer, on an image reference and
// as a creator of a new image (the caller owns it) of the given size.
#pragma once

class CImage;

struct CGColor {
    CGColor() = default;
    CGColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// A glow falling off with the inverse square of the distance from the centre
// to the rim; only the width sets the scale.
void igExtRadial(CImage* image, CGColor const& centre, CGColor const& rim);
void igExtRadial(CImage& image, CGColor const& centre, CGColor const& rim);
CImage* igExtRadial(unsigned int size, CGColor const& centre, CGColor const& rim);

// A ring of bands inside the inscribed circle: inner, a ramp to band, a band
// of width bandWidth ramping to rim, then outer. The flag has no effect.
void igRing(CImage* image, float bandWidth, CGColor const& outer, CGColor const& rim, CGColor const& band,
            CGColor const& inner, bool flag);
void igRing(CImage& image, float bandWidth, CGColor const& outer, CGColor const& rim, CGColor const& band,
            CGColor const& inner, bool flag);
CImage* igRing(unsigned int size, float bandWidth, CGColor const& outer, CGColor const& rim, CGColor const& band,
               CGColor const& inner, bool flag);

void igRadial(CImage* image, CGColor const& centre, CGColor const& rim, bool easing);
void igRadial(CImage& image, CGColor const& centre, CGColor const& rim, bool easing);
CImage* igRadial(unsigned int size, CGColor const& centre, CGColor const& rim, bool easing);

// Left edge to middle over the left half, middle to right edge over the right half.
void igHorizontal(CImage* image, CGColor const& right, CGColor const& middle, CGColor const& left, bool easing);
void igHorizontal(CImage& image, CGColor const& right, CGColor const& middle, CGColor const& left, bool easing);
CImage* igHorizontal(unsigned int width, unsigned int height, CGColor const& right, CGColor const& middle,
                     CGColor const& left, bool easing);

// First row to middle over the top half, middle to last row over the bottom half.
void igVertical(CImage* image, CGColor const& last, CGColor const& middle, CGColor const& first, bool easing);
void igVertical(CImage& image, CGColor const& last, CGColor const& middle, CGColor const& first, bool easing);
CImage* igVertical(unsigned int width, unsigned int height, CGColor const& last, CGColor const& middle,
                   CGColor const& first, bool easing);

// One sine period across the width (height): first at the troughs, second at the crests.
void igHorizontalSinus(CImage* image, CGColor const& first, CGColor const& second);
void igHorizontalSinus(CImage& image, CGColor const& first, CGColor const& second);
CImage* igHorizontalSinus(unsigned int width, unsigned int height, CGColor const& first, CGColor const& second);
void igVerticalSinus(CImage* image, CGColor const& first, CGColor const& second);
void igVerticalSinus(CImage& image, CGColor const& first, CGColor const& second);
CImage* igVerticalSinus(unsigned int width, unsigned int height, CGColor const& first, CGColor const& second);

// CImage: the one raster type. A width x height grid of interleaved 8-bit
// channels (row 0 first), a flag telling whether channels 0 to 2 hold encoded
// unit normals instead of colours, and a name.
//
// Normal encoding: a component v in [-1, 1] is the byte trunc(v * 127 + 128)
// (low 8 bits); a byte b reads as (b - 128) / 127.
//
// Pixel accessors take x < width and y < height on trust unless named
// Verified; channel counts and rectangles given by callers are always checked
// so that no operation writes outside the image.
#pragma once

#include <memory>

#include "include/string/str_class.h"

class CImage {
public:
    enum eChannelAppend : unsigned char {
        appendZero = 0,
        appendRepeat = 1,
        appendUnset = 2,
        appendHalf = 128,
        appendFull = 255
    };
    enum eImageCombiner : unsigned char {
        combineCopy = 0,
        combineAlpha = 1,
        combineMultiply = 2,
        combineScreen = 3,
        combineAdd = 4
    };

    CImage();
    CImage(unsigned int width, unsigned int height, unsigned char channels);
    CImage(CImage const& other);
    CImage& operator=(CImage const& other);
    virtual ~CImage();

    void readFrom(CImage const* other);
    CImage* duplicate() const;
    void read(unsigned char const* data);

    // The buffer (and its bytes) survive when the byte size stays the same;
    // otherwise the new buffer holds zeros.
    void setDimensions(unsigned int width, unsigned int height, unsigned char channels);
    void setDimension(unsigned int width, unsigned int height, unsigned char channels);
    void setSize(unsigned int width, unsigned int height, unsigned char channels);

    unsigned int getWidth() const { return width; }
    unsigned int getHeight() const { return height; }
    unsigned char getChannels() const { return channels; }
    unsigned int size() const { return width * height * channels; }
    unsigned int getDimension(unsigned char vertical) const { return vertical ? height : width; }
    unsigned char* getData() { return data.get(); }
    unsigned char const* getData() const { return data.get(); }
    bool isNormalMap() const { return normalMap; }
    void setNormalMap(bool normal) { normalMap = normal; }
    CString const& getName() const { return name; }
    void setName(CString const& n) { name = n; }
    CString toString() const;

    // Pixel access.
    unsigned char const* getVerified(unsigned int x, unsigned int y) const;
    unsigned int getFused(unsigned int x, unsigned int y, unsigned char n) const;
    void set(unsigned int x, unsigned int y, unsigned char const* values);
    void set(unsigned int x, unsigned int y, unsigned char c0, unsigned char c1, unsigned char c2,
             unsigned char c3);
    void set(unsigned int x, unsigned int y, float const* values);
    void set(unsigned int x, unsigned int y, unsigned char const* values, unsigned char n);
    void set(unsigned int x, unsigned int y, float const* values, unsigned char n);
    void setChannel(unsigned int x, unsigned int y, unsigned char channel, unsigned char value);
    void setChannel(unsigned char channel, unsigned char value);
    void swapChannels(unsigned char a, unsigned char b);

    void blend(unsigned int x, unsigned int y, unsigned char const* source, unsigned char alpha);
    void blend(unsigned int x, unsigned int y, unsigned char const* source, unsigned char alpha,
               unsigned char n);
    void blend(unsigned int x, unsigned int y, float const* source, float t);
    void blend(unsigned int x, unsigned int y, float const* source, float t, unsigned char n);

    void setNormal(unsigned int x, unsigned int y, float const* normal);
    void getNormal(unsigned int x, unsigned int y, float* normal) const;
    bool getNormalVerified(unsigned int x, unsigned int y, float* normal) const;

    // Channels.
    void setChannels(unsigned char n, eChannelAppend mode);
    CImage* extractChannels(unsigned char first, unsigned char n) const;
    void appendAlpha(CImage const* mask);
    void appendAlphaAndDelete(CImage* mask);
    void dummyAlpha();

    // Rectangles: rows of w * channels bytes (or values), one after the other.
    bool exportRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                         unsigned char* out) const;
    bool exportRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                         float* out) const;
    bool importRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                         unsigned char const* in);
    bool importRectangle(unsigned int x, unsigned int y, unsigned int w, unsigned int h,
                         float const* in);

    // Editing; on normal maps the vectors flip and rotate with the pixels.
    void flipHorizontal();
    void flipVertical();
    void rotate90CW();
    void rotate90CCW();
    void draw(CImage const* source, unsigned int x, unsigned int y, eImageCombiner combiner);
    void paint(CImage const* source, unsigned int x, unsigned int y, eImageCombiner combiner);

    // Scaling (image_scaling.cpp). All keep the channel count, flag and name.
    bool scaleXHalf();
    bool scaleYHalf();
    void scaleHalf();
    void scaleXDouble();
    void scaleYDouble();
    void scaleDouble();
    bool scaleTo(unsigned int w, unsigned int h);
    void resample(unsigned int w, unsigned int h);
    // Weighted mean over an area in normalised coordinates, one byte per channel.
    void getCube(float left, float top, float right, float bottom, unsigned char* out) const;
    // The same for a normal map: the renormalised weighted vector, three bytes.
    void getNormalCube(float left, float top, float right, float bottom, unsigned char* out) const;

    // Palette-quadtree payloads (palette_codec.cpp). decompress fills this
    // image, whose size and channels are set, from the payload and never
    // reads past it; it shows each fault in a box and goes on, and a pixel
    // that no id of the palette reaches keeps its bytes. The quadtree covers
    // the square of side = height at the left; halving a block of odd side
    // leaves its last column and row unreached, and in an image higher than
    // wide no pixel is reached. compress returns the payload length, or -1
    // for an image that is not a power-of-two square of side 64 or more or
    // whose payload does not fit the capacity.
    void decompress(void const* payload, unsigned int length);
    int compress(void* out, unsigned int capacity, bool search, unsigned char level) const;

    // Normal byte codec shared by every vector operation.
    static float decodeNormal(unsigned char b) { return (static_cast<float>(b) - 128.0f) / 127.0f; }
    static unsigned char encodeNormal(float v)
    {
        return static_cast<unsigned char>(static_cast<int>(v * 127.0f + 128.0f));
    }

private:
    unsigned char* pixel(unsigned int x, unsigned int y)
    {
        return data.get() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    unsigned char const* pixel(unsigned int x, unsigned int y) const
    {
        return data.get() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    void decodePixel(unsigned int x, unsigned int y, float* v) const;
    void encodePixel(unsigned int x, unsigned int y, float const* v);
    // Steps of scaleTo without the final test.
    void scaleSteps(unsigned int w, unsigned int h);
    void rotateQuarter(bool clockwise);
    bool halveAxis(bool vertical);
    void doubleAxis(bool vertical);
    // Calls visit(pixel, weight) for every pixel of an area that lies in the image.
    template <class Visit>
    void visitArea(float left, float top, float right, float bottom, Visit visit) const;
    void replaceBuffer(std::unique_ptr<unsigned char[]> buffer, unsigned int w, unsigned int h);

    unsigned int width = 0;
    unsigned int height = 0;
    unsigned char channels = 3;
    std::unique_ptr<unsigned char[]> data;
    bool normalMap = false;
    CString name;
};

// A byte buffer for w x h x c pixels, all zeros, null for 0; throws when it
// cannot be addressed in 32 bits. Zeros, because a decoder may fill only the
// start of it and no image may show indeterminate bytes.
std::unique_ptr<unsigned char[]> allocateImageBuffer(unsigned int w, unsigned int h, unsigned char c);

bool alignableImages(CImage const* images, unsigned int count);
bool alignableImages(CImage const** images, unsigned int count);
void alignImages(CImage** images, unsigned int count);
void alignImages(CImage* images, unsigned int count);

// Helpers for the image tests: images with a chosen number of distinct
// colours, records re-sealed with a fresh CRC, and an image's bytes as a value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "include/general/crc32.h"
#include "include/image/image.h"

namespace ImageTest {

inline std::vector<unsigned char> bytes(CImage const& image)
{
    return std::vector<unsigned char>(image.getData(), image.getData() + image.size());
}

// Pixels drawn from `colours` distinct random colours (every colour used
// when the image has room), blocky so that the quadtree has uniform blocks.
inline CImage palettedImage(unsigned int w, unsigned int h, unsigned char c, unsigned int colours,
                            unsigned int seed, unsigned int block = 4)
{
    std::mt19937 random(seed);
    // An odd multiplier permutes the indices within the bytes the colour has
    // (at most three): the colours stay distinct but are not in order.
    unsigned int const keyBits = 8u * (c < 3 ? c : 3);
    std::uint64_t const keyMask = (std::uint64_t{1} << keyBits) - 1;
    std::vector<std::vector<unsigned char>> palette;
    for (unsigned int i = 0; i < colours; ++i) {
        std::uint64_t const key = (std::uint64_t{i} * 2654435761u) & keyMask;
        std::vector<unsigned char> colour(c);
        for (unsigned char k = 0; k < c; ++k)
            colour[k] = static_cast<unsigned char>(k < 3 ? key >> (8 * k) : random());
        palette.push_back(colour);
    }
    CImage image(w, h, c);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            unsigned int const cell = (x / block) + (y / block) * (w / block + 1);
            unsigned int const pick = cell < colours ? cell : random() % colours;
            image.set(x, y, palette[pick].data(), c);
        }
    return image;
}

// The palette-quadtree decoder's boxes.
char const* const StreamRangeMismatch = "decompression_error: stream range mismatch";
char const* const AboveColorLimit = "decompression_error: at least one given id is above color-limit";

// Columns x0 to x1 - 1 of rows y0 to y1 - 1 in one colour.
struct SRect {
    unsigned int x0, y0, x1, y1;
    unsigned char const* colour;
};

// An image of `background` in every byte, with the rectangles painted on it
// in order.
inline CImage painted(unsigned int w, unsigned int h, unsigned char c, unsigned char background,
                      std::vector<SRect> const& rects)
{
    CImage image(w, h, c);
    std::fill(image.getData(), image.getData() + image.size(), background);
    for (SRect const& rect : rects)
        for (unsigned int y = rect.y0; y < rect.y1; ++y)
            for (unsigned int x = rect.x0; x < rect.x1; ++x)
                image.set(x, y, rect.colour, c);
    return image;
}

inline std::vector<unsigned char> bytesOf(CImage const& image)
{
    return std::vector<unsigned char>(image.getData(), image.getData() + image.size());
}

inline void reseal(std::vector<unsigned char>& record)
{
    unsigned int const crc = crc32::getChecksum(record.data() + 4, static_cast<unsigned int>(record.size() - 4));
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<unsigned char>(crc >> (8 * i));
}

}  // namespace ImageTest

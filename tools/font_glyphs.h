// The project's own bitmap font for the texture font's atlas: 95 glyphs of
// 5 x 9 cells (rows 7 and 8 hold descenders), in the order the texture font
// expects them.
#pragma once

namespace FontGlyphs {

constexpr unsigned int Count = 95;
constexpr unsigned int Columns = 5;
constexpr unsigned int Rows = 9;

struct SGlyph {
    unsigned char code;  // code page 1252
    char const* rows[Rows];  // '#' marks a set cell
};

// Glyph i of the atlas order.
SGlyph const& glyph(unsigned int i);

}  // namespace FontGlyphs

// The per-frame render lists of a planet: which sectors the trace found to
// draw, per level (fractal_map.h runs the trace).
#pragma once

#include <algorithm>
#include <array>

// The sectors to draw this frame, per level. A level holds at most
// `CAPACITY` sectors: further ones are refused and counted in `overflows`,
// never written past the list.
template <class Sector>
struct TFractalRenderLists {
    static constexpr unsigned int LEVELS = 32;
    static constexpr unsigned int CAPACITY = 256;

    // False, with the sector not listed, when its level is full or out of range.
    bool append(Sector* sector)
    {
        unsigned int const level = sector->level;
        if (level >= LEVELS || renderCount[level] >= CAPACITY) {
            ++overflows;
            return false;
        }
        renderList[level][renderCount[level]++] = sector;
        return true;
    }

    // Empties levels 0 .. depth.
    void reset(unsigned int depth)
    {
        std::fill_n(renderCount.begin(), std::min(depth + 1, LEVELS), 0u);
    }

    std::array<std::array<Sector*, CAPACITY>, LEVELS> renderList{};
    std::array<unsigned int, LEVELS> renderCount{};
    // Sectors refused since construction.
    unsigned long long overflows = 0;
};

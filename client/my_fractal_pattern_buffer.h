// The index patterns of every terrain sector as one shared index object,
// uploaded once. The passes bind it and draw a pattern's range.
#pragma once

#include "client/my_fractal_patterns.h"
#include "client/my_fractal_statistics.h"
#include "include/vyn/vyn_objects.h"

template <class GL, unsigned int D>
struct MyFractalPatternBuffer {
    using Patterns = MyFractalMapPatterns<GL, D>;

    // Builds the tables and uploads them; later calls do nothing. vram
    // grows by the bytes of the indices uploaded.
    static void makePatterns()
    {
        if (!pattern_buffer.isEmpty())
            return;
        Patterns::create();
        unsigned int const count = static_cast<unsigned int>(Patterns::pattern.size());
        if (GL::indexObject(pattern_buffer, Patterns::pattern.data(), count))
            MyStatistics::vram.fetch_add(static_cast<long long>(count) * sizeof(unsigned int), std::memory_order_relaxed);
    }

    // Binds the patterns as the index source: the buffer, or the table itself
    // where no buffer could be made.
    static void bindPatterns()
    {
        GL::bindIndices(Patterns::pattern.data(), static_cast<unsigned int>(Patterns::pattern.size()), pattern_buffer);
    }

    // Draws pattern p of the bound patterns.
    static bool drawPattern(unsigned int p)
    {
        unsigned int const first = Patterns::pattern_offset[p];
        return GL::render(first, Patterns::pattern_offset[p + 1] - first);
    }

    static inline VynGLIndexObject pattern_buffer;
};

// The triangle index lists shared by every terrain sector. A sector is drawn
// at full resolution inside, but along each border it must meet a neighbour
// up to four levels coarser without cracks: one pattern per combination of
// the three borders' steps (1, 2, 4, 8 or 16 grid segments), 125 in all, in
// one table, each the three border strips followed by the common core. The
// table goes to the graphics side once, as one index object that every
// sector's draw takes its pattern's range from.
#pragma once

#include <algorithm>
#include <vector>

#include "client/my_fractal_statistics.h"
#include "include/general/exception.h"
#include "include/string/str_class.h"
#include "include/structure/fractal_index_map.h"
#include "include/vyn/vyn_objects.h"

namespace MyFractalLocation {
inline constexpr char const* file = "my_fractal.tpl";
inline constexpr char const* corePatternFunction = "createCorePattern";
inline constexpr unsigned int corePatternLine = 84;
inline constexpr char const* createFunction = "create";
inline constexpr unsigned int tableLine = 180;
inline constexpr unsigned int offsetLine = 183;
}  // namespace MyFractalLocation

template <class GL, unsigned int D>
class MyFractalMapPatterns {
public:
    using Map = CFractalIndexMap<D>;
    static constexpr unsigned int LEVELS = D;  // border steps 1 .. 2^(D-1)
    static constexpr unsigned int PATTERNS = LEVELS * LEVELS * LEVELS;
    static constexpr unsigned int CORE_INDICES = 2523;
    static constexpr unsigned int TABLE_INDICES = 408375;  // 1,633,500 bytes
    static constexpr unsigned int TOTAL_INDICES = 361950;
    static constexpr long long TABLE_BYTES = TABLE_INDICES * sizeof(unsigned int);

    // Creates the table if it is not yet, then uploads it whole into
    // `pattern_buffer`; vram grows by the table's bytes when that succeeds.
    // Later calls do nothing. Main thread, with a context (GL: indexObject).
    static void makePatterns();
    // Gives the index object back and its bytes off vram (main thread,
    // while the context exists); makePatterns may upload it again.
    static void releasePatterns();
    // Binds the table as the index source: the buffer, or the table itself
    // where no buffer could be made.
    static void bindPatterns();
    // Draws pattern p of the bound table.
    static bool drawPattern(unsigned int p);

    // Builds the core and the 125 patterns, then checks them; once.
    static void create();
    static void createCorePattern();
    static void makePattern(unsigned int v0, unsigned int v1, unsigned int v2);

    // The pattern of a sector: per border its neighbour's level above its
    // own, limited to 4.
    template <class Sector>
    static unsigned int getPattern(Sector const& sector);

    static bool created() { return tablesCreated; }

    static inline Map const& map = fractalIndexMap();
    static inline std::vector<unsigned int> core_pattern;
    // The table: the patterns one after another, then unused to its end.
    static inline std::vector<unsigned int> pattern;
    static inline std::vector<unsigned int> pattern_offset;
    static inline VynGLIndexObject pattern_buffer;

private:
    static void append(std::vector<unsigned int>& to, unsigned int a, unsigned int b, unsigned int c)
    {
        to.insert(to.end(), {a, b, c});
    }

    static inline bool tablesCreated = false;
};

template <class GL, unsigned int D>
void MyFractalMapPatterns<GL, D>::createCorePattern()
{
    core_pattern.clear();
    auto const at = [](unsigned int x, unsigned int y) { return Map::getIndex(x, y); };
    for (unsigned int y = 3; y < Map::SEGMENTS; ++y) {
        for (unsigned int x = 1; x + 3 <= y; ++x) {
            append(core_pattern, at(x, y), at(x + 1, y), at(x, y - 1));
            append(core_pattern, at(x + 1, y), at(x + 1, y - 1), at(x, y - 1));
        }
        append(core_pattern, at(y - 2, y), at(y - 1, y), at(y - 2, y - 1));
    }
    if (core_pattern.size() != CORE_INDICES)
        throw new CException(MyFractalLocation::file, MyFractalLocation::corePatternFunction,
                             MyFractalLocation::corePatternLine,
                             CString("bad core-pattern. local: ") + CString(static_cast<unsigned int>(core_pattern.size())) +
                                 " global: " + CString(CORE_INDICES));
    pattern.clear();
    pattern.reserve(TABLE_INDICES);
    pattern_offset.clear();
}

template <class GL, unsigned int D>
void MyFractalMapPatterns<GL, D>::makePattern(unsigned int v0, unsigned int v1, unsigned int v2)
{
    unsigned int const values[3] = {v0, v1, v2};
    unsigned int steps[3];
    for (unsigned int k = 0; k < 3; ++k) {
        // A border's step is one of 1, 2, 4, 8, 16: a value beyond that
        // would reach past the border line.
        steps[k] = values[k] ? Map::ROWS / values[k] : 0;
        if (steps[k] == 0 || steps[k] > Map::HALF || (steps[k] & (steps[k] - 1)))
            throw new CException(MyFractalLocation::file, MyFractalLocation::createFunction,
                                 MyFractalLocation::tableLine, "bad pattern-creation");
    }
    pattern_offset.push_back(static_cast<unsigned int>(pattern.size()));
    for (unsigned int k = 0; k < 3; ++k) {
        unsigned int const s = steps[k];
        auto const& B = map.borderLines[k];
        auto const& I = map.innerLines[k];
        append(pattern, B[0], B[s], I[1]);
        append(pattern, B[s], B[2 * s], I[1]);
        unsigned int e = 2 * s;
        for (unsigned int pos = 1; pos <= 30; ++pos) {
            if (s / 2 + e <= pos) {
                append(pattern, I[pos], B[e], B[e + s]);
                e += s;
            }
            if (pos <= 29)
                append(pattern, I[pos + 1], I[pos], B[e]);
        }
        if (s / 2 + e <= 29) {
            append(pattern, I[30], B[e], B[e + s]);
            e += s;
        }
        if (e != Map::SEGMENTS)
            append(pattern, I[30], B[e], B[Map::SEGMENTS]);
    }
    pattern.insert(pattern.end(), core_pattern.begin(), core_pattern.end());
}

template <class GL, unsigned int D>
void MyFractalMapPatterns<GL, D>::create()
{
    if (tablesCreated)
        return;
    createCorePattern();
    for (unsigned int v0 : {33u, 16u, 8u, 4u, 2u})
        for (unsigned int v1 : {32u, 16u, 8u, 4u, 2u})
            for (unsigned int v2 : {32u, 16u, 8u, 4u, 2u})
                makePattern(v0, v1, v2);
    if (pattern.size() >= TABLE_INDICES + 1)
        throw new CException(MyFractalLocation::file, MyFractalLocation::createFunction, MyFractalLocation::tableLine,
                             "bad pattern-creation");
    pattern_offset.push_back(static_cast<unsigned int>(pattern.size()));
    if (pattern_offset.size() != PATTERNS + 1)
        throw new CException(MyFractalLocation::file, MyFractalLocation::createFunction, MyFractalLocation::offsetLine,
                             CString("bad pattern-creation (") + CString(static_cast<unsigned int>(pattern_offset.size())) +
                                 ">" + CString(PATTERNS + 1) + ")");
    pattern.resize(TABLE_INDICES);
    tablesCreated = true;
}

template <class GL, unsigned int D>
void MyFractalMapPatterns<GL, D>::makePatterns()
{
    if (!pattern_buffer.isEmpty())
        return;
    create();
    if (GL::indexObject(pattern_buffer, pattern.data(), TABLE_INDICES))
        MyStatistics::vram.fetch_add(TABLE_BYTES, std::memory_order_relaxed);
}

template <class GL, unsigned int D>
void MyFractalMapPatterns<GL, D>::releasePatterns()
{
    if (pattern_buffer.isEmpty())
        return;
    GL::discardObject(pattern_buffer);
    MyStatistics::vram.fetch_sub(TABLE_BYTES, std::memory_order_relaxed);
}

template <class GL, unsigned int D>
void MyFractalMapPatterns<GL, D>::bindPatterns()
{
    GL::bindIndices(pattern.data(), static_cast<unsigned int>(pattern.size()), pattern_buffer);
}

template <class GL, unsigned int D>
bool MyFractalMapPatterns<GL, D>::drawPattern(unsigned int p)
{
    unsigned int const first = pattern_offset[p];
    return GL::render(first, pattern_offset[p + 1] - first);
}

template <class GL, unsigned int D>
template <class Sector>
unsigned int MyFractalMapPatterns<GL, D>::getPattern(Sector const& sector)
{
    unsigned int d[3];
    for (unsigned int k = 0; k < 3; ++k)
        d[k] = std::min(static_cast<unsigned int>(sector.neighborLevels[k] - sector.level), LEVELS - 1);
    return 25 * d[0] + 5 * d[1] + d[2];
}

// The numbering of a sector's triangular grid: a triangle subdivided D times,
// 2^D + 1 rows, row y holding y + 1 vertices numbered x + y(y + 1)/2. Besides
// the numbers the map records how each vertex is made from the grid one
// level coarser, which border it lies on, and the lists that generation,
// border exchange, child creation and drawing walk. Built once and never
// changed: every per-vertex walk of the terrain reads these tables.
#pragma once

#include <array>
#include <vector>

#include "include/general/exception.h"
#include "include/string/str_class.h"
#include "include/structure/fractal_locations.h"

// One grid vertex and how it is made.
struct TFractalVertexInfo {
    unsigned int index = 0;  // its own number
    // The coarse vertices whose edge it halves; -1 for inherited vertices.
    int parent0 = -1, parent1 = -1;
    // Midpoints of the other edges of the two coarse triangles on the parent
    // edge; -1 where that triangle lies outside the sector.
    int sideA0 = -1, sideA1 = -1, sideB0 = -1, sideB1 = -1;
    unsigned int borderPos = 0;  // position along its border line, 0 inside
    unsigned char border = 255;  // 0, 1, 2, or 255 inside
    // 0 halves a vertical edge, 1 a horizontal, 2 a diagonal; 255 inherited.
    unsigned char kind = 255;
    unsigned int x = 0, y = 0;
};

namespace Fractal {
inline constexpr unsigned char NO_BORDER = 255;
inline constexpr unsigned char INHERITED = 255;
}  // namespace Fractal

template <unsigned int D>
class CFractalIndexMap {
public:
    static constexpr unsigned int SEGMENTS = 1u << D;    // 32
    static constexpr unsigned int ROWS = SEGMENTS + 1;   // 33
    static constexpr unsigned int VERTICES = ROWS * (ROWS + 1) / 2;  // 561
    static constexpr unsigned int TRIANGLES = SEGMENTS * SEGMENTS;  // 1024
    static constexpr unsigned int HALF = SEGMENTS / 2;   // 16
    static constexpr unsigned int INHERITED = (HALF + 1) * (HALF + 2) / 2;  // 153
    static constexpr unsigned int GENERATED = VERTICES - INHERITED;  // 408

    using Line = std::array<unsigned int, ROWS>;
    using InnerLine = std::array<unsigned int, SEGMENTS>;
    using ChildRecord = std::array<unsigned int, 5>;

    CFractalIndexMap();

    // x + y(y + 1)/2; throws outside 0 <= x <= y <= SEGMENTS.
    static unsigned int getIndex(unsigned int x, unsigned int y);

    // Calls f(a, b, c) for every grid triangle in the order every
    // per-triangle pass walks them: for each row y = 1 .. SEGMENTS, first the
    // triangles (x, y), (x + 1, y), (x, y - 1), then (x + 1, y), (x + 1, y - 1),
    // (x, y - 1).
    template <class F>
    static void forEachTriangle(F&& f);

    std::array<TFractalVertexInfo, VERTICES> vertices;
    std::array<Line, 3> borderLines;
    std::array<InnerLine, 3> innerLines;
    std::vector<unsigned int> generationOrder;
    std::vector<ChildRecord> childMap;

private:
    static unsigned int number(unsigned int x, unsigned int y) { return x + y * (y + 1) / 2; }
    // number(x, y), or -1 for a position outside the grid (coordinates as signed).
    static int numberOrNone(int x, int y);
    void fillVertex(unsigned int x, unsigned int y);
    void fillOrder();
    void selfTest() const;
};

// The one grid every part of the terrain uses (depth 5), built on first use.
CFractalIndexMap<5> const& fractalIndexMap();

// --- implementation -----------------------------------------------------------

template <unsigned int D>
unsigned int CFractalIndexMap<D>::getIndex(unsigned int x, unsigned int y)
{
    if (y > SEGMENTS || x > y)
        throw new CException(Fractal::Location::mapFile, Fractal::Location::getIndexFunction,
                             Fractal::Location::getIndexLine,
                             CString("Index-Retrival-Error for (") + CString(x) + ", " + CString(y) +
                                 ") range=" + CString(ROWS));
    return number(x, y);
}

template <unsigned int D>
template <class F>
void CFractalIndexMap<D>::forEachTriangle(F&& f)
{
    for (unsigned int y = 1; y <= SEGMENTS; ++y) {
        for (unsigned int x = 0; x < y; ++x)
            f(number(x, y), number(x + 1, y), number(x, y - 1));
        for (unsigned int x = 0; x + 1 < y; ++x)
            f(number(x + 1, y), number(x + 1, y - 1), number(x, y - 1));
    }
}

template <unsigned int D>
int CFractalIndexMap<D>::numberOrNone(int x, int y)
{
    if (x < 0 || y < 0 || y > static_cast<int>(SEGMENTS) || x > y)
        return -1;
    return static_cast<int>(number(static_cast<unsigned int>(x), static_cast<unsigned int>(y)));
}

template <unsigned int D>
CFractalIndexMap<D>::CFractalIndexMap()
{
    for (unsigned int y = 0; y <= SEGMENTS; ++y)
        for (unsigned int x = 0; x <= y; ++x)
            fillVertex(x, y);
    for (unsigned int k = 0; k <= SEGMENTS; ++k) {
        borderLines[0][k] = number(0, k);
        borderLines[1][k] = number(k, SEGMENTS);
        borderLines[2][k] = number(SEGMENTS - k, SEGMENTS - k);
    }
    for (unsigned int k = 0; k < SEGMENTS; ++k) {
        innerLines[0][k] = number(1, k + 1);
        innerLines[1][k] = number(k, SEGMENTS - 1);
        innerLines[2][k] = number(SEGMENTS - 1 - k, SEGMENTS - k);
    }
    fillOrder();
    for (unsigned int y = 0; y <= HALF; ++y)
        for (unsigned int x = 0; x <= y; ++x)
            childMap.push_back({number(2 * x, 2 * y), number(x, y), number(x, y + HALF),
                                number(x + HALF, y + HALF), number(HALF - x, SEGMENTS - y)});
    selfTest();
}

template <unsigned int D>
void CFractalIndexMap<D>::fillVertex(unsigned int x, unsigned int y)
{
    TFractalVertexInfo& v = vertices[number(x, y)];
    v.index = number(x, y);
    v.x = x;
    v.y = y;
    if (x == 0) {
        v.border = 0;
        v.borderPos = y;
    } else if (y == SEGMENTS) {
        v.border = 1;
        v.borderPos = x;
    } else if (x == y) {
        v.border = 2;
        v.borderPos = SEGMENTS - x;
    }
    int const X = static_cast<int>(x), Y = static_cast<int>(y);
    bool const xOdd = x % 2, yOdd = y % 2;
    if (!xOdd && yOdd) {
        v.kind = 0;
        v.parent0 = numberOrNone(X, Y - 1);
        v.parent1 = numberOrNone(X, Y + 1);
        if (x != 0) {
            v.sideA0 = numberOrNone(X - 1, Y - 1);
            v.sideA1 = numberOrNone(X - 1, Y);
        }
        v.sideB0 = numberOrNone(X + 1, Y + 1);
        v.sideB1 = numberOrNone(X + 1, Y);
    } else if (xOdd && !yOdd) {
        v.kind = 1;
        v.parent0 = numberOrNone(X - 1, Y);
        v.parent1 = numberOrNone(X + 1, Y);
        if (y != SEGMENTS) {
            v.sideA0 = numberOrNone(X, Y + 1);
            v.sideA1 = numberOrNone(X + 1, Y + 1);
        }
        v.sideB0 = numberOrNone(X, Y - 1);
        v.sideB1 = numberOrNone(X - 1, Y - 1);
    } else if (xOdd && yOdd) {
        v.kind = 2;
        v.parent0 = numberOrNone(X + 1, Y + 1);
        v.parent1 = numberOrNone(X - 1, Y - 1);
        if (x != y) {
            v.sideA0 = numberOrNone(X + 1, Y);
            v.sideA1 = numberOrNone(X, Y - 1);
        }
        v.sideB0 = 0;
        v.sideB1 = 0;
    }
}

template <unsigned int D>
void CFractalIndexMap<D>::fillOrder()
{
    for (auto const& line : borderLines)
        for (unsigned int p = 1; p < SEGMENTS; p += 2)
            generationOrder.push_back(line[p]);
    for (unsigned int y = 1; y < SEGMENTS; y += 2) {
        for (unsigned int x = 2; x < y; x += 2)
            generationOrder.push_back(number(x, y));
        for (unsigned int x = 1; x + 1 < y; x += 2)
            generationOrder.push_back(number(x, y));
    }
    for (unsigned int y = 2; y < SEGMENTS; y += 2)
        for (unsigned int x = 1; x < y; x += 2)
            generationOrder.push_back(number(x, y));
}

template <unsigned int D>
void CFractalIndexMap<D>::selfTest() const
{
    using namespace Fractal::Location;
    auto const countFailure = [](unsigned int expected, unsigned int got, unsigned int line) {
        ShowMessage(CString("Generator Exception: expected ") + CString(expected) + " (of " + CString(VERTICES) +
                    " total) generated vertices but got " + CString(got));
        return new CException(templateFile, indexMapFunction, line,
                              CString("expected ") + CString(expected) + " generated vertices but got " +
                                  CString(got));
    };
    auto const failure = [](char const* what, unsigned int k, unsigned int line) {
        return new CException(templateFile, indexMapFunction, line, CString(what) + CString(k));
    };
    if (generationOrder.size() != GENERATED)
        throw countFailure(GENERATED, static_cast<unsigned int>(generationOrder.size()), generatedCountLine);
    if (childMap.size() != INHERITED)
        throw countFailure(INHERITED, static_cast<unsigned int>(childMap.size()), childCountLine);
    std::array<bool, VERTICES> marked{};
    for (unsigned int k = 0; k < childMap.size(); ++k) {
        if (marked[childMap[k][0]])
            throw failure("map test failed for parent element ", k, parentElementLine);
        marked[childMap[k][0]] = true;
    }
    for (unsigned int k = 0; k < generationOrder.size(); ++k) {
        TFractalVertexInfo const& v = vertices[generationOrder[k]];
        if (marked[v.index])
            throw failure("map test failed for child element ", k, childElementLine);
        marked[v.index] = true;
        if (v.parent0 == -1)
            throw failure("map test failed for parent0 of child element ", k, parent0Line);
        if (v.parent1 == -1)
            throw failure("map test failed for parent1 of child element ", k, parent1Line);
    }
}

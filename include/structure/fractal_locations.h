// Where the fractal map library throws: the source files and lines its
// exceptions report.
#pragma once

namespace Fractal::Location {

inline constexpr char const* mapFile = "fractal_map";
inline constexpr char const* templateFile = "fractal_map.tpl";

inline constexpr char const* getIndexFunction = "getIndex";
inline constexpr unsigned int getIndexLine = 711;

inline constexpr char const* indexMapFunction = "CFractalIndexMap";
inline constexpr unsigned int generatedCountLine = 1997;
inline constexpr unsigned int childCountLine = 2009;
inline constexpr unsigned int parentElementLine = 2035;
inline constexpr unsigned int childElementLine = 2042;
inline constexpr unsigned int parent0Line = 2046;
inline constexpr unsigned int parent1Line = 2048;

inline constexpr char const* requestChildrenFunction = "requestChildren";
inline constexpr unsigned int childDefinedLine = 1009;

inline constexpr char const* buildFunction = "build";
inline constexpr unsigned int badGraphLine = 2533;

// Refusals of this library's own: a root layer beyond the grid's depth, a
// sector asked for children below the finest level or without a map.
inline constexpr char const* generateLayerFunction = "generateLayer";
inline constexpr unsigned int layerLine = 1102;
inline constexpr unsigned int finestLevelLine = 1004;
inline constexpr unsigned int noMapLine = 1005;

inline constexpr char const* traceFunction = "trace";
inline constexpr unsigned int noCoreLine = 2196;

}  // namespace Fractal::Location

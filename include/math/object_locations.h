// Where the polyhedral objects throw: the source file and the lines their
// exceptions report.
#pragma once

namespace ObjectMath::Location {

// Fixed values passed to CException; they do not follow edits to the throwing code.
inline constexpr char const* file = "include/math/object.tpl";

inline constexpr char const* importFunction = "import";
inline constexpr unsigned int importEdgesLine = 1067;
inline constexpr unsigned int importFacesLine = 1086;

inline constexpr char const* makeGraphFunction = "_oMakeGraph";
inline constexpr unsigned int edgeExtractionLine = 445;
// Tells which end's list failed in newEdge: this one for a, the next for b.
inline constexpr unsigned int firstLinkageLine = 468;
inline constexpr unsigned int secondLinkageLine = 479;
inline constexpr unsigned int brokenIndexLine = 490;
inline constexpr unsigned int dataShotLine = 525;
inline constexpr unsigned int objectShotLine = 533;
inline constexpr unsigned int selfReferenceLine = 535;
inline constexpr unsigned int vertexLinkageLine = 537;
// Shared by three tests in build: a repeated corner, a full 32-bit span and a failed valid().
inline constexpr unsigned int objectInvalidLine = 541;

}  // namespace ObjectMath::Location

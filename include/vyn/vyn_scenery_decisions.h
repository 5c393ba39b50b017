// What the scenery decides per frame, apart from any GL call: the level of
// detail of a placed structure from its distance, and whether an object's box
// can be seen.
#pragma once

// How the scenery draws an embedded structure.
enum eStructureStatus : int {
    structureAlways = 1,    // level 0, no distance cut-off, no culling
    structureDistance = 3,  // level from the distance; cut-off and culling apply
    structureHidden = 4,    // never drawn
    // any other value: level 0, cut-off and culling apply
};

namespace VynSceneryDecisions {

// The level that means "not drawn".
inline constexpr unsigned int hiddenLevel = 100000;

struct SLevelInput {
    int status;
    float eyeDistance;   // from the eye to the placement's origin
    float scaledRadius;  // radius x scale
    float scale;         // the placement's mean axis length
    float lodFactor;
    float maximumDistance;
};

// The level of detail: levels double in reach, from the unit
// lodFactor x radius x scale^2 on; hiddenLevel when not drawn.
unsigned int levelOfDetail(SLevelInput const& input);

// The mean length of a 4 x 4 column-major matrix's first three columns.
float meanAxisLength(double const* matrix);

// Whether the box, given by its eight corners (x, y, z, 1), can be in view
// through the column-major clip matrix: false only when every corner lies
// beyond one and the same clip plane. Tested in clip space, so corners behind
// the eye count as they are.
bool cageVisible(double const* clip, float const (*cage)[4]);

// The eight corners of the box {min x, y, z, max x, y, z}, w = 1, minimum
// first on every axis, z fastest.
void cageCorners(float const* box, float (*cage)[4]);

}  // namespace VynSceneryDecisions

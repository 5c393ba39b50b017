// Where the model records throw: the source file and the line of each throw
// site, named by the operation that detects the fault.
#pragma once

namespace StructureLocation {

inline constexpr char const* file = "include/structure/structure.tpl";

inline constexpr char const* linkTexturesFunction = "linkTextures";
inline constexpr unsigned int nullResourceLine = 212;
inline constexpr unsigned int missingLayersLine = 214;

inline constexpr char const* linkAnimatorFunction = "linkAnimator";
inline constexpr unsigned int objectTargetLine = 530;
inline constexpr unsigned int acceleratorTargetLine = 536;
inline constexpr unsigned int wheelTargetLine = 542;

inline constexpr char const* linkFunction = "link";
inline constexpr unsigned int instanceTargetLine = 760;
inline constexpr char const* linkObjectsFunction = "linkObjects";
inline constexpr unsigned int objectTargetInstanceLine = 781;

// Refusals of files whose content does not add up.
inline constexpr char const* loadEmbeddedFunction = "loadEmbedded";
inline constexpr unsigned int refusedFileLine = 1;

}  // namespace StructureLocation

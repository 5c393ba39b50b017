// The geometry of the procedural primitives (sky box, cubes, grids, markers,
// arrows, cursors, circles, cylinders, cones and spheres), each sent to an
// emitter as the immediate-mode calls that draw it. The renderer compiles
// them into display lists (gl_generators); tests capture them.
//
// Shapes are centred at the origin. A count below what a shape needs (4 for
// the hull, 2 for the cube spheres and the cone segment, 1 for circles and
// cylinders, 2 rows and columns for the ground), an axis above 2, a hull of
// radius 0 or a missing height table emit nothing.
#pragma once

#include "include/image/primitive_emitter.h"

namespace PrimitiveShapes {

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;

// The four side faces of the cube [-1, 1]^3, for viewing from inside.
void skyBoxSides(CPrimitiveEmitter& e);
// Its top face.
void skyBoxTop(CPrimitiveEmitter& e);
void cube(CPrimitiveEmitter& e, float size);
void textureCube(CPrimitiveEmitter& e, float size);
void simpleCross(CPrimitiveEmitter& e, float size);
void cross(CPrimitiveEmitter& e, float size);
void grid(CPrimitiveEmitter& e, unsigned int xCount, unsigned int yCount, unsigned int zCount);
void gridSystem(CPrimitiveEmitter& e, unsigned int xCount, unsigned int yCount, unsigned int zCount);
void ground(CPrimitiveEmitter& e, double const* heights, unsigned int rows, unsigned int columns, double xStart,
            double zStart, double xEnd, double zEnd);
void circle(CPrimitiveEmitter& e, float radius, unsigned int count, unsigned char axis);
void filledCircle(CPrimitiveEmitter& e, float radius, unsigned int count);
void cylinder(CPrimitiveEmitter& e, float y0, float y1, float radius, unsigned int count);
void cylinderSide(CPrimitiveEmitter& e, float radius, float y0, float y1, unsigned int count);
void coneSegment(CPrimitiveEmitter& e, float opening, float near, float far, float turnStart, float turnEnd,
                 unsigned int count);
void arrow(CPrimitiveEmitter& e, float length, float radius, unsigned int count, unsigned char axis);
void wireEightSided(CPrimitiveEmitter& e, float size);
void wireBox(CPrimitiveEmitter& e, float size);
void massiveDepthArrow(CPrimitiveEmitter& e, float width, float length);
void wiredDepthArrow(CPrimitiveEmitter& e, float width, float length);
void cappedCursor(CPrimitiveEmitter& e, float distance, float size);
void geoSphere(CPrimitiveEmitter& e, float radius, unsigned int count);
void sphereSide(CPrimitiveEmitter& e, float radius, unsigned int count);
void sphere(CPrimitiveEmitter& e, float radius, unsigned int count);
void cubeCoordSphere(CPrimitiveEmitter& e, float radius, unsigned int count);
void textureSphere(CPrimitiveEmitter& e, float radius, unsigned int count);
void geoHull(CPrimitiveEmitter& e, float radius, unsigned int count);

}  // namespace PrimitiveShapes

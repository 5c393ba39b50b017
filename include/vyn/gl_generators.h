// The procedural primitives as display lists: each function compiles one
// shape (include/image/primitive_shapes.h) into a new list with GL_COMPILE
// and returns its name; nothing is drawn while the list is built. The caller
// owns the list: it draws it with glCallList and deletes it with
// glDeleteLists. gl_SkyBox makes two consecutive lists, the sides in L and
// the top in L + 1, and returns L.
#pragma once

unsigned int gl_SkyBox();
unsigned int gl_TextureCube(float size);
unsigned int gl_Cube(float size);
unsigned int gl_Cross(float size);
unsigned int gl_SimpleCross(float size);
unsigned int gl_Grid(unsigned int xCount, unsigned int yCount, unsigned int zCount);
unsigned int gl_GridSystem(unsigned int xCount, unsigned int yCount, unsigned int zCount);
unsigned int gl_Ground(double* heights, unsigned int rows, unsigned int columns, double xStart, double zStart,
                       double xEnd, double zEnd);
unsigned int gl_Circle(float radius, unsigned int count, unsigned char axis);
unsigned int gl_FilledCircle(float radius, unsigned int count);
unsigned int gl_Cylinder(float y0, float y1, float radius, unsigned int count);
unsigned int gl_CylinderSide(float radius, float y0, float y1, unsigned int count);
unsigned int gl_ConeSegment(float opening, float near, float far, float turnStart, float turnEnd, unsigned int count);
unsigned int gl_Arrow(float length, float radius, unsigned int count, unsigned char axis);
unsigned int gl_WireEightSided(float size);
unsigned int gl_WireBox(float size);
unsigned int gl_MassiveDepthArrow(float width, float length);
unsigned int gl_WiredDepthArrow(float width, float length);
unsigned int gl_CappedCursor(float distance, float size);
unsigned int gl_GeoSphere(float radius, unsigned int count);
unsigned int gl_SphereSide(float radius, unsigned int count);
unsigned int gl_Sphere(float radius, unsigned int count);
unsigned int gl_CubeCoordSphere(float radius, unsigned int count);
unsigned int gl_TextureSphere(float radius, unsigned int count);
unsigned int gl_GeoHull(float radius, unsigned int count);

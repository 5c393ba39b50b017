// The calls through which the procedural primitives describe their geometry:
// the immediate-mode vocabulary (begin, attributes, vertices, end) without a
// graphics context. The renderer's emitter compiles them into a display list;
// CPrimitiveCapture keeps them, so the shapes can be checked without one.
//
// As in immediate mode, a vertex takes the normal and texture coordinate last
// given, and attributes persist from one primitive to the next.
#pragma once

#include <vector>

class CPrimitiveEmitter {
public:
    enum ePrimitive : unsigned char {
        LINES,
        LINE_LOOP,
        LINE_STRIP,
        TRIANGLES,
        TRIANGLE_STRIP,
        QUADS,
        POLYGON
    };

    virtual ~CPrimitiveEmitter() = default;

    virtual void begin(ePrimitive primitive) = 0;
    virtual void end() = 0;
    virtual void normal3(float x, float y, float z) = 0;
    virtual void texCoord2(float s, float t) = 0;
    virtual void texCoord3(float s, float t, float r) = 0;
    virtual void vertex2(float x, float y) = 0;
    virtual void vertex3(float x, float y, float z) = 0;
    virtual void vertex3d(double x, double y, double z) = 0;

    void normal3(float const* n) { normal3(n[0], n[1], n[2]); }
    void vertex3(float const* p) { vertex3(p[0], p[1], p[2]); }
};

// Keeps every primitive with its vertices and their attributes.
class CPrimitiveCapture : public CPrimitiveEmitter {
public:
    struct Vertex {
        double position[3];
        unsigned char positionSize;  // 2, 3 (floats) or 3 (doubles, `precise`)
        bool precise;
        float normal[3];
        float texCoord[3];
        unsigned char texCoordSize;  // of the last texture coordinate; 0 before any
    };
    struct Primitive {
        ePrimitive kind;
        std::vector<Vertex> vertices;
    };

    void begin(ePrimitive primitive) override;
    void end() override;
    void normal3(float x, float y, float z) override;
    void texCoord2(float s, float t) override;
    void texCoord3(float s, float t, float r) override;
    void vertex2(float x, float y) override;
    void vertex3(float x, float y, float z) override;
    void vertex3d(double x, double y, double z) override;
    using CPrimitiveEmitter::normal3;
    using CPrimitiveEmitter::vertex3;

    unsigned int vertexCount() const;

    std::vector<Primitive> primitives;
    unsigned int normalCalls = 0;
    unsigned int texCoordCalls = 0;
    // Calls out of order: a begin inside a primitive, an end or a vertex
    // outside one.
    unsigned int misplacedCalls = 0;
    bool inPrimitive = false;

private:
    void add(double x, double y, double z, unsigned char size, bool precise);

    Vertex current{{0, 0, 0}, 0, false, {0, 0, 1}, {0, 0, 0}, 0};
};

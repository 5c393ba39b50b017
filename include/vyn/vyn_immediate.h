// Immediate-mode drawing for debug and console graphics: one line or one
// quad or triangle from vertex records of floats. Each vertex sends its
// colour, normal and texture coordinate (those its type has, in that order)
// before its position, which goes as four floats.
#pragma once

struct VynVertex {
    float position[4];
};

struct VynTextureVertex {
    float position[4];
    float texcoord[2];
};

struct VynColorVertex {
    float position[4];
    float color[4];
};

struct VynColorTextureVertex {
    float position[4];
    float color[4];
    float texcoord[2];
};

struct VynNormalVertex {
    float position[4];
    float normal[3];
};

struct VynNormalTextureVertex {
    float position[4];
    float normal[3];
    float texcoord[2];
};

// Forms whose vertices carry no texture coordinate switch 2D texturing off
// first, except the quad of normal vertices, which leaves it as it is.
class VynGLImmediate {
public:
    static void segment(VynColorVertex const& a, VynColorVertex const& b);
    static void segment(VynVertex const& a, VynVertex const& b);

    static void face(VynTextureVertex const& a, VynTextureVertex const& b, VynTextureVertex const& c,
                     VynTextureVertex const& d);
    static void face(VynTextureVertex const& a, VynTextureVertex const& b, VynTextureVertex const& c);
    static void face(VynColorTextureVertex const& a, VynColorTextureVertex const& b,
                     VynColorTextureVertex const& c, VynColorTextureVertex const& d);
    static void face(VynColorTextureVertex const& a, VynColorTextureVertex const& b,
                     VynColorTextureVertex const& c);
    static void face(VynNormalTextureVertex const& a, VynNormalTextureVertex const& b,
                     VynNormalTextureVertex const& c, VynNormalTextureVertex const& d);
    static void face(VynNormalTextureVertex const& a, VynNormalTextureVertex const& b,
                     VynNormalTextureVertex const& c);
    static void face(VynNormalVertex const& a, VynNormalVertex const& b, VynNormalVertex const& c,
                     VynNormalVertex const& d);
    static void face(VynNormalVertex const& a, VynNormalVertex const& b, VynNormalVertex const& c);
    static void face(VynColorVertex const& a, VynColorVertex const& b, VynColorVertex const& c,
                     VynColorVertex const& d);
    static void face(VynColorVertex const& a, VynColorVertex const& b, VynColorVertex const& c);
    static void face(VynVertex const& a, VynVertex const& b, VynVertex const& c, VynVertex const& d);
    static void face(VynVertex const& a, VynVertex const& b, VynVertex const& c);
};

// Matrices through which views and placed objects reach the GL, the end of a
// material pass, and small wrappers around GL calls.
#pragma once

class VynGLFrameState {
public:
    // Ends a material pass: buffers and every bound layer unbound, texture
    // matrices back to identity, alpha test off, blending on, default material.
    static void unbindAll();
    // Loads a 4 x 4 column-major modelview. Light positions depend on it: they
    // are sent again while lighting is on, else when it goes on.
    template <class T>
    static void loadModelview(T const* matrix);
    // Loads a 4 x 4 column-major projection; the modelview stays selected.
    template <class T>
    static void loadProjection(T const* matrix);
    // Pushes the current matrix and multiplies it by a placed system's matrix.
    template <class T>
    static void enterSubSystem(T const* matrix);
    static void exitSubSystem();
    static void depthMask(bool write);
};

void glFillMode();
void glMaterial(unsigned int face, unsigned int name, float const* values);
template <class T>
void glLoadMatrix(T const* matrix);
template <class T>
void glMultMatrix(T const* matrix);
template <class T>
unsigned int glType();

template <>
void glLoadMatrix<float>(float const* matrix);
template <>
void glMultMatrix<float>(float const* matrix);
template <>
void glMultMatrix<double>(double const* matrix);
template <>
unsigned int glType<float>();
template <>
unsigned int glType<unsigned int>();
void glWhite(float alpha);

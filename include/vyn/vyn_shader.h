// Shader objects: one GLSL program of a vertex and a fragment shader, built
// through the shader-object extension from one sectioned shader file (.gls)
// or two plain ones, with a text log of everything that happened.
//
// A .gls text is divided by the markers "[vertex]", "[fragment]" and
// "[object]", matched case-sensitively anywhere in the text (inside a comment
// too). A section runs from the character after its marker to the next
// marker or the end; the last section of a kind wins; "[object]" sections and
// text before the first marker are dropped. The bytes go to the compiler as
// they are, carriage returns included.
//
// Either all three GL objects exist, linked and validated, or none does:
// every failed load leaves the object empty. Nothing here throws.
#pragma once

#include "include/string/str_class.h"

class VynGLShaderObject {
public:
    // The shader types, as the log shows them.
    static constexpr unsigned int vertexType = 35633;    // GL_VERTEX_SHADER_ARB
    static constexpr unsigned int fragmentType = 35632;  // GL_FRAGMENT_SHADER_ARB

    VynGLShaderObject() = default;
    virtual ~VynGLShaderObject();
    VynGLShaderObject(VynGLShaderObject const&) = delete;
    VynGLShaderObject& operator=(VynGLShaderObject const&) = delete;

    // Leaves the program (made current or not) and deletes its objects; the log stays.
    void clear();
    // The log starts with the file(s) named; false when a file cannot be read
    // or the program cannot be built, the log saying why.
    bool loadFromFile(CString const& path);
    bool loadFromFile(CString const& vertexPath, CString const& fragmentPath);
    // All bytes of the file into `text`; false (logged, `text` unchanged) when it cannot be opened.
    bool extractFileContent(CString const& path, CString& text);
    // Builds from a sectioned text, or from the two sources.
    bool load(CString const& text);
    bool load(CString const& vertexSource, CString const& fragmentSource);
    // The compiled shader, or 0 (the log says why).
    unsigned int loadShader(CString const& source, unsigned int type);
    bool validate();
    // The log, which is emptied.
    CString report();
    void enableFailureWarning() { failureWarning = true; }
    void disableFailureWarning() { failureWarning = false; }
    // The location of a uniform variable; -1 when there is none, shown in a
    // box while failure warnings are on and logged when they are off.
    int locate(CString const& name);
    // Reads a uniform's value into `values` (room for all its components).
    bool getContent(int location, float* values);
    // Makes the program current; false without one or on a GL error.
    bool install();
    static void deInstall();

    bool isEmpty() const { return program == 0; }
    unsigned int programHandle() const { return program; }

    // The vertex and fragment sections of a .gls text.
    static void splitSections(CString const& text, CString& vertexSource, CString& fragmentSource);
    // The source as a numbered listing: "\n(1) " and the first line, and so on.
    static CString numberedListing(CString const& source);

private:
    unsigned int program = 0;
    unsigned int vertexShader = 0;
    unsigned int fragmentShader = 0;
    CString log;
    bool failureWarning = true;

    // Appends the object's info log under `heading` when the driver wrote one.
    void appendInfoLog(unsigned int object, char const* heading);
    // After the program was validated: its log, and true when it is valid.
    bool validationResult();
};

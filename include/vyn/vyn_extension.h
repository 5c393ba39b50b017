// The extension registry: the driver's two extension lists (GL and window
// system), presence tests by whole, case-sensitive name, and the loading of
// entry-point groups into VynOpenGLPointer.
//
// An extension counts as present only by its name in a list: the driver
// answers a lookup for any name, so a group is loaded only after its name
// was found (the pixel-format and swap-interval group has stand-ins that
// exist exactly when their feature does).
#pragma once

#include <vector>

#include "include/string/str_class.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_pbuffer.h"

// Extension names in strcmp order; equal names stay side by side.
class VynExtCont {
public:
    VynExtCont() = default;
    virtual ~VynExtCont() = default;
    VynExtCont(VynExtCont const&) = default;
    VynExtCont& operator=(VynExtCont const&) = default;

    // The words of `text`: a blank and every blank, tab and line end after it
    // separate; a tab or line end not after a blank belongs to its word.
    void divide(CString const& text);
    bool lookUp(CString const& name) const;
    unsigned int count() const { return static_cast<unsigned int>(names.size()); }
    CString const& operator[](unsigned int index) const { return names[index]; }
    // The names behind `prefix` laid out as text (see vyn_state_report.h).
    CString listExtensions(CString const& prefix, unsigned int width) const;
    CString listColumns(CString const& prefix, unsigned char columns) const;

private:
    std::vector<CString> names;
};

namespace VynExtensionGroup {
inline constexpr unsigned int MULTITEXTURE = 0x1;
inline constexpr unsigned int REGISTER_COMBINERS = 0x2;
inline constexpr unsigned int VERTEX_PROGRAM = 0x4;
inline constexpr unsigned int VERTEX_BUFFER_OBJECT = 0x8;
inline constexpr unsigned int COMPILED_VERTEX_ARRAY = 0x10;
inline constexpr unsigned int SHADER_OBJECTS = 0x20;
inline constexpr unsigned int PIXEL_FORMAT = 0x40;
inline constexpr unsigned int PBUFFER = 0x80;
inline constexpr unsigned int RENDER_TEXTURE = 0x100;
inline constexpr unsigned int OCCLUSION_QUERY = 0x200;
inline constexpr unsigned int MAKE_CURRENT_READ = 0x400;
// What context creation loads.
inline constexpr unsigned int CONTEXT_DEFAULT = 0x241;
}  // namespace VynExtensionGroup

class VynExtension {
public:
    // Reads both extension lists and the limits; needs a current context.
    void initialize(HDC deviceContext);
    // Loads every group of `mask`; true when no group checked by name was missing.
    bool init(unsigned int mask);
    bool available(CString const& name) const;
    // The fixed-function state over this registry's texture units.
    CString renderState() const;
    // A pbuffer with its own context and a texture for its image (made in the
    // current context); a multisampled request that finds nothing is asked
    // once more without depth. Invalid when nothing could be made.
    VynPBuffer createPBuffer(unsigned int width, unsigned int height, VisualEnum::ePBufferType type,
                             unsigned char samples);
    // Releases the pbuffer, its context and its texture; nothing for an invalid record.
    void destroyPBuffer(VynPBuffer const& record);
    bool loadVertexProgram(unsigned int program, char const* path);  // vyn_vertex_program.h

    // One entry point by its full name (suffix included) into `entry`, null
    // when the driver has none for it; `read` then shows "not found: <name>".
    template <class T>
    static void read(T& entry, CString const& name)
    {
        entry = reinterpret_cast<T>(entryPoint(name, false));
    }
    template <class T>
    static void readSilent(T& entry, CString const& name)
    {
        entry = reinterpret_cast<T>(entryPoint(name, true));
    }

    CString suffix;
    HDC deviceContext = 0;
    int maxTextureUnits = 0;
    int maxCubeMapSize = 0;
    int maxGeneralCombiners = 0;
    VynExtCont glExtensions;
    VynExtCont wglExtensions;
    CString programError;

private:
    static void* entryPoint(CString const& name, bool silent);
};

// The registry of the program, built on its first use.
VynExtension& globalExtension();

// `vynExtension` stands for globalExtension(), usable from every file's static
// initialisation whatever the order of files.
class CGlobalExtension {
public:
    void initialize(HDC deviceContext) const { globalExtension().initialize(deviceContext); }
    bool init(unsigned int mask) const { return globalExtension().init(mask); }
    bool available(CString const& name) const { return globalExtension().available(name); }
    VynExtension& registry() const { return globalExtension(); }
};

inline constexpr CGlobalExtension vynExtension{};

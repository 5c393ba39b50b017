/*
 * Finds out which OpenGL and window-system extensions are offered and loads the entry points of
 * the groups a program asks for. initialize() has to run first: it splits the two extension
 * strings into sorted name lists and reads three driver limits. init() then walks the groups in
 * its mask, checks each against those lists through available(), and fills the VynOpenGLPointer
 * members from one table of entries. Names are built from an entry's name and the current suffix.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_extension.h"

#include <algorithm>

#include "include/vyn/vyn_platform.h"
#include "include/vyn/vyn_state_report.h"

namespace {

// One loadable group, selected by its bit in the mask given to init(). Several groups can be
// combined, as 0x1 | 0x4.
struct Group {
    unsigned int bit;
    char const* extension;  // null: loaded without a check, silently
    char const* suffix;
    bool suffixBeforeCheck;
};

constexpr Group GROUPS[] = {
    {0x1, "GL_ARB_multitexture", "ARB", false},
    {0x2, "GL_NV_register_combiners", "NV", false},
    {0x4, "GL_ARB_vertex_program", "ARB", false},
    {0x8, "GL_ARB_vertex_buffer_object", "ARB", false},
    {0x10, "GL_EXT_compiled_vertex_array", "EXT", false},
    {0x20, "GL_ARB_shader_objects", "ARB", false},
    {0x40, nullptr, "ARB", false},
    {0x80, "WGL_ARB_pbuffer", "ARB", true},
    {0x100, "WGL_ARB_render_texture", "ARB", false},
    {0x200, "GL_ARB_occlusion_query", "ARB", false},
    {0x400, "WGL_ARB_make_current_read", "ARB", false},
};

// Every entry point and the read into its pointer, in the order each group
// loads them. A table walked by one loop: a load spelled out per entry point
// inside init() made one huge function of them all, slow to compile.
struct Entry {
    // Ties the entry to the Group with the same bit; init() loads it only through that group.
    unsigned int bit;
    char const* suffix;
    char const* name;
    void (*load)(CString const& fullName, bool silent);
};

// Each row's lambda captures nothing, so it converts to a plain function pointer and the table can
// be constexpr. The pointer to fill is fixed inside the lambda.
constexpr Entry ENTRIES[] = {
#define VYN_ENTRY(entryBit, entrySuffix, type, entryName)                           \
    {entryBit, #entrySuffix, #entryName, [](CString const& fullName, bool silent) { \
         if (silent)                                                                 \
             VynExtension::readSilent(VynOpenGLPointer::entryName, fullName);        \
         else                                                                        \
             VynExtension::read(VynOpenGLPointer::entryName, fullName);              \
     }},
    VYN_GL_ENTRY_POINTS(VYN_ENTRY)
#undef VYN_ENTRY
};

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A limit the driver does not know reads 0. The GL system takes the query's
// error: left pending it would fail the next caller of glGetError.
void readLimit(GLenum limit, int& value)
{
    value = 0;
    vynPlatform().gl->integer(limit, value);
}

}  // namespace

void VynOpenGLPointer::reset()
{
// Uses the same list as ENTRIES, so an entry point added there is also cleared here.
#define VYN_RESET_POINTER(bit, suffix, type, name) name = nullptr;
    VYN_GL_ENTRY_POINTS(VYN_RESET_POINTER)
#undef VYN_RESET_POINTER
    wglGetExtensionsString = nullptr;
}

void VynExtCont::divide(CString const& text)
{
    names.clear();
    char const* const data = text.c_str();
    unsigned int const length = text.Length();
    unsigned int at = 0;
    while (at < length) {
        // Only a blank ends a name; tabs and line ends are skipped just in a run that starts with
        // a blank. A name followed directly by a tab would keep it.
        if (data[at] == ' ') {
            while (at < length && isSeparator(data[at]))
                ++at;
            continue;
        }
        unsigned int const start = at;
        while (at < length && data[at] != ' ')
            ++at;
        // SubString counts from 1. In "A BC" the second name starts at index 2 and is taken as
        // SubString(3, 2).
        names.push_back(text.SubString(static_cast<int>(start + 1), at - start));
    }
    // lookUp() searches by halves and depends on this order.
    std::stable_sort(names.begin(), names.end(), [](CString const& a, CString const& b) { return a < b; });
}

// Binary search over the range from low up to but not including high. In A, C, E a search for D
// tries C (low becomes 2), then E (high becomes 2), and ends with false. An empty list gives false
// at once.
bool VynExtCont::lookUp(CString const& name) const
{
    std::size_t low = 0;
    std::size_t high = names.size();
    while (low < high) {
        std::size_t const middle = (low + high) / 2;
        if (names[middle] > name)
            high = middle;
        else if (!(names[middle] < name))
            return true;
        else
            low = middle + 1;
    }
    return false;
}

VynExtension& globalExtension()
{
    // Built on the first call, so it does not depend on the order of static initialisation.
    static VynExtension registry;
    return registry;
}

void VynExtension::initialize(HDC context)
{
    deviceContext = context;
    suffix = "ARB";
    // Loaded ahead of everything else because the window system's list is fetched through it. It
    // is read silently, and a null pointer just skips that query.
    readSilent(VynOpenGLPointer::wglGetExtensionsString, CString("wglGetExtensionsString") + suffix);
    CString const windowSystem =
        VynOpenGLPointer::wglGetExtensionsString ? VynOpenGLPointer::wglGetExtensionsString(context) : "";
    wglExtensions.divide(windowSystem);
    glExtensions.divide(vynPlatform().gl->glExtensions().c_str());

    readLimit(GL_MAX_TEXTURE_UNITS_ARB, maxTextureUnits);
    readLimit(GL_MAX_GENERAL_COMBINERS_NV, maxGeneralCombiners);
    readLimit(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, maxCubeMapSize);
}

bool VynExtension::init(unsigned int mask)
{
    // A missing extension does not stop the other groups: with mask 0x5 and only the first
    // available, its entries are loaded and the result is still false. Mask bits without a group
    // are ignored, and an entry point that cannot be found does not affect the result.
    bool missing = false;
    for (Group const& group : GROUPS) {
        if (!(mask & group.bit))
            continue;
        // For such a group the suffix changes even if the check then fails.
        if (group.suffixBeforeCheck)
            suffix = group.suffix;
        if (group.extension && !available(group.extension)) {
            missing = true;
            continue;
        }
        bool const silent = group.extension == nullptr;
        for (Entry const& entry : ENTRIES)
            if (entry.bit == group.bit) {
                // Taken from the entry, not the group, and left in place after the call.
                suffix = entry.suffix;
                entry.load(CString(entry.name) + suffix, silent);
            }
    }
    return !missing;
}

void* VynExtension::entryPoint(CString const& name, bool silent)
{
    void* const address = vynGetProcAddress(name.c_str());
    // Null is returned in either case; `silent` only suppresses the message.
    if (!address && !silent)
        ErrMessage(CString("not found: ") + name);
    return address;
}

bool VynExtension::available(CString const& name) const
{
    return glExtensions.lookUp(name) || wglExtensions.lookUp(name);
}

CString VynExtension::renderState() const
{
    return vynRenderState(maxTextureUnits);
}

CString VynExtCont::listExtensions(CString const& prefix, unsigned int width) const
{
    return vynListExtensions(*this, prefix, width);
}

CString VynExtCont::listColumns(CString const& prefix, unsigned char columns) const
{
    return vynListColumns(*this, prefix, columns);
}

/*
 * Puts a material onto the fixed-function GL: colours, alpha test and, unit by unit, the texture
 * environment, matrix, target and coordinate source of its layers. Both ways of binding share the
 * helpers at the top and the render state record, which receives the vertex layout, the coordinate
 * sections with their units and the number of units in use. The next bind reads that record to
 * undo what the previous material set, so the record may be overwritten only after the old arrays
 * and surplus units are switched off. Texture helpers act on the active unit, which must be
 * selected first.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_material.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "include/general/exception.h"
#include "include/general/system.h"
#include "include/string/str_class.h"
#include "include/structure/model_texture.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_material_locations.h"
#include "include/vyn/vyn_opengl.h"

// Starts as the identity, so until a view is copied in, environment layers only have their
// coordinates negated.
float vynEnvironmentMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// These equal the GL's own initial material colours; black serves for both specular and emission.
constexpr float defaultAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr float defaultDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
constexpr float defaultBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Model materials: position, normal, then two coordinates per layer.
constexpr unsigned short MODEL_COORDINATES = 6;

// The kind of matrix last loaded, kept per unit in the state record. ownMatrix tells only that
// some layer's matrix is there, not which one.
enum eTextureMatrix : unsigned int { identityMatrix = 0, environmentMatrix = 1, ownMatrix = 2 };

VynGLRenderState& renderState()
{
    return VynOpenGL::state;
}

// Texture units the GL offers, as far as the state record holds them.
unsigned int textureUnits()
{
    // A registry value of zero or less counts as one unit; testing the sign before the cast keeps
    // -1 from turning into a huge count. The upper bound keeps unit numbers inside the state
    // record's per-unit arrays.
    int const offered = vynExtension.registry().maxTextureUnits;
    return std::min(offered > 0 ? static_cast<unsigned int>(offered) : 1u, VYN_MAX_TEXTURE_LAYERS);
}

void selectActiveUnit(unsigned int unit)
{
    // Without the multitexture entry point the GL calls that follow simply act on the unit that is
    // already active.
    if (VynOpenGLPointer::glActiveTexture)
        VynOpenGLPointer::glActiveTexture(GL_TEXTURE0 + unit);
}

void sendColours(float const* ambient, float const* diffuse, float const* specular, float const* emission,
                 float shininess)
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    // Maps 0..1 onto the exponents 1..128, the GL's upper limit: 0 gives 1, 0.5 gives 63 + 1 = 64,
    // and 1 gives 128. A shininess above 1 would leave the range and be refused with a GL error.
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLint>(shininess * 127) + 1);
}

// Alpha testing and blending exclude each other here: a tested material drops fragments below the
// border and writes the others opaquely. Both states are set in both cases, so nothing carries
// over from the material before.
void alphaTest(bool on, float border)
{
    if (on) {
        glDisable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, border);
    } else {
        glEnable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }
}

// Switches off the coordinate arrays the previous material used.
void dropCoordinateArrays()
{
    // Works from the list the previous bind left, so it must run before addCoordinates writes new
    // entries. The unit comes from texcoordUnit because list position and unit can differ: with a
    // cube layer on unit 1 between two plane layers, entries 0 and 1 belong to units 0 and 2.
    VynGLRenderState& state = renderState();
    for (unsigned int i = 0; i < state.texcoordCount; ++i) {
        if (VynOpenGLPointer::glClientActiveTexture)
            VynOpenGLPointer::glClientActiveTexture(GL_TEXTURE0 + state.texcoordUnit[i]);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    state.texcoordCount = 0;
}

// Only records the section; no array is enabled or pointed at vertex data here. The list has to be
// emptied by dropCoordinateArrays before each bind, or it would keep growing past the record's
// arrays.
void addCoordinates(VynGLSection section, unsigned int unit)
{
    VynGLRenderState& state = renderState();
    state.texcoord[state.texcoordCount] = section;
    state.texcoordUnit[state.texcoordCount] = unit;
    ++state.texcoordCount;
}

void generation(bool on)
{
    // Three coordinates because a cube map is looked up by a direction; Q is never generated.
    for (GLenum coordinate : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R})
        on ? glEnable(coordinate) : glDisable(coordinate);
}

// Both modes produce eye-space vectors, which is why cube layers are usually paired with the
// environment's texture matrix.
void generateCubeCoordinates(bool reflection)
{
    GLint const mode = reflection ? GL_REFLECTION_MAP : GL_NORMAL_MAP;
    for (GLenum coordinate : {GL_S, GL_T, GL_R})
        glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, mode);
    generation(true);
}

// Only `keep` of the 1-D, 2-D, 3-D and cube targets stays enabled (none for -1).
void enableOnly(int keep)
{
    // The order must match the texture kind constants, as callers pass a kind as the index. The
    // others have to be disabled because the GL samples the enabled target of the highest rank,
    // cube before 3-D before 2-D before 1-D, so a leftover cube target would hide a 2-D texture.
    GLenum const targets[4] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};
    for (int k = 0; k < 4; ++k)
        k == keep ? glEnable(targets[k]) : glDisable(targets[k]);
}

// Acts on the active unit, so `unit` must already be selected; it only picks the entry in the
// record. `own` is read for ownMatrix alone and must then point to 16 floats.
void loadTextureMatrix(unsigned int unit, eTextureMatrix wanted, float const* own)
{
    unsigned int& current = renderState().textureMatrix[unit];
    // Identity and environment are skipped when the record already names them. A layer's own
    // matrix is loaded every time, since the record cannot tell one layer's matrix from another's
    // or notice changed values.
    if (wanted == ownMatrix || current != wanted) {
        glMatrixMode(GL_TEXTURE);
        if (wanted == identityMatrix) {
            glLoadIdentity();
        } else if (wanted == environmentMatrix) {
            glLoadMatrixf(vynEnvironmentMatrix);
            // The scale is multiplied on the right, so coordinates are negated first and then
            // turned by the environment's view: under an identity view (1, 0, 0) becomes (-1, 0,
            // 0).
            glScalef(-1.0f, -1.0f, -1.0f);
        } else {
            glLoadMatrixf(own);
        }
        // Matrix calls elsewhere, such as those for the modelview, depend on the mode being put
        // back.
        glMatrixMode(GL_MODELVIEW);
        current = wanted;
    }
}

void wrap(GLenum target, GLenum coordinate, bool clamp)
{
    // Wrapping is stored in the texture object, so the texture must be bound before this call, and
    // the setting stays with it for later users.
    glTexParameteri(target, coordinate, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

// Units the previous material used beyond this one's layers go dark.
void clearUnits(unsigned int from, unsigned int to)
{
    // Does nothing when the new material uses as many units or more. Going from three layers to
    // one clears units 1 and 2. The last unit cleared stays active.
    for (unsigned int unit = from; unit < to; ++unit) {
        selectActiveUnit(unit);
        enableOnly(-1);
        generation(false);
        loadTextureMatrix(unit, identityMatrix, nullptr);
    }
}

[[noreturn]] void layoutFault(CString const& text)
{
    // The exception is thrown as a pointer, so a handler has to catch CException* rather than a
    // reference.
    throw new CException(VynMaterialLocation::file, VynMaterialLocation::checkLayoutFunction,
                         VynMaterialLocation::layoutLine, text);
}

void checkSection(VynGLSection section, unsigned int stride, char const* what)
{
    // The sum is one past the section's last float, so a section may end exactly at the stride. A
    // normal at offset 3 with 3 floats ends at 6: a stride of 6 passes, a stride of 5 reports
    // (6/5). An absent section, {0, 0}, fits any stride.
    unsigned int const end = section.offset + section.count;
    if (stride < end)
        layoutFault(CString("invalid ") + what + "-section (" + CString(end) + "/" + CString(stride) + ")");
}

// Sets up one layer on the active unit. The order of the cases matters: a switched-off layer
// returns before its texture kind is checked, so it may hold a texture of the wrong kind, while an
// empty texture of a live layer must still have the matching kind.
void bindLayer(VynMaterialLayer const& layer, VynGLTextureObject const& texture, unsigned int unit)
{
    using namespace VynMaterialLocation;
    unsigned int const flags = layer.layerFlags;
    // No coordinates are recorded and the unit's matrix is left as it was, with the record still
    // telling what it is.
    if (flags & VynMaterialLayer::switchedOff) {
        enableOnly(-1);
        generation(false);
        return;
    }
    if (flags & VynMaterialLayer::loadMatrix)
        loadTextureMatrix(unit, (flags & VynMaterialLayer::environmentMatrix) ? environmentMatrix : ownMatrix,
                          layer.matrix);
    else
        loadTextureMatrix(unit, identityMatrix, nullptr);

    bool const cubeTexture = texture.kind == VynGLTextureObject::kindCube;
    if (flags & VynMaterialLayer::cubeLayer) {
        if (!cubeTexture)
            throw new CException(file, bindMaterialFunction, cubeExpectedLine, "expected cube-texture for binding");
        // An empty cube texture leaves the unit disabled, so it passes the colour of the units
        // before it through unchanged.
        enableOnly(texture.isEmpty() ? -1 : static_cast<int>(VynGLTextureObject::kindCube));
        if (!texture.isEmpty())
            glBindTexture(GL_TEXTURE_CUBE_MAP, texture.getHandle());
        generateCubeCoordinates((flags & VynMaterialLayer::reflectionMap) != 0);
        return;
    }
    if (cubeTexture)
        throw new CException(file, bindMaterialFunction, planeExpectedLine,
                             "expected 1d or 2d-texture for binding but got cube-texture");
    // Generation may still be on from a cube layer bound here earlier and would override the
    // coordinate array.
    generation(false);
    if (texture.isEmpty()) {
        enableOnly(-1);
    } else {
        static constexpr GLenum targets[3] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};
        // Cube textures have been ruled out above; the limit keeps any other kind inside the
        // three-entry table.
        unsigned int const kind = std::min<unsigned int>(texture.kind, VynGLTextureObject::kind3D);
        GLenum const target = targets[kind];
        enableOnly(static_cast<int>(kind));
        glBindTexture(target, texture.getHandle());
        wrap(target, GL_TEXTURE_WRAP_S, flags & VynMaterialLayer::clampS);
        if (kind >= VynGLTextureObject::kind2D)
            wrap(target, GL_TEXTURE_WRAP_T, flags & VynMaterialLayer::clampT);
        if (kind == VynGLTextureObject::kind3D)
            wrap(target, GL_TEXTURE_WRAP_R, flags & VynMaterialLayer::clampR);
    }
    // Recorded for an empty texture too, so the section still has to pass checkLayout.
    addCoordinates(layer.texcoord, unit);
}

}  // namespace

// --- configuration -----------------------------------------------------------

VynMaterialConfiguration::VynMaterialConfiguration(unsigned int layers)
    : layers(layers), layer(layers ? new VynMaterialLayer[layers] : nullptr)
{
}

// The count starts at 0 to match the null table; resize compares against it and deletes the old
// table.
VynMaterialConfiguration::VynMaterialConfiguration(VynMaterialConfiguration const& other) : layers(0)
{
    copyFields(other);
}

VynMaterialConfiguration& VynMaterialConfiguration::operator=(VynMaterialConfiguration const& other)
{
    if (this != &other)
        copyFields(other);
    return *this;
}

VynMaterialConfiguration::~VynMaterialConfiguration()
{
    delete[] layer;
}

// Resizing comes first so that the last copy has room for all of the other's layers. The layers'
// matrix pointers are copied as pointers, so both configurations then refer to the same matrices,
// which must outlive both.
void VynMaterialConfiguration::copyFields(VynMaterialConfiguration const& other)
{
    resize(other.layers);
    vertex_band = other.vertex_band;
    flags = other.flags;
    std::copy(other.ambient, other.ambient + 4, ambient);
    std::copy(other.diffuse, other.diffuse + 4, diffuse);
    std::copy(other.specular, other.specular + 4, specular);
    std::copy(other.emission, other.emission + 4, emission);
    shininess = other.shininess;
    alpha_border = other.alpha_border;
    vertex = other.vertex;
    normal = other.normal;
    color = other.color;
    std::copy(other.layer, other.layer + layers, layer);
}

void VynMaterialConfiguration::loadDefaults(bool colours, bool layout, bool layerDefaults)
{
    if (colours) {
        std::copy(defaultAmbient, defaultAmbient + 4, ambient);
        std::copy(defaultDiffuse, defaultDiffuse + 4, diffuse);
        std::copy(defaultBlack, defaultBlack + 4, specular);
        std::copy(defaultBlack, defaultBlack + 4, emission);
    }
    // Clearing the flags also clears applyColours, so the flag has to be set after this call if
    // the colours are to reach the GL. With two layers the stride is 6 + 2 * 2 = 10.
    if (layout) {
        vertex = {0, 3};
        normal = {3, 3};
        color = {0, 0};
        vertex_band = MODEL_COORDINATES + 2 * layers;
        flags = 0;
    }
    // Layer 0 reads its pair at offset 6, layer 1 at 8, following the layout above.
    if (layerDefaults)
        for (unsigned int i = 0; i < layers; ++i)
            layer[i] = VynMaterialLayer{{static_cast<unsigned short>(MODEL_COORDINATES + 2 * i), 2}, 0, GL_MODULATE,
                                        nullptr};
}

void VynMaterialConfiguration::resize(unsigned int n)
{
    // An unchanged count keeps the table and its contents; any other count discards all layers,
    // none are carried over.
    if (n == layers)
        return;
    delete[] layer;
    layer = nullptr;
    layers = n;
    if (n != 0)
        layer = new VynMaterialLayer[n];
}

// The handle table gets its length here once. resize changes the layer table alone, so growing it
// afterwards would make binding read past the handles.
VynGLMaterialObject::VynGLMaterialObject(unsigned int layers)
    : VynMaterialConfiguration(layers), textures(layers ? new VynGLTextureObject[layers] : nullptr)
{
}

VynGLMaterialObject::~VynGLMaterialObject()
{
    // Makes no call to release the textures; discardObject has to do that beforehand, and leaves a
    // null pointer here, which is fine to delete.
    delete[] textures;
}

// --- binding -----------------------------------------------------------------

void VynGLMaterials::bindMaterial(VynMaterialConfiguration const& material, VynGLTextureObject const* textures)
{
    VynGLRenderState& state = renderState();
    // Without the flag the GL keeps the colours of whichever material sent them last.
    if (material.flags & VynMaterialConfiguration::applyColours)
        sendColours(material.ambient, material.diffuse, material.specular, material.emission, material.shininess);
    alphaTest(material.flags & VynMaterialConfiguration::alphaTest, material.alpha_border);
    dropCoordinateArrays();
    state.vertex_band = material.vertex_band;
    state.vertex = material.vertex;
    state.normal = material.normal;
    state.color = material.color;

    // Layers beyond the available units are not drawn. `textures` must hold at least this many
    // handles.
    unsigned int const bound = std::min(material.layers, textureUnits());
    for (unsigned int unit = 0; unit < bound; ++unit) {
        selectActiveUnit(unit);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(material.layer[unit].envMode));
        bindLayer(material.layer[unit], textures[unit], unit);
    }
    // layerCount still holds the previous material's number here, so it is overwritten only
    // afterwards.
    clearUnits(bound, state.layerCount);
    state.layerCount = bound;
    checkLayout(state);
}

void VynGLMaterials::bindMaterial(VynGLMaterialObject const& material)
{
    bindMaterial(material, material.textures);
}

// Works like the configuration form, but the colours are always sent, the layout is derived from
// the layers rather than given, and checkLayout is not run.
template <>
void VynGLMaterials::bindMaterial<CVStdDef>(CVMaterialInfo<CVStdDef>* material, VynGLTextureObject const* textures,
                                            bool keepEmptyLayers)
{
    VynGLRenderState& state = renderState();
    sendColours(material->ambient, material->diffuse, material->specular, material->emission, material->shininess);
    alphaTest(material->alphaTest, material->alphaThreshold);
    dropCoordinateArrays();
    state.vertex = {0, 3};
    state.normal = {3, 3};
    state.color = {0, 0};

    // Each layer reads the coordinates its place among the coordinate
    // layers gives it, whether or not the layers before it are drawn. A cube
    // layer has none in the vertex, so kept without its texture it reads none.
    unsigned int const bound = std::min(material->layerCount, textureUnits());
    // Counts coordinate pairs, not units. For a plane, a cube without coordinates and another
    // plane the plane layers get slots 0 and 1, thus offsets 6 and 8, and the stride becomes 6 + 2
    // * 2 = 10.
    unsigned int coordinateSlots = 0;
    for (unsigned int unit = 0; unit < bound; ++unit) {
        SVLayer const& layer = material->layers[unit];
        VynGLTextureObject const& texture = textures[unit];
        unsigned int const slot = coordinateSlots;
        coordinateSlots += layer.takesCoordinates();
        selectActiveUnit(unit);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(layer.envMode));
        // The slot was counted before this skip, so later layers still find their own pair in the
        // vertex.
        if (texture.isEmpty() && !keepEmptyLayers) {
            glDisable(GL_TEXTURE_2D);
            generation(false);
            glDisable(GL_TEXTURE_CUBE_MAP);
            continue;
        }
        if (layer.cube && !texture.isEmpty()) {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_TEXTURE_CUBE_MAP);
            loadTextureMatrix(unit, environmentMatrix, nullptr);
            glBindTexture(GL_TEXTURE_CUBE_MAP, texture.getHandle());
            generateCubeCoordinates(layer.reflection);
            continue;
        }
        glDisable(GL_TEXTURE_CUBE_MAP);
        generation(false);
        // Only reached with an empty texture when empty layers are kept: nothing is sampled, but
        // the coordinates are still recorded below.
        texture.isEmpty() ? glDisable(GL_TEXTURE_2D) : glEnable(GL_TEXTURE_2D);
        loadTextureMatrix(unit, identityMatrix, nullptr);
        glBindTexture(GL_TEXTURE_2D, texture.getHandle());
        if (layer.takesCoordinates())
            addCoordinates({static_cast<unsigned short>(MODEL_COORDINATES + 2 * slot), 2}, unit);
        wrap(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, layer.clampS);
        wrap(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, layer.clampT);
    }
    clearUnits(bound, state.layerCount);
    // Overrides what alphaTest did, so an alpha-tested model material also blends the fragments
    // that pass.
    glEnable(GL_BLEND);
    state.layerCount = bound;
    state.vertex_band = MODEL_COORDINATES + 2 * coordinateSlots;
}

void VynGLMaterials::discardObject(VynGLMaterialObject& material)
{
    // A null table means no layers or an earlier discard, so a second call does nothing.
    if (material.textures == nullptr)
        return;
    System::CMutexGuard const guard(VynVisualInterface::vs_mutex());
    for (unsigned int i = 0; i < material.layers; ++i)
        if (!material.textures[i].isEmpty())
            VynOpenGL::discardObject(material.textures[i]);
    // After the loop, which needs the old count. With zero layers a later bind touches no unit and
    // never reads the null handle table.
    material.resize(0);
    delete[] material.textures;
    material.textures = nullptr;
}

bool VynGLMaterials::isValid(VynGLMaterialObject const& material)
{
    VynGLTextureObject const* const textures = material.textures;
    // A discarded material has no handles to test and therefore counts as valid.
    unsigned int const count = textures ? material.layers : 0;
    return std::all_of(textures, textures + count,
                       [](VynGLTextureObject const& texture) { return VynOpenGL::isValid(texture); });
}

// Reads only the state record, so it can run whenever a layout is bound. A normal or colour count
// of 0 means the vertex has none, while a position is required.
void VynGLMaterials::checkLayout(VynGLRenderState const& state)
{
    unsigned int const stride = state.vertex_band;
    if (state.vertex.count < 1 || state.vertex.count > 4)
        layoutFault("invalid vertex-component count");
    checkSection(state.vertex, stride, "vertex");
    if (state.normal.count != 0 && state.normal.count != 3)
        layoutFault("invalid normal-component count");
    checkSection(state.normal, stride, "normal");
    if (state.color.count > 4)
        layoutFault("invalid color-component count");
    checkSection(state.color, stride, "color");
    // `l` is the position in the coordinate list, which is also the number reported; the unit it
    // belongs to is texcoordUnit[l].
    for (unsigned int l = 0; l < state.texcoordCount; ++l) {
        VynGLSection const section = state.texcoord[l];
        if (section.count > 4)
            layoutFault(CString("invalid texcoord-component count in layer ") + CString(l) + " (" +
                        CString(static_cast<unsigned int>(section.count)) + ")");
        unsigned int const end = section.offset + section.count;
        if (stride < end)
            layoutFault(CString("invalid texcoord-section in layer ") + CString(l) + " (" + CString(end) + "/" +
                        CString(stride) + ")");
    }
}

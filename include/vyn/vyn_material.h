// Material configuration: colours, alpha test, the vertex layout and the
// texture layers of a pass, applied to the GL with bindMaterial, either from
// a configuration (the terrain's) or from a model material (the scenery's
// batches). Binding also fixes the vertex layout that vertex binding and
// drawing follow.
#pragma once

#include "include/structure/model_material.h"

struct VynGLTextureObject;
struct VynGLRenderState;

// One vertex section: offset and count, both in floats within one vertex.
struct VynGLSection {
    unsigned short offset = 0;
    unsigned short count = 0;
};

// The environment's view, copied in when a view is selected; layers that ask
// for it use it, negated on all three axes, as their texture matrix so that
// generated reflection coordinates follow the camera.
extern float vynEnvironmentMatrix[16];

struct VynMaterialLayer {
    enum : unsigned int {
        reflectionMap = 0x2,       // cube layer: reflection, else normal map
        clampS = 0x4,
        clampT = 0x8,
        clampR = 0x10,
        loadMatrix = 0x200,        // load a texture matrix
        environmentMatrix = 0x400, // ... the environment's, else the layer's own
        cubeLayer = 0x800,         // cube map with generated coordinates
        switchedOff = 0x1000,
    };

    VynGLSection texcoord;
    unsigned int layerFlags = 0;
    unsigned int envMode = 0x2100;  // GL_MODULATE
    float* matrix = nullptr;        // 16 floats, column-major; not owned
};

class VynMaterialConfiguration {
public:
    enum : unsigned int { alphaTest = 0x1, applyColours = 0x100 };

    explicit VynMaterialConfiguration(unsigned int layers = 0);
    VynMaterialConfiguration(VynMaterialConfiguration const& other);
    VynMaterialConfiguration& operator=(VynMaterialConfiguration const& other);
    virtual ~VynMaterialConfiguration();

    // The default colours; the layout of position, normal and two
    // coordinates per layer; every layer modulating its own coordinates.
    void loadDefaults(bool colours, bool layout, bool layers);
    // A new table of n layers (contents unset) when n differs.
    void resize(unsigned int n);

    unsigned int vertex_band = 6;  // vertex stride in floats
    unsigned int layers;
    unsigned int flags = 0;
    float ambient[4] = {};
    float diffuse[4] = {};
    float specular[4] = {};
    float emission[4] = {};
    float shininess = 0.0f;  // 0 to 1
    float alpha_border = 0.5f;  // alpha at least this passes the test
    VynGLSection vertex;
    VynGLSection normal;
    VynGLSection color;
    VynMaterialLayer* layer = nullptr;

private:
    void copyFields(VynMaterialConfiguration const& other);
};

// A configuration with one texture handle per layer, released by
// VynOpenGL::discardObject.
class VynGLMaterialObject : public VynMaterialConfiguration {
public:
    explicit VynGLMaterialObject(unsigned int layers = 0);
    VynGLMaterialObject(VynGLMaterialObject const&) = delete;
    VynGLMaterialObject& operator=(VynGLMaterialObject const&) = delete;
    ~VynGLMaterialObject() override;

    VynGLTextureObject* textures = nullptr;
};

class VynGLMaterials {
public:
    // One texture handle per layer. Throws on a cube layer without a cube
    // texture (or the reverse) and, after the GL state is set, on a layout
    // that does not fit the vertex band.
    static void bindMaterial(VynMaterialConfiguration const& material, VynGLTextureObject const* textures);
    static void bindMaterial(VynGLMaterialObject const& material);
    // A model material with one handle per layer; with `keepEmptyLayers` a
    // layer without a texture keeps its coordinates bound.
    template <class Def>
    static void bindMaterial(CVMaterialInfo<Def>* material, VynGLTextureObject const* textures,
                             bool keepEmptyLayers);
    // Releases the layers' textures and the tables.
    static void discardObject(VynGLMaterialObject& material);
    // Every layer's texture is empty or a texture the GL knows.
    static bool isValid(VynGLMaterialObject const& material);

    // The layout checks of the configuration form over the bound state.
    static void checkLayout(VynGLRenderState const& state);
};

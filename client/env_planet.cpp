// Planets derived from their names.
#include "include/general/link_anchor.h"
#include "client/env_planet.h"

#include "client/env_client.h"
#include "client/env_colour.h"
#include "include/general/crc32.h"
#include "include/general/random.h"
#include "include/math/basic.h"
#include "include/math/matrix.h"
#include "include/vyn/gl_generators.h"
#include "include/vyn/vyn_gl_pointers.h"

namespace Env {

namespace {

using Colour = float[3];

constexpr Colour upper_vegetation{0.3f, 0.8f, 0.1f};
constexpr Colour lower_vegetation{0.8f, 0.4f, 0.3f};
constexpr Colour upper_sand{0.9f, 0.9f, 0.3f};
constexpr Colour lower_sand{0.6f, 0.5f, 0.4f};
constexpr Colour upper_rock{0.5f, 0.5f, 0.5f};
constexpr Colour lower_rock{0.7f, 0.5f, 0.3f};
constexpr Colour lower_atmosphere{1.0f, 0.7f, 0.7f};
constexpr Colour upper_atmosphere{0.7f, 0.7f, 1.0f};
constexpr Colour blue_base{0.8f, 0.8f, 1.0f};

// colorRamp writes the sizes 16, 32, 63 and 31 as literals, so a change here needs those changed
// with it.
constexpr unsigned int RAMP_SIZE = 64;
constexpr unsigned int TERRAIN_DEPTH = 13;
constexpr double TERRAIN_WEIGHT = 0.08;
constexpr unsigned int CLOUD_HULL_SEGMENTS = 75;

template <class T>
T clamp01(T x)
{
    return BasicMath::clamped(x, T(0), T(1));
}

void toFloat(double const* in, float* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(in[k]);
}

}  // namespace

void CPlanetProfile::derive(CString const& name)
{
    CRandom rnd(crc32::getChecksum(name.c_str(), name.Length()));
    VectorMath::_clear(position);
    radius = rnd.getFloat(200000, 1000000);
    // Gives 1 to 3 percent of the radius: a radius of 500000 has a range of 5000 to 15000.
    heightRange = rnd.getFloat(0.5f, 1.5f) * (radius / 50);
    spin = rnd.getFloat(0.3f, 3) * 0.0041667;
    // Cubing crowds the sea level around the radius and leaves a long tail below it. p = -1 puts
    // the sea at the bottom of the band, p = 0 at the radius and p = 0.5 only an eighth of
    // heightRange above it. Below -1 the sea lies under the band and shore clamps to 0.
    double const p = rnd.getFloat(-1.5f, 0.5f);
    seaLevel = p * p * p * heightRange + radius;
    // Where the sea lies in the band radius +- heightRange.
    double const shore = clamp01((seaLevel - (radius - heightRange)) / (2 * heightRange));
    // A higher sea makes a greener planet: with the sea at the radius, shore is 0.5 and adds 0.15
    // to the draw.
    vegetation = clamp01(rnd.getFloat(0.7f) + 0.3 * shore);
    lerp3(lower_vegetation, upper_vegetation, vegetation, vegetationColor);
    // The two parts add up to at most 1, so this weight needs no clamp.
    lerp3(lower_sand, upper_sand, 0.8 * vegetation + rnd.getFloat(0.2f), sandColor);
    lerp3(lower_rock, upper_rock, rnd.getFloat(), rockColor);
    lerp3(lower_atmosphere, upper_atmosphere, vegetation, atmosphereColor);
    atmosphereDensity = clamp01(vegetation + rnd.getFloat(0.5f));
    atmosphereHeight = radius * 0.05;
    cloudCover = vegetation;
    // Comes to 1.02 times the radius; atmosphereHeight must be set first.
    cloudRadius = atmosphereHeight * 0.4 + radius;
    MatrixMath::__eye4(cloudSystem);
}

// The rows fit the v that MyColorMap::apply writes: points at or below the water get at most 0.25,
// which is where row 16 starts, and land goes up from there, steeper ground nearer to rock. The
// three blocks meet without a seam, since rows 15 and 16 are both plain sand and rows 31 and 32
// both plain vegetation.
CImage CPlanetProfile::colorRamp() const
{
    float sand[3], green[3], rock[3], air[3], air2[3];
    toFloat(sandColor, sand);
    toFloat(vegetationColor, green);
    toFloat(rockColor, rock);
    float atmosphere[3];
    toFloat(atmosphereColor, atmosphere);
    for (int k = 0; k < 3; ++k) {
        air[k] = atmosphere[k] * blue_base[k];
        air2[k] = air[k] * 0.5f;
    }
    CImage ramp(RAMP_SIZE, RAMP_SIZE, 3);
    float row[3], ground[3], pixel[3];
    for (unsigned int y = 0; y < 16; ++y) {
        float const v = static_cast<float>(y) / 15;
        lerp3(air2, air, v, row);
        for (unsigned int x = 0; x < RAMP_SIZE; ++x) {
            float const u = static_cast<float>(x) / 63;
            // Vegetation recedes to the right as v grows; at v = 1 no u exceeds v * v, so the row
            // is all sand.
            lerp3(sand, green, clamp01(u - v * v), ground);
            // The tint covers the ground completely up to about row 10, then thins out: row 12 has
            // v = 0.8 and a weight of 0.6, row 15 has none.
            lerp3(ground, row, clamp01((1 - v) * 3), pixel);
            ramp.set(x, y, pixel);
        }
    }
    for (unsigned int y = 16; y < 32; ++y) {
        float const v = static_cast<float>(y - 16) / 15;
        // The right end turns from sand to full vegetation within the first rows: row 19 has a
        // weight of 0.8, row 20 already 1.
        lerp3(sand, green, clamp01(4 * v), row);
        for (unsigned int x = 0; x < RAMP_SIZE; ++x) {
            float const u = static_cast<float>(x) / 63;
            lerp3(sand, row, clamp01(u + v), pixel);
            ramp.set(x, y, pixel);
        }
    }
    for (unsigned int y = 32; y < RAMP_SIZE; ++y) {
        float const v = static_cast<float>(y - 32) / 31;
        lerp3(green, rock, v, pixel);
        for (unsigned int x = 0; x < RAMP_SIZE; ++x)
            ramp.set(x, y, pixel);
    }
    return ramp;
}

CPlanet::CPlanet(CString const& name) : name(name)
{
    build();
}

CPlanet::CPlanet() : CPlanet(randomPlanetName()) {}

CPlanet::~CPlanet()
{
    release();
}

void CPlanet::build()
{
    // Comes first, because the terrain heights, water level and tree test below all read the
    // derived values.
    derive(name);
    waterLevel = static_cast<float>(seaLevel);
    treeLift = 10;
    // Ground 0 .. 2 vegetation^2, growth 0 .. 1 (the constructor takes
    // height, growth, ground).
    CPlanetTerrain::build(CFractalData<double>(radius - heightRange / 2, 0, 0),
                          CFractalData<double>(radius + heightRange / 2, 1, 2 * vegetation * vegetation),
                          CFractalData<double>(TERRAIN_WEIGHT), TERRAIN_DEPTH, name);
    scales = TTextureScales{10, 500, {10, 100}, {1, 1}};
    lodFactor = global_lod;
    for (int k = 0; k < 3; ++k)
        landscapeMaterial.ambient[k] = 0.1f;
    landscapeMaterial.flags |= VynMaterialConfiguration::applyColours;
    MatrixMath::__eye4(system);
    updateInvert();
    vyn_log = &logfile;
    // The result is ignored on purpose of order: without a context the planet is still complete as
    // data, and realize() can be called again later.
    realize();
    if (vegetation > TREE_VEGETATION)
        insertNativeObject(TREE_MODEL_FILE, TREE_LEVEL, 0.5f, 0.15f, static_cast<float>(radius),
                           static_cast<float>(heightRange), 0.5f, TREE_POOL);
}

bool CPlanet::realize()
{
    if (!vyn.getGLContext())
        return false;
    if (colorTexture.isEmpty()) {
        CImage const ramp = colorRamp();
        colorTexture = VynOpenGL::textureObject(&ramp, 1, VisualEnum::texTrilinear);
    }
    if (!cloudList)
        cloudList = gl_GeoHull(static_cast<float>(cloudRadius), CLOUD_HULL_SEGMENTS);
    // Assigned on every call, even when the ramp and hull already exist.
    VynGLTextureObject const* const set = textures[native];
    landscapeTextures[0] = colorTexture;
    landscapeTextures[1] = set[desert];
    landscapeTextures[2] = set[bump];
    landscapeTextures[3] = set[waves];
    waterTextures[0] = waterTextures[1] = set[waves];
    treeTextures[0] = set[tree_s];
    treeTextures[1] = set[tree_l];
    return !colorTexture.isEmpty() && cloudList != 0;
}

void CPlanet::release()
{
    if (!vyn.getGLContext())
        return;
    if (!colorTexture.isEmpty())
        VynOpenGL::discardObject(colorTexture);
    if (cloudList)
        glDeleteLists(cloudList, 1);
    // Zero marks the hull as missing, so a second release() deletes nothing and realize() builds a
    // new one.
    cloudList = 0;
}

void CPlanet::moveTo(float const* p)
{
    moveTo(p[0], p[1], p[2]);
}

void CPlanet::moveTo(float x, float y, float z)
{
    VectorMath::_v3(position, x, y, z);
    // Elements 12 to 14 are the translation of a column-major matrix, so the rotation part stays
    // as it is.
    VectorMath::_copy3(position, cloudSystem + 12);
    VectorMath::_copy3(position, system + 12);
    updateInvert();
}

CString CPlanet::toString() const
{
    return "some friggin planet. go away";
}

CString randomPlanetName()
{
    CRandom rnd;
    unsigned int const count = static_cast<unsigned int>(rnd.get(4, 128));
    CString name;
    // The alphabet has 65 characters, so the index runs from 0 to 64 and never reaches the
    // terminating 0.
    for (unsigned int i = 0; i < count; ++i)
        name += PLANET_NAME_ALPHABET[rnd.get(1, 65) - 1];
    return name;
}

}  // namespace Env

// A planet of the client: everything it derives from its name (size, height
// range, sea, vegetation, colours, clouds and the colour ramp of its ground)
// and the GL objects made from that.
//
// Every value comes from one generator seeded with the CRC-32 of the name, in
// a fixed order, so a name always gives the same planet. The values need no
// GL context; the ramp texture and the cloud hull are made once the engine's
// context exists, on the main thread.
#pragma once

#include "client/my_fractal_renderer.h"
#include "include/image/image.h"
#include "include/string/str_class.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_opengl.h"

namespace Env {

// The values of a planet drawn from its name.
struct CPlanetProfile {
    // Draws every value from `name`.
    void derive(CString const& name);
    // The 64 x 64 colour ramp of the ground (rows 0 .. 15 the air tint over
    // the shore, 16 .. 31 sand to vegetation, 32 .. 63 vegetation to rock).
    CImage colorRamp() const;

    double position[3] = {0, 0, 0};
    double radius = 0;
    double heightRange = 0;
    // Drawn but read by nothing; its draw keeps the later ones in place.
    double spin = 0;
    double seaLevel = 0;
    double sandColor[3] = {0, 0, 0};
    double vegetationColor[3] = {0, 0, 0};
    double vegetation = 0;  // 0 .. 1, how green
    double rockColor[3] = {0, 0, 0};
    double atmosphereColor[3] = {0, 0, 0};
    double atmosphereDensity = 0;
    double atmosphereHeight = 0;
    double cloudCover = 0;  // clouds are drawn above 0.1
    double cloudRadius = 0;
    double cloudSystem[16] = {};  // the cloud hull's rotation, column-major
};

// Planets greener than this carry trees.
inline constexpr double TREE_VEGETATION = 0.25;

// What the client's terrain module is configured with: nothing of its own.
struct CMapConfig {};

using CPlanetTerrain = MySphereMap<VynOpenGL, CMapConfig>;

// The terrain is the first base, so a planet is also its map view.
class CPlanet : public CPlanetTerrain, public CPlanetProfile {
public:
    using CPlanetProfile::position;

    explicit CPlanet(CString const& name);
    // A planet of a random name of 4 to 128 characters.
    CPlanet();
    ~CPlanet();
    CPlanet(CPlanet const&) = delete;
    CPlanet& operator=(CPlanet const&) = delete;

    // Derives everything from `name`, builds the terrain (20 root sectors of
    // depth 13) and makes the GL objects when a context exists.
    void build();
    // Makes the colour-ramp texture and the cloud hull if they are missing and
    // the engine's context exists, and gives the terrain its textures; true
    // when both exist afterwards.
    bool realize();
    // Releases the GL objects (main thread, while the context exists).
    void release();

    void moveTo(float const* p);
    void moveTo(float x, float y, float z);

    CString toString() const;

    CString name;
    unsigned int cloudList = 0;  // display list of the cloud hull
    VynGLTextureObject colorTexture;
};

// The alphabet of random names.
inline constexpr char const PLANET_NAME_ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";

CString randomPlanetName();

}  // namespace Env

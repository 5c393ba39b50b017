// The planetary environment.
#include "include/general/link_anchor.h"
#include "client/env_environment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "client/env_colour.h"
#include "client/env_controls.h"
#include "client/env_hud.h"
#include "client/env_planet_access.h"
#include "client/env_locations.h"
#include "client/my_fractal_ramps.h"
#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/io/config.h"
#include "include/math/basic.h"
#include "include/math/matrix.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_keyboard.h"
#include "platform/message_box.h"

namespace Env {

VynGLShaderObject ground_shader;
VynGLShaderObject water_shader;
bool ground_shader_loaded = false;
bool water_shader_loaded = false;
int ground_shader_variables[3] = {-1, -1, -1};
int water_shader_variables[6] = {-1, -1, -1, -1, -1, -1};
VynLight* light = nullptr;
CPlanet* closest = nullptr;
CPlanet* local = nullptr;
float underwater = 0;
float ground_position[3] = {0, 0, 0};
float ground_normal[3] = {0, 0, 0};

namespace {

constexpr char const* const texture_entry[PLANET_TEXTURES] = {"color", "desert", "bump", "waves",
                                                              "tree_l", "tree_s", "clouds"};
constexpr int FIELD_OF_VIEW = 45;
constexpr float FLIGHT_SPEED = 2;
// The camera flies within this distance of the world's origin, where every
// planet stands. Its height over their ground (at most about 1e6 from the
// origin) then stays below 2^31, the largest the heads-up display writes as
// a number, and the squares of its float distances far below float's limit;
// float positions there still resolve 128 units, far less than a planet seen
// from so far. The speed grows with the height, so without a bound frames
// of seconds would multiply the distance until it overflowed.
constexpr float FLIGHT_RANGE = 2e9f;
constexpr float MOUSE_LOOK = -100;
// The sun's colour low over the horizon, and the night sky.
constexpr float dawn[3] = {1.0f, 0.8f, 0.6f};
constexpr float night[3] = {0.1f, 0.1f, 0.12f};

// Where a planet's terrain stands.
void originOf(CPlanet const& planet, float* out)
{
    VectorMath::_copy3(planet.origin(), out);
}

float distanceTo(CPlanet const& planet, float const* point)
{
    float origin[3];
    originOf(planet, origin);
    return VectorMath::_distance(point, origin);
}

void setFog(float start, float end, float const* colour)
{
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, colour);
}

void drawClouds(CPlanet const& planet)
{
    VynOpenGL::useTexture(textures[native][clouds], false);
    if (planet.cloudCover > 0.1 && planet.cloudList) {
        glPushMatrix();
        VynOpenGL::depthMask(false);
        glMultMatrixd(planet.cloudSystem);
        glRotatef(vynTiming.clock / 20 + 220, 1, 1, 1);
        glCallList(planet.cloudList);
        VynOpenGL::depthMask(true);
        glPopMatrix();
    }
    VynOpenGL::useTexture(VynGLTextureObject{}, false);
}

// The planet's atmosphere colour with `alpha`, as GL takes colours.
std::array<float, 4> atmosphere(CPlanet const& planet, float alpha)
{
    return {static_cast<float>(planet.atmosphereColor[0]), static_cast<float>(planet.atmosphereColor[1]),
            static_cast<float>(planet.atmosphereColor[2]), alpha};
}

// One strip of the halo: the horizon circle seen from the camera, each inner
// vertex lit by how much it faces the sun, fading out towards `outer`.
void haloStrip(CPlanet const& planet, float const* system, unsigned int n, float c, float s, float outer,
               float alphaScale)
{
    float const* sun = light->position;
    glBegin(GL_TRIANGLE_STRIP);
    for (unsigned int i = 0; i < n; ++i) {
        float const t = static_cast<float>(i) / static_cast<float>(n - 1);
        float const angle = 2 * std::numbers::pi_v<float> * t;
        float const v[3] = {std::sin(angle) * s, std::cos(angle) * s, c};
        float turned[3];
        MatrixMath::__rotate(system, v, turned);
        VectorMath::_normalize0(turned);
        float const k = BasicMath::clamped(VectorMath::_dot(turned, sun) + 0.25f, 0.0f, 1.0f);
        glColor4fv(atmosphere(planet, k * alphaScale).data());
        glVertex3fv(v);
        glColor4fv(atmosphere(planet, 0).data());
        glVertex3f(v[0] * outer, v[1] * outer, v[2] * outer);
    }
    glEnd();
}

void drawHalo(CPlanet const& planet)
{
    if (&planet == closest)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    float const* camera = aspect.position;
    float const d = distanceTo(planet, camera);
    float const radius = static_cast<float>(planet.radius);
    unsigned int const n = haloVertexCount(d, planet.radius);
    if (n < 2)
        return;
    float const fade = BasicMath::clamped(
        static_cast<float>((d - planet.radius - planet.heightRange / 2) / planet.heightRange), 0.0f, 1.0f);
    float const a = std::atan(std::sqrt(d * d - radius * radius) / radius);
    float const c = std::cos(a) * radius, s = std::sin(a) * radius;
    float origin[3], towards[3], system[16];
    originOf(planet, origin);
    VectorMath::_subtract(camera, origin, towards);
    VectorMath::_normalize0(towards);
    MatrixMath::__makeAxisSystem(origin, towards, 2, system);
    VynOpenGL::enterSubSystem(system);
    float const alphaScale = 0.8f * fade * static_cast<float>(planet.atmosphereDensity);
    float const thickness = static_cast<float>(planet.atmosphereHeight / planet.radius);
    haloStrip(planet, system, n, c, s, 1 + thickness, alphaScale);
    haloStrip(planet, system, n, c, s, 1 - thickness, alphaScale);
    VynOpenGL::exitSubSystem();
}

// The volume the planet's terrain last refined for, in red: with the camera
// fixed, the user flies out to see what the terrain still works for.
void drawViewVolume(CPlanet const& planet)
{
    static constexpr unsigned char edges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                                                   {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    VynOpenGL::enterSubSystem(planet.getSystem());
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    for (auto const& edge : edges) {
        glVertex3fv(planet.volume.corners[edge[0]]);
        glVertex3fv(planet.volume.corners[edge[1]]);
    }
    glEnd();
    VynOpenGL::exitSubSystem();
}

void castSunQuery()
{
    float sun[3];
    VectorMath::_multiply(light->position, 0.9f * zfar, sun);
    VectorMath::_add(sun, aspect.position);
    if (VynOpenGL::queryBegin(true)) {
        VynOpenGL::castPointQuery(sun_query, sun);
        VynOpenGL::queryEnd();
    }
}

bool held(unsigned char key)
{
    return vynKeyboard.keyState[key] != 0;
}

void fly()
{
    float v[3] = {0, 0, 0};
    if (held('A'))
        v[0] -= 1;
    if (held('D'))
        v[0] += 1;
    if (held('W'))
        v[2] -= 1;
    if (held('S'))
        v[2] += 1;
    if (held('E'))
        v[1] += 1;
    if (held('C'))
        v[1] -= 1;
    if (VectorMath::_dot(v) <= 1e-12f)
        return;
    VectorMath::_normalize(v);
    float speed = FLIGHT_SPEED;
    if (closest)
        speed = FLIGHT_SPEED * (VectorMath::_distance(aspect.position, ground_position) + 1);
    VectorMath::_multiply(v, vynTiming.delta * speed);
    VynAngularCamera<float> moved = aspect;
    moved.translate(v);
    // A step out of the range is not taken; neither is one that gives no
    // number (an infinite or undefined length fails the comparison).
    if (VectorMath::_length(moved.position) <= FLIGHT_RANGE)
        aspect = moved;
}

// The planet whose lowest ground is nearest, and the camera's distance to its centre.
CPlanet* findClosest(float& dist)
{
    CPlanet* best = planets[0];
    dist = distanceTo(*best, aspect.position);
    float nearest = dist - static_cast<float>(best->radius - best->heightRange);
    for (unsigned int i = 1; i < planets.count(); ++i) {
        CPlanet* const planet = planets[i];
        float const d = distanceTo(*planet, aspect.position);
        float const diff = d - static_cast<float>(planet->radius - planet->heightRange / 2);
        if (diff < nearest) {
            best = planet;
            nearest = diff;
            dist = d;
        }
    }
    return best;
}

void turnClouds()
{
    float const t = vynTiming.clock / 2000;
    for (unsigned int i = 0; i < planets.count(); ++i) {
        double* const m = planets[i]->cloudSystem;
        m[0] = std::cos(t);
        m[2] = -std::sin(t);
        m[8] = std::sin(t);
        m[10] = std::cos(t);
    }
}

void lightByAltitude(float s)
{
    auto mix = [s](float const* sky, float scale, float* out) {
        for (int k = 0; k < 3; ++k)
            out[k] = BasicMath::clamped(sky[k] * scale * s + scale * (1 - s), 0.0f, 1.0f);
    };
    mix(sky_color, 1.5f, light->diffuse);
    mix(sky_color, 2.0f, light->specular);
    mix(sky_color, 0.25f, light->ambient);
    vyn.update(light);
}

void colourTheSky(float dist)
{
    CPlanet const& planet = *closest;
    float const h = BasicMath::clamped(height_above_ground / static_cast<float>(planet.heightRange), 0.0f, 100.0f);
    float const s = BasicMath::clamped(1 / (h + 0.0001f), 0.0f, 1.0f);
    float origin[3], up[3];
    originOf(planet, origin);
    VectorMath::_subtract(aspect.position, origin, up);
    VectorMath::_normalize0(up);
    skyColor(VectorMath::_dot(up, light->position), planet.atmosphereColor, sky_color);
    underwater = BasicMath::clamped(static_cast<float>((planet.seaLevel - dist) / (2 * planet.heightRange)),
                                    0.0f, 1.0f);
    if (underwater > 0)
        underwater += 0.25f;
    constexpr float loss[3] = {1.0f, 0.75f, 0.5f};
    for (int k = 0; k < 3; ++k) {
        clear_color[k] = sky_color[k] * s - loss[k] * underwater;
        sky_color[k] -= loss[k] * underwater;
    }
    glFogfv(GL_FOG_COLOR, clear_color);
    glClearColor(clear_color[0], clear_color[1], clear_color[2], 0);
    if (VectorMath::_length(sky_color) < 1)
        VectorMath::_normalize0(sky_color);
    lightByAltitude(s);
}

// What the console and the server do to the planets.
bool createLocalPlanet(CString& description)
{
    if (local)
        return false;
    local = new CPlanet(LOCAL_PLANET_NAME);
    planets.append(local);
    description = local->toString();
    return true;
}

// No pointer may outlive the planet it names.
void forget(CPlanet const* planet)
{
    if (planet == local)
        local = nullptr;
    if (planet == closest)
        closest = nullptr;
}

void erasePlanet(unsigned int index, CString& name, CString& description)
{
    CPlanet* const planet = planets.drop(index);
    if (!planet)
        return;
    forget(planet);
    name = planet->name;
    description = planet->toString();
    delete planet;
}

void eraseAllPlanets()
{
    planets.clear();
    local = closest = nullptr;
}

// Loads a shader file and ties its samplers to the texture units 0, 1, ...;
// a file that does not load is reported and its pass drawn without it.
bool loadShader(VynGLShaderObject& shader, char const* file, char const* const* names, int* locations,
                unsigned int count, unsigned int samplers)
{
    if (!shader.loadFromFile(file)) {
        ErrMessage(shader.report());
        return false;
    }
    for (unsigned int i = 0; i < count; ++i)
        locations[i] = shader.locate(names[i]);
    shader.install();
    if (VynOpenGLPointer::glUniform1i)
        for (unsigned int i = 0; i < samplers; ++i)
            VynOpenGLPointer::glUniform1i(locations[i], static_cast<GLint>(i));
    VynGLShaderObject::deInstall();
    return true;
}

// The ground below the camera: from the planet's centre out through the
// camera to twice the radius, in the terrain's own frame. Without a hit
// the last ground point stays.
// Whether the terrain has shown where the ground is since the environment
// was made. Until then the planet's sphere under the camera stands in for it.
bool groundFound = false;

void assumeGroundOnSphere(CPlanet const& planet)
{
    float origin[3], up[3];
    originOf(planet, origin);
    VectorMath::_subtract(aspect.position, origin, up);
    VectorMath::_normalize0(up);
    for (int k = 0; k < 3; ++k) {
        ground_position[k] = origin[k] + up[k] * static_cast<float>(planet.radius);
        ground_normal[k] = up[k];
    }
}

void findGround(CPlanet& planet)
{
    float const* const origin = planet.origin();
    double out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = aspect.position[k] - origin[k];
    double const length = VectorMath::_length(out);
    if (!(length > 0))
        return;
    VectorMath::_multiply(out, 2 * planet.radius / length);
    VectorMath::_add(out, origin);
    double local[3], hit[3], normal[3];
    double inverse[16];
    for (int k = 0; k < 16; ++k)
        inverse[k] = planet.inverseSystem[k];
    MatrixMath::__transform(inverse, out, local);
    double const centre[3] = {0, 0, 0};
    if (!planet.detectCollision(centre, local, hit, normal))
        return;
    groundFound = true;
    double system[16];
    for (int k = 0; k < 16; ++k)
        system[k] = planet.system[k];
    double world[3], turned[3];
    MatrixMath::__transform(system, hit, world);
    MatrixMath::__rotate(system, normal, turned);
    for (int k = 0; k < 3; ++k) {
        ground_position[k] = static_cast<float>(world[k]);
        ground_normal[k] = static_cast<float>(turned[k]);
    }
}

}  // namespace

unsigned int haloVertexCount(double distance, double radius)
{
    if (distance <= radius)
        return 0;
    float const d = static_cast<float>(distance), r = static_cast<float>(radius);
    float const a = std::atan(std::sqrt(d * d - r * r) / r);
    return static_cast<unsigned int>(std::sin(a) * 200);
}

float nearDistance(float height)
{
    float const average = (height + 1) / 2;
    return average < height ? average : std::max(NEAR_FLOOR, height * NEAR_SHARE);
}

void skyColor(float e, double const* atmosphere, float* out)
{
    if (e > 0)
        lerp3(dawn, atmosphere, BasicMath::clamped(4 * e - 1, 0.0f, 1.0f), out);
    else
        lerp3(dawn, night, BasicMath::clamped(-30 * e, 0.0f, 1.0f), out);
}

int threadInit(void*)
{
    // The main thread keeps the context; a worker is refused and draws nothing.
    vyn.linkCallingThread();
    return 0;
}

void getPlanetTextures(ePlanetType type)
{
    if (type >= TEXTURED_PLANET_TYPES)
        throw new CException(ClientLocation::CLIENT_FILE, "getPlanetTextures", ClientLocation::PLANET_TEXTURES,
                             "bad planet-type");
    VynGLTextureObject* const set = textures[type];
    if (!vyn.archive.enter(str2name(planet_type_name[type]))) {
        ErrMessage(CString("unable to find color-scheme for ") + planet_type_name[type]);
        for (unsigned int slot = 0; slot < PLANET_TEXTURES; ++slot)
            set[slot] = VynGLTextureObject{};
        return;
    }
    for (unsigned int slot = 0; slot < PLANET_TEXTURES; ++slot)
        set[slot] = vyn.archive.getTexture(texture_entry[slot]);
    vyn.archive.dropBack();
}

void create()
{
    groundFound = false;
    if (config.getBool("Game.Flow.GeometryUpload", true))
        vynExtension.init(0x8);
    aspect.make(vyn.pixelAspect, 1, 1000000, FIELD_OF_VIEW);
    aspect.locate(0, 0, 1000000);
    aspect.build();
    vynExtension.init(0x20);
    // Twice, as the terrain has always been set up; the second finds them made.
    CPlanet::Patterns::makePatterns();
    CPlanet::Patterns::makePatterns();
    threads.build(threadInit, nullptr);
    CPlanet::assignPolyCore(&threads);
    CPlanet::scenery = &scenery;
    light = vyn.createLight(true);
    VectorMath::_v3(light->position, 1, 1, 1);
    VectorMath::_normalize(light->position);
    std::fill_n(light->specular, 4, 1.0f);
    light->type = VynLight::directional;
    vyn.enable(light);
    sun_query = VynOpenGL::queryObject();
    constexpr char const* groundNames[] = {"color_texture", "detail_texture", "bump_texture"};
    constexpr char const* waterNames[] = {"water0", "water1", "water2", "water3", "esx", "esy"};
    ground_shader_loaded = loadShader(ground_shader, GROUND_SHADER_FILE, groundNames, ground_shader_variables, 3, 3);
    water_shader_loaded = loadShader(water_shader, WATER_SHADER_FILE, waterNames, water_shader_variables, 6, 4);
    getPlanetTextures(native);
    getPlanetTextures(moon);
    CPlanet::initTextures();
    MyFractalClouds<VynOpenGL>::initTextures();
    planet_access.count = [] { return planets.count(); };
    planet_access.createLocal = createLocalPlanet;
    planet_access.erase = erasePlanet;
    planet_access.eraseAll = eraseAllPlanets;
}

void release()
{
    eraseAllPlanets();
    CPlanet::scenery = nullptr;
    scenery.clear();
    for (auto& set : textures)
        for (VynGLTextureObject& texture : set)
            if (!texture.isEmpty())
                VynOpenGL::discardObject(texture);
    CPlanet::assignPolyCore(nullptr);
    CPlanet::Patterns::releasePatterns();
    CPlanet::releaseTextures();
    MyFractalClouds<VynOpenGL>::releaseTextures();
    VynOpenGL::discardObject(sun_query);
    ground_shader.clear();
    water_shader.clear();
    if (light)
        vyn.discardLight(light);
    light = nullptr;
}

void render()
{
    // Nothing is drawn before the environment exists (or without a context).
    if (!light || !vyn.getGLContext())
        return;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    vyn.pick(aspect);
    glEnable(GL_FOG);
    vyn.enableLighting();
    if (ground_shader_loaded)
        ground_shader.install();
    for (unsigned int i = 0; i < planets.count(); ++i) {
        CPlanet& planet = *planets[i];
        planet.realize();
        float const d = distanceTo(planet, aspect.position);
        setFog(znear, std::min(d * static_cast<float>(4 - 2 * planet.atmosphereDensity), zfar),
               atmosphere(planet, 1).data());
        planet.renderLandscape();
    }
    VynGLShaderObject::deInstall();
    setFog(znear, zfar, clear_color);
    castSunQuery();
    glDisable(GL_CULL_FACE);
    if (water_shader_loaded)
        water_shader.install();
    for (unsigned int i = 0; i < planets.count(); ++i) {
        CPlanet& planet = *planets[i];
        if (planet.waterTextures[0].isEmpty())
            continue;
        if (water_shader_loaded && VynOpenGLPointer::glUniform3fv) {
            float esx[3], esy[3];
            planet.resolveESX(esx);
            planet.resolveESY(esy);
            VynOpenGLPointer::glUniform3fv(water_shader_variables[4], 1, esx);
            VynOpenGLPointer::glUniform3fv(water_shader_variables[5], 1, esy);
        }
        planet.renderWater();
    }
    VynGLShaderObject::deInstall();
    for (unsigned int i = 0; i < planets.count(); ++i)
        if (planets[i]->vegetation > 0.000001)
            planets[i]->renderObjects();
    glEnable(GL_FOG);
    setFog(znear, zfar, clear_color);
    VynOpenGL::unbindAll();
    for (unsigned int i = 0; i < planets.count(); ++i) {
        planets[i]->renderTreeLayer();
        VynOpenGL::unbindAll();
        drawClouds(*planets[i]);
    }
    VynOpenGL::depthMask(true);
    vyn.disableLighting();
    VynOpenGL::unbindAll();
    VynOpenGL::depthMask(false);
    glDisable(GL_CULL_FACE);
    for (unsigned int i = 0; i < planets.count(); ++i)
        if (planets[i]->atmosphereDensity > 0.000001)
            drawHalo(*planets[i]);
    vyn.pick(sr_aspect);
    VynOpenGL::depthMask(true);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    if (fixed_camera)
        for (unsigned int i = 0; i < planets.count(); ++i)
            drawViewVolume(*planets[i]);
    glFillMode();
    HUD::sun_hidden = VynOpenGL::resolveObjectSize(sun_query) == 0;
}

void resolve()
{
    if (free_mouse && vynMouse.anyButton)
        aspect.alterAngles((vynMouse.y - vynMouse.previousY) * MOUSE_LOOK,
                           (vynMouse.x - vynMouse.previousX) * MOUSE_LOOK, 0);
    if (HUD::console.focused())
        return;
    fly();
    if (planets.count() == 0) {
        closest = nullptr;
        return;
    }
    float dist = 0;
    closest = findClosest(dist);
    // The ground lags a frame, and before the first trace there is none: the
    // start-up's resolve would put the near plane beyond the planet.
    if (!groundFound)
        assumeGroundOnSphere(*closest);
    height_above_ground = VectorMath::_distance(aspect.position, ground_position);
    average_range = height_above_ground + 1;
    znear = nearDistance(height_above_ground);
    zfar = average_range * 500;
    aspect.make(vyn.pixelAspect, znear, zfar, FIELD_OF_VIEW);
    sr_aspect = aspect;
    sr_aspect.make(vyn.pixelAspect, 0.00001f, 1e10f, FIELD_OF_VIEW);
    if (!fixed_camera) {
        turnClouds();
        for (unsigned int i = 0; i < planets.count(); ++i)
            planets[i]->setCamera(aspect);
    }
    // The fog, sky and light exist once the environment does.
    if (light && vyn.getGLContext()) {
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, znear);
        glFogf(GL_FOG_END, zfar);
        colourTheSky(dist);
    }
    findGround(*closest);
}

}  // namespace Env

// The planetary environment: the planets with their texture sets, the
// viewer's camera, the sun, the fog, sky and light colours, and the ground
// below the camera. `create` once at start-up, then every frame `render`
// (the planets) and `resolve` (input, cameras, colours, ground).
#pragma once

#include "client/env_client.h"
#include "client/env_planet.h"
#include "include/vyn/vyn_shader.h"

namespace Env {

inline constexpr char const GROUND_SHADER_FILE[] = "ground.gls";
inline constexpr char const WATER_SHADER_FILE[] = "water.gls";

// The programs of the landscape and water passes; a pass whose file did not
// load is drawn without one.
extern VynGLShaderObject ground_shader;
extern VynGLShaderObject water_shader;
extern bool ground_shader_loaded;
extern bool water_shader_loaded;
// Uniform locations: "color_texture", "detail_texture", "bump_texture".
extern int ground_shader_variables[3];
// "water0" .. "water3", "esx", "esy".
extern int water_shader_variables[6];

// The sun: a directional light; its position is the direction to the sun.
extern VynLight* light;
// The planet whose ground is nearest to the camera; null without planets.
extern CPlanet* closest;
// The planet built by planets.createlocal; null until then.
extern CPlanet* local;
inline constexpr char const LOCAL_PLANET_NAME[] = "7";
// 0 above the closest planet's sea, up to 1.25 below it.
extern float underwater;
// The ground point below the camera on the closest planet, and its normal.
extern float ground_position[3];
extern float ground_normal[3];

void create();
// Gives every GL object back, the planets with their terrain first (main
// thread, while the context exists).
void release();
void render();
void resolve();
// Fills the texture set of a type from the archive folder of its name.
void getPlanetTextures(ePlanetType type);
// The pool's thread initialiser: offers the renderer's context to the worker.
int threadInit(void*);

// The atmosphere halo of a planet seen from `distance` to its centre: the
// number of vertices of each of its two strips (0 when there is none).
unsigned int haloVertexCount(double distance, double radius);

// The camera's near distance at `height` above the ground: (height + 1) / 2,
// the far distance's thousandth, wherever that lies before the ground; else
// (within a unit of it) half the height, but NEAR_FLOOR at least. Half lies
// below the cosine of the angle between the view axis and a corner of the
// 45-degree frustum (0.82 on a 4:3 screen, 0.69 on 21:9), so flat ground
// below is in view in every direction, with room for a slope. The floor
// keeps the far distance within 11,000 near distances (1,000 elsewhere): the
// default 16-bit depth buffer still parts surfaces 0.3 units apart at 30
// units. Below 0.05 units the camera is two frames' flight (2 units a
// second at least) from the ground.
inline constexpr float NEAR_FLOOR = 0.05f;
inline constexpr float NEAR_SHARE = 0.5f;
float nearDistance(float height);

// The sky colour for the sun at elevation cosine `e` over the closest planet.
void skyColor(float e, double const* atmosphere, float* out);

}  // namespace Env

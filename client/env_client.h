// The client's start-up and shut-down: the entry procedure `Main` and the
// client's global objects, which are all defined in env_client.cpp so that
// they are built in one known order and destroyed in the reverse one.
#pragma once

#include "client/env_configuration.h"
#include "client/my_fractal_scenery.h"
#include "include/general/log.h"
#include "include/general/system.h"
#include "include/io/parser.h"
#include "include/list/vector.h"
#include "include/structure/physics_shell.h"
#include "include/vyn/vyn.h"
#include "include/vyn/vyn_camera.h"
#include "include/vyn/vyn_font.h"
#include "include/vyn/vyn_visual_console.h"

// The configuration written when glimmerdeep.cfg is missing.
inline constexpr char const default_configuration_file[] =
    "/* sample configuration-file */\n"
    "[Visual]\n"
    "\tScreenWidth\t= 800\t\t//window-width\n"
    "\tScreenHeight\t= 600\t\t//window-height\n"
    "\tRefreshRate\t= 75\t\t//screen-refresh-rate (only applicable if FullScreen is set true). Warning: make sure the entered width/height/refreshrate-combination is supported. Might cause problems otherwise.\n"
    "\tFullScreen\t= false\n"
    "\tColorBits\t= 24\t\t//supported values are: 16, 24, and 32 (potentially other values as well)\n"
    "\tDepthBits\t= 24\t\t//should be 16 or 24 (better leave it this way). Note: noticed that FSAA was not applicable with DepthBits set to 32.\n"
    "\tFSAA\t\t= 0\t\t//full-scene-anti-aliasing (if available). use 0, 2, 4, 6, 8, ... for the number of samples taken per pixel. If the number is 0 or the renderer refuses it then fsaa will be disabled.\n"
    "\tVerticalSync\t= false\t\t//vertical synchronization (will dramatically decrease framerate)\n"
    "\n"
    "[Game]\n"
    "\n"
    "\t[Game.Flow]\n"
    "\t\tMapLOD\t       =  1.0  //map level of detail (0.5 - 2.0)\t\tGeometryUpload =  true //upload geometry to graphi-ram\n";

inline constexpr char const* ARCHIVE_FILE = "archive.qra";

// The engine object.
extern Vyn<VynOpenGL> vyn;

// "log.txt", truncated at start-up and left empty: the engine keeps it as
// its log, yet nothing writes to it.
extern CMutexLog logfile;

namespace System {
// False ends the frame loop.
extern bool running;
// The per-frame procedure: `draw` the frame, then `resolve`; true while
// the client goes on.
bool loop();
// The planets, then the heads-up display over them.
void draw();
// Input, cameras and colours for the next frame, and the network's events;
// true while the client goes on.
bool resolve();
// Main's start-up before its frame loop, in two steps. `startUp`: the
// configuration, the window, the archive and every subsystem; false when
// the client has to end, with the exit code in `code`. `enterWorld`: the
// local planet, and the camera's surroundings resolved for the first frame.
bool startUp(int& code);
void enterWorld();
}  // namespace System

namespace Env {

class CPlanet;

enum ePlanetType : unsigned int { native = 0, moon = 1, barren = 2, gas = 3, ice = 4 };
inline constexpr unsigned int PLANET_TYPES = 5;
// The types that have texture sets in the archive.
inline constexpr unsigned int TEXTURED_PLANET_TYPES = 2;
extern char const* const planet_type_name[PLANET_TYPES];

// The slots of a type's texture set, named as the archive's entries.
enum ePlanetTexture : unsigned int { color = 0, desert, bump, waves, tree_l, tree_s, clouds };
inline constexpr unsigned int PLANET_TEXTURES = 7;

// The terrain's level-of-detail factor, 0.25 to 2.
extern float global_lod;
extern float sky_color[4];
extern float clear_color[4];
extern float znear;
extern float zfar;
// height_above_ground + 1.
extern float average_range;
extern float height_above_ground;

extern VynGLQueryObject sun_query;
extern VynAngularCamera<float> aspect;
// A copy of `aspect` that sees (almost) everything, for what is drawn after the planets.
extern VynAngularCamera<float> sr_aspect;
// The physical simulation's space: built and destroyed with the client;
// nothing is simulated in it yet.
extern PhysicalSimulation::CPhysicalSpace<CVStdDef> space;
// Every planet's map objects (trees) are embedded and drawn here.
extern MyScenery scenery;
extern CVector<CPlanet> planets;
extern VynGLTextureObject textures[TEXTURED_PLANET_TYPES][PLANET_TEXTURES];
extern System::CPolyCore threads;

}  // namespace Env

namespace HUD {
extern VynParallelAspect<float> aspect;
extern VynVisualConsole<VynOpenGL, VynGLTextureFont> console;
extern CExtendedParser parser;
extern VynGLTextureObject glow;
extern VynGLTextureObject flare;
extern VynTextout<VynGLTextureFont> textout;
}  // namespace HUD

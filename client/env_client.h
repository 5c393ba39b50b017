// The client's start-up and shut-down: the entry procedure `Main` and the
// client's global objects.
#pragma once

#include "include/io/parser.h"
#include "include/vyn/vyn.h"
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

inline constexpr char const* CONFIGURATION_FILE = "glimmerdeep.cfg";

// The engine object.
extern constinit Vyn<VynOpenGL> vyn;

namespace System {
// False ends the frame loop.
extern bool running;
// The per-frame procedure: true while the client goes on.
bool loop();
}  // namespace System

namespace Env {
// The terrain's level-of-detail factor, 0.25 to 2.
extern float global_lod;
}  // namespace Env

namespace HUD {
extern VynVisualConsole<VynOpenGL, VynGLTextureFont> console;
extern CExtendedParser parser;
}  // namespace HUD

/*
 * Holds two switches that the environment reads every frame: a key press flips `fixed_camera`,
 * while each left click sets `free_mouse` anew.
 */
#include "include/general/link_anchor.h"
#include "client/env_controls.h"

#include "client/env_client.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_mouse.h"

namespace Env {
bool fixed_camera = false;
bool free_mouse = false;
}  // namespace Env

namespace Control {

unsigned int profile = 0;

namespace {
constexpr unsigned char FIX_CAMERA_KEY = 'F';
}  // namespace

void create()
{
    profile = vynKeyboard.createProfile();
    vynKeyboard.bind(FIX_CAMERA_KEY, toggleFixedCamera);
}

void toggleFixedCamera(unsigned char)
{
    Env::fixed_camera = !Env::fixed_camera;
}

}  // namespace Control

void click()
{
    float const point[2] = {vynMouse.x, vynMouse.y};
    // A click that the console takes also withdraws mouse look, until a later one lands outside.
    Env::free_mouse = HUD::console.resolveAndExecute(point) == VynConsoleIdent::unfocus;
}

// The client's own input bindings: the key that freezes the terrain views
// and the left-button procedure that gives a click to the console or to
// mouse look. Flight itself is the environment's.
#pragma once

namespace Env {
// The terrain views keep the last camera they were given, and show their
// frustum edges.
extern bool fixed_camera;
// Mouse look is allowed: the last left click did not hit the console.
extern bool free_mouse;
}  // namespace Env

namespace Control {
// The key profile opened by create.
extern unsigned int profile;
// Opens a key profile of the client's own, with F bound to toggleFixedCamera.
void create();
void toggleFixedCamera(unsigned char key);
}  // namespace Control

// The press procedure of the left mouse button: the console acts on the
// click; one outside it gives the mouse to mouse look.
void click();

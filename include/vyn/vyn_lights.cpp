/*
 * Manages scenes of lights and maps the enabled lights of the current scene onto the numbered GL
 * lights. The shared render state holds a table packed from slot 0 up to lightCount, and an
 * enabled light of the current scene stores its index there as `slot`. Enabling appends to the
 * table, disabling closes the gap, and switching scenes rebuilds it. Parameters reach GL through
 * update, while positions are sent only when lighting is on or being switched on.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_lights.h"

#include <GL/gl.h>

#include <algorithm>

#include "include/general/exception.h"
#include "include/vyn/vyn_light_locations.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_platform.h"

namespace {

// The GL lights the implementation offers: what the current context reports,
// and never fewer than every GL has (also when no context answers).
unsigned int offeredLights()
{
    int reported = 0;
    vynPlatform().gl->integer(GL_MAX_LIGHTS, reported);
    return static_cast<unsigned int>(std::max(reported, static_cast<int>(VYN_MIN_LIGHTS)));
}

// GL numbers its lights consecutively from GL_LIGHT0, so a table index converts by addition.
GLenum glLight(unsigned int slot)
{
    return GL_LIGHT0 + slot;
}

// Puts a light into the next free entry of the lights table, which grows to
// the lights offered; false when every one is taken.
bool occupySlot(VynLight* light)
{
    VynGLRenderState& state = VynOpenGL::state;
    unsigned int const offered = offeredLights();
    if (state.lightCount >= offered)
        return false;
    // The table is sized before the write, as an entry beyond its end would be out of range; it
    // only ever grows.
    if (state.lights.size() < offered)
        state.lights.resize(offered, nullptr);
    light->slot = static_cast<int>(state.lightCount);
    state.lights[state.lightCount++] = light;
    return true;
}

}  // namespace

VynLightScenes::~VynLightScenes()
{
    // The table must not keep lights that go with this renderer's scenes.
    VynGLRenderState& state = VynOpenGL::state;
    // The state is shared, so the table is emptied only if its first light belongs to this
    // object's current scene; otherwise it is left alone.
    if (current && state.lightCount > 0 && state.lights[0]->scene == current) {
        std::fill_n(state.lights.begin(), state.lightCount, nullptr);
        state.lightCount = 0;
    }
}

CVector<CVector<VynLight>>& VynLightScenes::lightScenes()
{
    // The first use creates the list together with one scene, so there is a current scene from
    // then on.
    if (!scenes) {
        scenes = std::make_unique<CVector<CVector<VynLight>>>();
        current = scenes->append();
    }
    return *scenes;
}

CVector<VynLight>* VynLightScenes::currentLightScene()
{
    lightScenes();
    return current;
}

// Compares addresses without looking into the scene, so an unknown pointer is simply not found.
bool VynLightScenes::holds(CVector<VynLight> const* scene)
{
    CVector<CVector<VynLight>>& list = lightScenes();
    for (unsigned int i = 0; i < list.count(); ++i)
        if (list[i] == scene)
            return true;
    return false;
}

// In a scene that is not current, a slot other than -1 is only a note that the light was on.
// Switching back reads these notes and hands out new slots in list order; a light that finds no
// free slot loses its note.
void VynLightScenes::switchScene(CVector<VynLight>* scene)
{
    if (scene == current)
        return;
    VynGLRenderState& state = VynOpenGL::state;
    const unsigned int previous = state.lightCount;
    state.lightCount = 0;
    // Has to be set before the loop, because update ignores lights whose scene is not the current
    // one.
    current = scene;
    for (unsigned int i = 0; i < scene->count(); ++i) {
        VynLight* light = scene->get(i);
        if (light->slot == -1)
            continue;
        if (occupySlot(light))
            update(light);
        else
            light->slot = -1;
    }
    // Turns off what the old scene used beyond the new one: going from 5 lights to 2 reuses slots
    // 0 and 1 and disables 2, 3 and 4.
    for (unsigned int slot = state.lightCount; slot < previous; ++slot) {
        glDisable(glLight(slot));
        state.lights[slot] = nullptr;
    }
}

CVector<VynLight>* VynLightScenes::createLightScene()
{
    CVector<VynLight>* scene = lightScenes().append();
    switchScene(scene);
    return scene;
}

void VynLightScenes::pickLightScene(CVector<VynLight>* scene)
{
    if (holds(scene))
        switchScene(scene);
}

void VynLightScenes::discardLightScene(CVector<VynLight>* scene)
{
    CVector<CVector<VynLight>>& list = lightScenes();
    // The last scene cannot be discarded, which also guarantees that list[0] exists after the drop
    // below.
    if (list.count() < 2)
        return;
    for (unsigned int i = 0; i < list.count(); ++i) {
        if (list[i] != scene)
            continue;
        // The scene is deleted only on return, after switchScene has removed its lights from the
        // shared table.
        std::unique_ptr<CVector<VynLight>> removed(list.drop(i));
        if (scene == current)
            switchScene(list[0]);
        return;
    }
}

VynLight* VynLightScenes::createLight(bool enable)
{
    CVector<VynLight>& scene = *currentLightScene();
    VynLight* light = scene.append();
    // Index and scene are filled in before enabling, since enable compares the light's scene with
    // the current one. The light is returned even if no slot was free for it.
    light->index = scene.count() - 1;
    light->scene = &scene;
    if (enable)
        this->enable(light);
    return light;
}

void VynLightScenes::discardLight(VynLight* light)
{
    // A valid light is found in its scene at its own index; this is what the renumbering at the
    // end preserves.
    if (!light || !light->scene || light->scene->get(light->index) != light)
        throw new CException(VynLightLocation::file, VynLightLocation::discardLightFunction,
                             VynLightLocation::badLightLine, "bad light");
    // The light must leave the slot table while it still exists. After the erase the later lights
    // move down: removing index 1 of 4 turns 2 and 3 into 1 and 2.
    disable(light);
    CVector<VynLight>& scene = *light->scene;
    const unsigned int index = light->index;
    scene.erase(index);
    for (unsigned int i = index; i < scene.count(); ++i)
        scene[i]->index = i;
}

bool VynLightScenes::enable(VynLight* light)
{
    if (!light)
        return false;
    // This also answers true for a light of another scene that is marked as on, though it has no
    // GL light at the moment.
    if (light->slot != -1)
        return true;
    if (light->scene != currentLightScene() || !occupySlot(light))
        return false;
    update(light);
    return true;
}

void VynLightScenes::disable(VynLight* light)
{
    if (!light)
        return;
    // A light of another scene has no entry in the table, so only its mark is cleared and GL is
    // not touched.
    if (light->scene != currentLightScene()) {
        light->slot = -1;
        return;
    }
    if (light->slot == -1)
        return;
    VynGLRenderState& state = VynOpenGL::state;
    // A negative slot other than -1 compares as too large.
    const unsigned int slot = static_cast<unsigned int>(light->slot);
    if (slot >= state.lightCount || state.lights[slot] != light)
        throw new CException(VynLightLocation::file, VynLightLocation::disableFunction,
                             VynLightLocation::invalidStateLine, "invalid state");
    // Closes the gap to keep the table packed. With A, B, C, D in slots 0 to 3, disabling B moves
    // C to 1 and D to 2 and switches GL light 3 off. Moved lights are sent again because GL keeps
    // the parameters under the light's number.
    --state.lightCount;
    for (unsigned int i = slot; i < state.lightCount; ++i) {
        VynLight* moved = state.lights[i + 1];
        state.lights[i] = moved;
        moved->slot = static_cast<int>(i);
        update(moved);
    }
    state.lights[state.lightCount] = nullptr;
    glDisable(glLight(state.lightCount));
    light->slot = -1;
}

void VynLightScenes::update(VynLight const* light)
{
    if (!isEnabled(light) || light->scene != currentLightScene())
        return;
    const GLenum gl = glLight(static_cast<unsigned int>(light->slot));
    glEnable(gl);
    glLightfv(gl, GL_DIFFUSE, light->diffuse);
    glLightfv(gl, GL_AMBIENT, light->ambient);
    glLightfv(gl, GL_SPECULAR, light->specular);
    glLightf(gl, GL_SPOT_CUTOFF, light->spotCutoff);
    glLightf(gl, GL_LINEAR_ATTENUATION, light->linearAttenuation);
    glLightf(gl, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
    glLightf(gl, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
    glLightf(gl, GL_SPOT_EXPONENT, light->spotExponent);
    // GL transforms a position by the modelview matrix in force at the call, so it is sent apart
    // from the other parameters.
    if (VynOpenGL::state.lighting)
        updatePosition(light);
}

void VynLightScenes::updatePosition(VynLight const* light)
{
    if (!isEnabled(light))
        return;
    const GLenum gl = glLight(static_cast<unsigned int>(light->slot));
    // GL reads w = 0 as a direction, with the light infinitely far away, and w = 1 as a point in
    // space.
    const float w = light->type == VynLight::directional ? 0.0f : 1.0f;
    const float position[4] = {light->position[0], light->position[1], light->position[2], w};
    glLightfv(gl, GL_POSITION, position);
    if (light->type == VynLight::spot)
        glLightfv(gl, GL_SPOT_DIRECTION, light->spotDirection);
}

void VynLightScenes::updateLightPositions()
{
    VynGLRenderState const& state = VynOpenGL::state;
    for (unsigned int i = 0; i < state.lightCount; ++i)
        updatePosition(state.lights[i]);
}

void VynLightScenes::enableLighting()
{
    VynGLRenderState& state = VynOpenGL::state;
    glEnable(GL_LIGHTING);
    // Positions are sent again only if the flag says that lights moved, and it is cleared once
    // they are up to date.
    if (state.lightsMoved)
        updateLightPositions();
    state.lightsMoved = false;
    state.lighting = true;
}

void VynLightScenes::disableLighting()
{
    glDisable(GL_LIGHTING);
    VynOpenGL::state.lighting = false;
}

void VynLightScenes::configureLight(VynLight& light)
{
    // Puts every setting back to its default but keeps slot, index and scene, which tie the light
    // to the table and its list; losing them would make disable and discardLight fail. GL is not
    // told here, so an enabled light needs an update for the defaults to show.
    VynLight configured;
    configured.slot = light.slot;
    configured.index = light.index;
    configured.scene = light.scene;
    light = configured;
}

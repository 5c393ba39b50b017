// Lights grouped into light scenes.
//
// Only the current scene's lights reach the GL: those switched on hold the GL
// lights from GL_LIGHT0 upwards without gaps, in the renderer's class-wide
// lights table. A scene that is left keeps each light's slot as the record of
// which lights were on; picking it again switches exactly those on.
//
// The GL reads a light position in the modelview current when it is sent, so
// positions are sent only while lighting is on; a modelview loaded while it
// is off has them sent when lighting goes on.
#pragma once

#include <memory>

#include "include/list/vector.h"

struct VynLight {
    enum eType : unsigned int { directional = 0, positional = 1, spot = 2 };

    int slot = -1;  // GL light number minus GL_LIGHT0 while on; -1 off
    unsigned int index = 0;  // position in its scene
    CVector<VynLight>* scene = nullptr;
    unsigned int type = positional;
    float position[3] = {0.0f, 0.0f, 0.0f};  // a direction for directional lights
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float spotDirection[3] = {1.0f, 0.0f, 0.0f};
    float spotCutoff = 180.0f;  // degrees
    unsigned char spotExponent = 0;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
    float constantAttenuation = 1.0f;
};

// The light scenes of one renderer: it owns the scenes, they own their lights.
// There is always at least one scene; the list and its first, empty scene are
// made on first use so that the renderer itself can be built at compile time.
class VynLightScenes {
public:
    constexpr VynLightScenes() = default;
    VynLightScenes(VynLightScenes const&) = delete;
    VynLightScenes& operator=(VynLightScenes const&) = delete;
    ~VynLightScenes();

    // Appends a new empty scene and makes it current.
    CVector<VynLight>* createLightScene();
    // Makes a scene of this renderer current; anything else is ignored.
    void pickLightScene(CVector<VynLight>* scene);
    // Deletes a scene of this renderer with its lights; when it was current the
    // first remaining scene becomes current. The only scene is never removed:
    // the call then does nothing. Anything not in the list is left alone.
    void discardLightScene(CVector<VynLight>* scene);
    CVector<VynLight>* currentLightScene();

    // A new light with the default parameters at the end of the current scene;
    // with `enable`, switched on when a GL light is free.
    VynLight* createLight(bool enable);
    // Switches the light off and deletes it; throws "bad light" unless it is
    // where its scene says.
    void discardLight(VynLight* light);

    // True when on; false when the light is not in the current scene or every
    // GL light is taken.
    bool enable(VynLight* light);
    // The later lights move down one GL light each; throws "invalid state"
    // when the light's slot is not its place in the lights table.
    void disable(VynLight* light);
    static bool isEnabled(VynLight const* light) { return light && light->slot != -1; }

    // Sends the parameters of a light that is on in the current scene to its
    // GL light; the position only while lighting is on.
    void update(VynLight const* light);
    // The position (and a spot light's direction) alone; nothing when off.
    static void updatePosition(VynLight const* light);
    static void updateLightPositions();

    static void enableLighting();
    static void disableLighting();

    // Writes the default parameters into a light; its slot and place stay.
    static void configureLight(VynLight& light);

private:
    CVector<CVector<VynLight>>& lightScenes();
    bool holds(CVector<VynLight> const* scene);
    // Takes the lights table over for `scene`.
    void switchScene(CVector<VynLight>* scene);

    std::unique_ptr<CVector<CVector<VynLight>>> scenes;
    CVector<VynLight>* current = nullptr;
};

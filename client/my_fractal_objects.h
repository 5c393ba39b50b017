// Map objects: kinds of models (the client's trees) planted on the terrain.
// A kind has a fixed pool of instances in the shared scenery; each frame the
// casting workers hand them to the visible placements near the eye, and the
// object pass hides the ones no placement took.
//
// The kind reaches its scenery instances through MyMapObjectInstances, so
// the hand-out and release are the same whether the scenery draws them or a
// test records them.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "include/general/system.h"

// A kind's pool as placed in the scenery: instance i and its entity.
class MyMapObjectInstances {
public:
    virtual ~MyMapObjectInstances() = default;
    // Moves instance i to the axis system (16 floats) and shows it.
    virtual void show(unsigned int i, float const* system) = 0;
    virtual void hide(unsigned int i) = 0;
    // Takes every entity out of the scenery; called before the instances go,
    // so that the shared scenery keeps no entry of a deleted planet.
    virtual void withdraw() = 0;
};

class MyMapObject {
public:
    // p1 .. p4 are kept for the client; p5 is the kind's weight.
    MyMapObject(float const (&placement)[5], std::unique_ptr<MyMapObjectInstances> instances, unsigned int poolSize);
    ~MyMapObject();
    MyMapObject(MyMapObject const&) = delete;
    MyMapObject& operator=(MyMapObject const&) = delete;

    float weight() const { return placement[4]; }

    // Gives the next free instance the placement's axis system; false when
    // the pool is used up for this frame. Any casting worker.
    bool handOut(float const* system);
    // Hides the instances taken last frame and not in this one, and starts
    // the next frame's count. Main thread, after the trace.
    void releaseUnused();

    float placement[5];
    float currentWeight = 0;
    // The model's bounding sphere, in its own coordinates.
    float centre[3] = {0, 0, 0};
    float radius = 0;
    unsigned int usedNow = 0;
    unsigned int usedLast = 0;
    unsigned int poolSize;

private:
    std::unique_ptr<MyMapObjectInstances> instances;
};

// One placement of a kind at a terrain vertex.
struct MyMapObjectReference {
    // Axis 1 is the vertex's up direction, elements 12 .. 14 its position.
    float system[16];
    MyMapObject* object = nullptr;
    void const* layer = nullptr;
};

// A sector's placements, owned.
using MyFractalNativeLayer = std::vector<MyMapObjectReference>;

// The kinds per sector level (0 .. 3), owned.
class MyMapObjectLists {
public:
    static constexpr unsigned int LEVELS = 4;

    // Adds a kind to the list of min(level, 3); returns it.
    MyMapObject* insert(unsigned int level, std::unique_ptr<MyMapObject> object);

    // The roulette among the kinds of `level`: kind k weighs its weight
    // times `ground`, the weights are divided by max(total, 1), and the
    // first kind whose share exceeds what is left of `selector` is chosen.
    // Null when none is (selector 1 never chooses), and for levels past the lists. Keeps no state, so
    // generating workers may call it at once.
    MyMapObject* getObject(unsigned int level, double ground, double height, double selector) const;

    // releaseUnused for every kind.
    void releaseUnused();

    std::array<std::vector<std::unique_ptr<MyMapObject>>, LEVELS> objectLists;
};

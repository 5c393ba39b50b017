/*
 * Picks map-object kinds by weighted chance and tracks how much of each kind's pool a frame uses.
 * Hand-outs count up in usedNow under one lock. releaseUnused takes no lock and resets that count,
 * so it must run once per frame, after the last hand-out.
 */
#include "include/general/link_anchor.h"

#include "client/my_fractal_objects.h"

#include <algorithm>

namespace {
// Casting workers hand out instances of every kind under this one lock.
System::CMutex& handOutMutex()
{
    static System::CMutex mutex;
    return mutex;
}
}  // namespace

MyMapObject::MyMapObject(float const (&p)[5], std::unique_ptr<MyMapObjectInstances> instances, unsigned int poolSize)
    : placement{p[0], p[1], p[2], p[3], p[4]}, poolSize(poolSize), instances(std::move(instances))
{
}

MyMapObject::~MyMapObject()
{
    if (instances)
        instances->withdraw();
}

bool MyMapObject::handOut(float const* system)
{
    System::CMutexGuard hold(handOutMutex());
    if (usedNow >= poolSize)
        return false;
    instances->show(usedNow++, system);
    return true;
}

void MyMapObject::releaseUnused()
{
    // Instances are taken from index 0 up, so 7 last frame and 4 now leaves 4, 5 and 6 to hide.
    for (unsigned int i = usedNow; i < usedLast; ++i)
        instances->hide(i);
    usedLast = usedNow;
    usedNow = 0;
}

MyMapObject* MyMapObjectLists::insert(unsigned int level, std::unique_ptr<MyMapObject> object)
{
    auto& list = objectLists[std::min(level, LEVELS - 1)];
    list.push_back(std::move(object));
    // The pointer stays valid as the list grows, because the list moves only the owners.
    return list.back().get();
}

MyMapObject* MyMapObjectLists::getObject(unsigned int level, double ground, double, double selector) const
{
    if (level >= LEVELS)
        return nullptr;
    auto const& list = objectLists[level];
    double total = 0;
    for (auto const& kind : list)
        total += kind->weight() * ground;
    // Weights 0.2 and 0.3 on ground 1 total 0.5, raised to 1: selector 0.4 takes the second kind,
    // 0.6 none.
    total = std::max(total, 1.0);
    double left = selector;
    for (auto const& kind : list) {
        double const share = kind->weight() * ground / total;
        if (share > left)
            return kind.get();
        left -= share;
    }
    return nullptr;
}

void MyMapObjectLists::releaseUnused()
{
    for (auto const& list : objectLists)
        for (auto const& kind : list)
            kind->releaseUnused();
}

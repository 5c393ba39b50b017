// What every model record shares: the definition type that fixes the model
// template family, and the back-links with which records remember the
// scenery, batch or entity they were embedded in.
#pragma once

// The one definition every model template is instantiated with.
struct CVStdDef {};

// Empty markers naming what a back-link points at.
struct CVObjectCompatible {};
struct CVMaterialObject {};
struct CVMaterialHook {};
struct SVInstanceObject {};
struct CVWheelCompatible {};
struct CVAcceleratorCompatible {};
struct Signature {};
struct SVTextureObject {};

// A back-link {owner, linked record}: the container that embedded a record
// (a scenery, a batch) and what it made for it there. Null until embedded;
// the model records never follow it, the owner's code does.
template <class Marker>
struct Reference {
    void* owner = nullptr;
    void* linked = nullptr;

    bool isEmpty() const { return owner == nullptr && linked == nullptr; }
    void reset() { owner = linked = nullptr; }
    template <class T>
    T* ownerAs() const { return static_cast<T*>(owner); }
    template <class T>
    T* linkedAs() const { return static_cast<T*>(linked); }
};

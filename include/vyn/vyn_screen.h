// Display-mode lists: the resolutions a display offers, each with its refresh
// rates, the set of all rates, and the choice of a mode for a wanted rate.
#pragma once

#include <memory>

#include "include/list/vector.h"
#include "include/string/str_class.h"
#include "include/vyn/vyn_types.h"

struct VynDisplayMode {
    unsigned int width = 0;
    unsigned int height = 0;
    short refreshRate = 0;  // 0 keeps the current rate
};

class VynScreenResolution {
public:
    struct Node {
        short rate = 0;
        int index = 0;  // the rate's position in a VynFrequencyList
        std::unique_ptr<Node> next;
    };

    VynScreenResolution() = default;
    explicit VynScreenResolution(DEVMODE const& mode);
    virtual ~VynScreenResolution();
    VynScreenResolution(VynScreenResolution const&) = delete;
    VynScreenResolution& operator=(VynScreenResolution const&) = delete;

    // Keeps the rates falling, without duplicates.
    void insertFrequency(short rate);
    bool supported(short rate) const;
    // Width first, then height.
    bool operator<(VynScreenResolution const& other) const;
    bool operator>(VynScreenResolution const& other) const;
    bool operator<(DEVMODE const& mode) const;
    bool operator>(DEVMODE const& mode) const;
    // 0: the highest rate; above the highest: the highest; otherwise the
    // lowest listed rate not below the wanted one. 0 without rates.
    short closestPossibleRate(short rate) const;
    VynDisplayMode createDisplayMode(short rate) const;

    unsigned int width = 0;
    unsigned int height = 0;
    std::unique_ptr<Node> rates;  // highest first
    int count = 0;
};

// Resolutions sorted by width, then height, rising, one per size.
class VynResolutionList : public CVector<VynScreenResolution> {
public:
    void insert(DEVMODE const& mode);
    // "W*H (r1, r2, ...)\n" per resolution, rates highest first.
    CString list() const;
};

// Up to 255 rates, rising, without duplicates.
class VynFrequencyList {
public:
    static constexpr unsigned int CAPACITY = 255;

    // Throws once the list is full (even for a rate already present).
    void insert(short rate);
    // The rate's index; -1 when absent.
    int find(short rate) const;
    // Throws for an index at or beyond the count.
    short get(unsigned int index) const;
    unsigned int count() const { return used; }
    // "60 hz\n75 hz": one rate per line, no line feed after the last.
    CString list() const;

private:
    short rates[256] = {};
    unsigned char used = 0;
};

// "width=..\n", "height=..\n", "frequency=..\n" for the fields the mode sets.
CString mode2str(DEVMODE const& mode);

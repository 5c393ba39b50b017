// CColorMap: a node of the unbalanced binary search tree of colours that the
// palette encoder builds. Colours compare byte by byte from channel 0 as
// unsigned bytes; child 0 holds the smaller colours, child 1 the greater ones.
//
// Sorted input (a gradient) makes the tree a chain as deep as it has colours,
// so every walk over it uses an explicit stack or path, never recursion as
// deep as the tree.
#pragma once

#include "include/string/str_class.h"

class CColorMap {
public:
    // Results of compareTo.
    static constexpr unsigned char Smaller = 0;
    static constexpr unsigned char Greater = 1;
    static constexpr unsigned char Equal = 255;

    CColorMap() = default;
    CColorMap(unsigned char* colour, unsigned char channelCount);
    CColorMap(CColorMap* parentNode, unsigned char* colour, unsigned char channelCount);
    CColorMap(CColorMap const&) = delete;
    CColorMap& operator=(CColorMap const&) = delete;
    // Destroys both subtrees.
    virtual ~CColorMap();

    // Smaller when `other` is smaller than this node's colour, Greater when
    // greater, Equal when equal.
    unsigned char compareTo(unsigned char const* other) const;
    // The node of the subtree that holds `colour`, inserted as a new leaf when
    // missing; the depths along the path grow to cover it.
    CColorMap* map(unsigned char* colour);
    // Numbers the subtree in colour order from `firstId`; returns the next free id.
    unsigned int identify(unsigned int firstId);
    // Copies the subtree's colours in id order into `out` while each one ends
    // strictly below `capacity` bytes; returns how many it copied.
    unsigned int resolve(unsigned char* out, unsigned int capacity) const;
    // Depth from the children's depths alone.
    void updateDepth();
    // Replaces whichever child pointer equals `old`.
    void setChild(CColorMap* old, CColorMap* replacement);
    // Drawing of `level` levels below this node, each text padded to `width` at most.
    CString toString(unsigned int level, unsigned int width) const;
    // "tree\n", then one line per level up to the depth (at most 10 lines).
    CString toString() const;

    CColorMap* child[2] = {nullptr, nullptr};  // owned
    unsigned char* color = nullptr;            // into the image's pixels, not owned
    unsigned char channels = 0;
    unsigned int id = 0;
    unsigned int depth = 0;  // 0 for a leaf, else one more than the deepest child
    CColorMap* parent = nullptr;
};

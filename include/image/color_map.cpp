/*
 * Keeps distinct colours in a binary search tree, numbers them in sorted order and copies them out
 * as a palette. Calling map on the root finds or adds a colour and returns its node, whose id is
 * filled in later by identify. Numbering has to follow the last insertion, since a new colour
 * shifts the ids of all greater ones. resolve walks in the same order as identify, so the colour
 * it copies at position n is the one numbered firstId + n. The depths that map maintains set the
 * column widths and line count of the text drawing.
 */
#include "include/general/link_anchor.h"

#include "include/image/color_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Visits the subtree in colour order (child 0, node, child 1) with an explicit
// stack; stops when `visit` returns false.
template <class Node, class Visit>
void visitInOrder(Node* root, Visit visit)
{
    // Holds the nodes whose smaller side is being visited; each is popped and visited once that
    // side is done, then its greater side is entered.
    std::vector<Node*> pending;
    Node* node = root;
    while (node || !pending.empty()) {
        for (; node; node = node->child[CColorMap::Smaller])
            pending.push_back(node);
        node = pending.back();
        pending.pop_back();
        if (!visit(*node))
            return;
        node = node->child[CColorMap::Greater];
    }
}

// Deletes a subtree without recursion or allocation: rotating each child 0 up
// turns the subtree into a chain along child 1, whose nodes are deleted with
// no children left.
void destroySubtree(CColorMap* node)
{
    while (node) {
        if (CColorMap* smaller = node->child[CColorMap::Smaller]) {
            // The subtree moved here holds colours between the two nodes, so it stays on the
            // correct side of both. It must be moved before the next line overwrites the link to
            // it.
            node->child[CColorMap::Smaller] = smaller->child[CColorMap::Greater];
            smaller->child[CColorMap::Greater] = node;
            node = smaller;
        } else {
            CColorMap* next = node->child[CColorMap::Greater];
            // Cleared so that the destructor run by delete finds both children null and does not
            // descend into the rest of the chain.
            node->child[CColorMap::Greater] = nullptr;
            delete node;
            node = next;
        }
    }
}

// A child's text is padded to 2^(depth + 1) blanks (2 for a missing child),
// but never beyond the width.
unsigned int paddedLength(CColorMap const* child, unsigned int width)
{
    unsigned int const depth = child ? child->depth : 0;
    // Shifting a 32-bit value by 32 or more is undefined, so depths from 31 up take the width
    // directly. Depth 2 with width 10 gives min(8, 10) = 8.
    return depth + 1 >= 32 ? width : std::min(1u << (depth + 1), width);
}

void appendPadded(CString& text, CString const& part, unsigned int length)
{
    // A part longer than the length is appended whole, never cut.
    text += part;
    if (part.Length() < length)
        text += std::string(length - part.Length(), ' ').c_str();
}

}  // namespace

CColorMap::CColorMap(unsigned char* colour, unsigned char channelCount) : color(colour), channels(channelCount) {}

CColorMap::CColorMap(CColorMap* parentNode, unsigned char* colour, unsigned char channelCount)
    : color(colour), channels(channelCount), parent(parentNode)
{
}

CColorMap::~CColorMap()
{
    destroySubtree(child[Smaller]);
    destroySubtree(child[Greater]);
}

unsigned char CColorMap::compareTo(unsigned char const* other) const
{
    // With 0 channels the colour pointer may be null, so memcmp is skipped and every colour counts
    // as equal.
    int const order = channels == 0 ? 0 : std::memcmp(other, color, channels);
    return order < 0 ? Smaller : order > 0 ? Greater : Equal;
}

CColorMap* CColorMap::map(unsigned char* colour)
{
    CColorMap* node = this;
    for (unsigned char side; (side = node->compareTo(colour)) != Equal;) {
        CColorMap*& next = node->child[side];
        if (!next) {
            // The node keeps the pointer, not a copy, so the pixels must outlive the tree. A
            // repeated colour finds the existing node, which goes on pointing at the first
            // occurrence.
            next = new CColorMap(node, colour, node->channels);
            node = next;
            break;
        }
        node = next;
    }
    // Back up along the parent links: each node covers the depth of the child
    // below it.
    for (CColorMap const* below = node; below != this && below->parent; below = below->parent)
        below->parent->depth = std::max(below->parent->depth, below->depth + 1);
    return node;
}

unsigned int CColorMap::identify(unsigned int firstId)
{
    unsigned int next = firstId;
    visitInOrder(this, [&next](CColorMap& node) {
        node.id = next++;
        return true;
    });
    return next;
}

unsigned int CColorMap::resolve(unsigned char* out, unsigned int capacity) const
{
    unsigned int count = 0;
    std::uint64_t written = 0;
    visitInOrder(this, [&](CColorMap const& node) {
        // Reaching the capacity exactly also stops the walk: with 3 channels, capacity 7 takes two
        // colours and capacity 6 takes one.
        if (written + node.channels >= capacity)
            return false;
        std::copy_n(node.color, node.channels, out + written);
        written += node.channels;
        ++count;
        return true;
    });
    return count;
}

void CColorMap::updateDepth()
{
    // Reads the direct children only, so after a change of structure nodes have to be updated from
    // the bottom up.
    depth = 0;
    for (CColorMap const* c : child)
        if (c)
            depth = std::max(depth, c->depth + 1);
}

void CColorMap::setChild(CColorMap* old, CColorMap* replacement)
{
    // A null old matches the first empty slot, Smaller before Greater. The replaced node is not
    // deleted, and parent links and depths are left to the caller.
    for (CColorMap*& c : child)
        if (c == old) {
            c = replacement;
            return;
        }
}

CString CColorMap::toString(unsigned int level, unsigned int width) const
{
    // An explicit stack of the nodes being drawn, since `level` may reach
    // deeper than the call stack can.
    struct SFrame {
        CColorMap const* node;
        unsigned int level;
        unsigned int width;
        unsigned int nextChild = 0;
        CString text;
    };
    std::vector<SFrame> frames;
    frames.push_back({this, level, width, 0, CString()});
    for (;;) {
        // This reference dies with the push_back below, so the loop starts over and fetches the
        // top frame again.
        SFrame& top = frames.back();
        if (top.level == 0 || top.width == 0) {
            top.text = CString(top.node->id);
            top.nextChild = 2;
        }
        if (top.nextChild < 2) {
            if (CColorMap const* next = top.node->child[top.nextChild]) {
                frames.push_back({next, top.level - 1, top.width - 1, 0, CString()});
                continue;
            }
            appendPadded(top.text, CString("x"), paddedLength(nullptr, top.width));
            ++top.nextChild;
            continue;
        }
        // Copied out before the pop destroys the frame; the text then goes to the parent frame,
        // padded to the width of the child it came from.
        CString const done = top.text;
        frames.pop_back();
        if (frames.empty())
            return done;
        SFrame& above = frames.back();
        appendPadded(above.text, done, paddedLength(above.node->child[above.nextChild], above.width));
        ++above.nextChild;
    }
}

CString CColorMap::toString() const
{
    CString text("tree\n");
    // A root numbered 1 with only a smaller child numbered 0 gives the line "1" and then "0 x ",
    // where x marks the missing child.
    for (unsigned int level = 0; level <= std::min(depth, 9u); ++level) {
        text += toString(level, 10);
        text += '\n';
    }
    return text;
}

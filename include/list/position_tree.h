// A sequence of owned elements addressed by position, in which an insertion
// or a removal anywhere costs the logarithm of the count, not the elements
// after it: a binary tree whose nodes know the size of their subtrees.
//
// Balance is kept by rebuilding: after an insertion the highest node on its
// path that holds more than three quarters of its subtree on one side is
// rebuilt into a perfectly balanced subtree, and once removals have taken
// the count below three quarters of its peak the whole tree is rebuilt. No
// path is then longer than the logarithm of the count to the base 4/3 plus
// one, whatever the positions, and the rebuilds cost a logarithm per
// insertion or removal on average.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Lists {

template <class T>
class CPositionTree {
public:
    CPositionTree() = default;
    CPositionTree(CPositionTree const&) = delete;
    CPositionTree& operator=(CPositionTree const&) = delete;
    ~CPositionTree() { clear(); }

    unsigned int count() const { return sizeOf(root); }

    // The element at `position`, or null beyond the last.
    T* get(unsigned int position) const
    {
        Node const* node = root;
        while (node != nullptr) {
            ++visited;
            unsigned int const left = sizeOf(node->left);
            if (position == left)
                return node->element;
            if (position < left) {
                node = node->left;
            } else {
                position -= left + 1;
                node = node->right;
            }
        }
        return nullptr;
    }

    // Takes ownership of `element` and puts it at `position` (at the end
    // when the position is beyond it); returns the element.
    T* insert(unsigned int position, T* element)
    {
        position = std::min(position, count());
        Node** path[maxHeight];
        unsigned int depth = 0;
        Node** link = &root;
        while (*link != nullptr) {
            ++visited;
            path[depth++] = link;
            Node* const node = *link;
            ++node->size;
            unsigned int const left = sizeOf(node->left);
            if (position <= left) {
                link = &node->left;
            } else {
                position -= left + 1;
                link = &node->right;
            }
        }
        *link = new Node{element};
        for (unsigned int i = 0; i < depth; ++i)
            if (leaning(*path[i])) {
                rebuild(*path[i]);
                break;
            }
        peak = std::max(peak, count());
        return element;
    }

    // Deletes the element at `position`; nothing beyond the last.
    void erase(unsigned int position)
    {
        if (position >= count())
            return;
        Node** link = &root;
        for (;;) {
            ++visited;
            Node* const node = *link;
            --node->size;
            unsigned int const left = sizeOf(node->left);
            if (position == left)
                break;
            if (position < left) {
                link = &node->left;
            } else {
                position -= left + 1;
                link = &node->right;
            }
        }
        Node* const gone = *link;
        if (gone->left == nullptr) {
            *link = gone->right;
        } else if (gone->right == nullptr) {
            *link = gone->left;
        } else {
            // The next element takes the place of the one that goes.
            Node** next = &gone->right;
            while ((*next)->left != nullptr) {
                ++visited;
                --(*next)->size;
                next = &(*next)->left;
            }
            Node* const successor = *next;
            *next = successor->right;
            successor->left = gone->left;
            successor->right = gone->right;
            successor->size = gone->size;
            *link = successor;
        }
        delete gone->element;
        delete gone;
        if (4 * std::size_t{count()} < 3 * std::size_t{peak}) {
            rebuild(root);
            peak = count();
        }
    }

    // Deletes every element.
    void clear()
    {
        std::vector<Node*> nodes;
        collect(root, nodes);
        for (Node* node : nodes) {
            delete node->element;
            delete node;
        }
        root = nullptr;
        peak = 0;
    }

    // The number of elements from the front for which `before` holds, when it
    // holds for a first part of the sequence and for nothing after it.
    template <class Before>
    unsigned int partitionPoint(Before before) const
    {
        unsigned int taken = 0;
        for (Node const* node = root; node != nullptr;) {
            ++visited;
            if (before(*node->element)) {
                taken += sizeOf(node->left) + 1;
                node = node->right;
            } else {
                node = node->left;
            }
        }
        return taken;
    }

    // The 1-based position of the first element, in order, for which
    // `stop` holds; 0 when it holds for none. `stop` sees each element up to
    // that one.
    template <class Stop>
    unsigned int findFirst(Stop stop) const
    {
        Node const* pending[maxHeight];
        unsigned int depth = 0;
        unsigned int position = 0;
        for (Node const* node = root; node != nullptr || depth != 0;) {
            for (; node != nullptr; node = node->left)
                pending[depth++] = node;
            node = pending[--depth];
            ++visited;
            ++position;
            if (stop(*node->element))
                return position;
            node = node->right;
        }
        return 0;
    }

    // The elements in order.
    std::vector<T*> elements() const
    {
        std::vector<Node*> nodes;
        collect(root, nodes);
        return elementsOf(nodes);
    }

    // Puts the elements in the order `reorder` leaves them in, which may
    // permute the sequence but neither add nor remove an element.
    template <class Reorder>
    void reorder(Reorder reorder)
    {
        std::vector<Node*> nodes;
        collect(root, nodes);
        std::vector<T*> order = elementsOf(nodes);
        reorder(order);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->element = order[i];
    }

    // What the tree's work has cost so far: the nodes its walks passed and
    // its rebuilds placed.
    std::size_t visits() const { return visited; }

    // Whether every node's size is one more than the sizes of its subtrees,
    // which each walk by position takes on trust.
    bool sizesAgree() const { return sizesAgree(root); }

private:
    struct Node {
        T* element;
        Node* left = nullptr;
        Node* right = nullptr;
        unsigned int size = 1;
    };

    // Beyond the longest path: log base 4/3 of 2^32 is 77.
    static constexpr unsigned int maxHeight = 96;

    static unsigned int sizeOf(Node const* node) { return node ? node->size : 0; }

    static bool leaning(Node const* node)
    {
        return 4 * std::size_t{std::max(sizeOf(node->left), sizeOf(node->right))} > 3 * std::size_t{node->size};
    }

    static bool sizesAgree(Node const* node)
    {
        return node == nullptr || (node->size == 1 + sizeOf(node->left) + sizeOf(node->right) &&
                                   sizesAgree(node->left) && sizesAgree(node->right));
    }

    static std::vector<T*> elementsOf(std::vector<Node*> const& nodes)
    {
        std::vector<T*> out;
        out.reserve(nodes.size());
        for (Node* node : nodes)
            out.push_back(node->element);
        return out;
    }

    void collect(Node* node, std::vector<Node*>& nodes) const
    {
        if (node == nullptr)
            return;
        collect(node->left, nodes);
        nodes.push_back(node);
        collect(node->right, nodes);
    }

    void rebuild(Node*& subtree)
    {
        std::vector<Node*> nodes;
        nodes.reserve(sizeOf(subtree));
        collect(subtree, nodes);
        visited += nodes.size();
        subtree = build(nodes, 0, static_cast<unsigned int>(nodes.size()));
    }

    static Node* build(std::vector<Node*> const& nodes, unsigned int from, unsigned int to)
    {
        if (from >= to)
            return nullptr;
        unsigned int const middle = from + (to - from) / 2;
        Node* const node = nodes[middle];
        node->left = build(nodes, from, middle);
        node->right = build(nodes, middle + 1, to);
        node->size = to - from;
        return node;
    }

    Node* root = nullptr;
    unsigned int peak = 0;  // the most elements since the last whole rebuild
    mutable std::size_t visited = 0;
};

}  // namespace Lists

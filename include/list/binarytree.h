// Height-balanced (AVL) binary search trees under a comparator of
// sortedlist.h. The tree owns its nodes and, through them, its elements; the
// node carries the algorithms, and callers may insert and remove at node
// level. As in the sorted vectors, the greater form of the comparator is asked
// first and the lesser form only when it was false.
#pragma once

#include <memory>

#include "include/general/exception.h"
#include "include/list/code_locations.h"
#include "include/list/sortedlist.h"

template <class T, class S>
class CBinaryTree;

template <class T, class S>
class CBinaryNode : private S {
public:
    typedef CBinaryTree<T, S> Tree;

    explicit CBinaryNode(Tree* tree) : tree(tree) {}
    CBinaryNode(Tree* tree, CBinaryNode* parent, T* element) : tree(tree), parent(parent), element(element) {}

    CBinaryNode(const CBinaryNode&) = delete;
    CBinaryNode& operator=(const CBinaryNode&) = delete;

    // Deletes the whole subtree and the element.
    virtual ~CBinaryNode()
    {
        delete child[0];
        delete child[1];
        delete element;
    }

    // Depth of the child on `side`, 0 when it is missing.
    int getDepth(int side) const { return child[side] ? child[side]->depth : 0; }
    int maxDepth() const { return lmax(getDepth(0), getDepth(1)); }
    static int lmax(int a, int b) { return a > b ? a : b; }

    void updateDepth()
    {
        depth = 1 + maxDepth();
        count = 1 + (child[0] ? child[0]->count : 0) + (child[1] ? child[1]->count : 0);
    }

    // Replaces oldNode by newNode below parent, or as the root when there is
    // no parent; refreshes the parent.
    static void change(CBinaryNode* parent, CBinaryNode* oldNode, CBinaryNode* newNode)
    {
        if (!parent) {
            oldNode->tree->root = newNode;
            return;
        }
        parent->child[parent->child[0] == oldNode ? 0 : 1] = newNode;
        parent->updateDepth();
    }

    // Lifts the child on side 1 - dir into this node's place: rotate(0) is a
    // left rotation, rotate(1) a right rotation.
    void rotate(int dir)
    {
        CBinaryNode* p = child[1 - dir];
        change(parent, this, p);
        child[1 - dir] = p->child[dir];
        if (child[1 - dir])
            child[1 - dir]->parent = this;
        p->child[dir] = this;
        p->parent = parent;
        parent = p;
        updateDepth();
        p->updateDepth();
    }

    // Restores the height balance of this node with one single or double
    // rotation when its sides differ by 2 or more.
    void balance()
    {
        updateDepth();
        const int d = getDepth(0) - getDepth(1);
        if (d > -2 && d < 2)
            return;
        const int heavy = d >= 2 ? 0 : 1;
        liftHeavy(heavy);
    }

    // Inserts a prepared node below this one; returns it, or the node that
    // already holds an equal element (the caller then disposes of its node).
    CBinaryNode* insertNode(CBinaryNode* node) { return descend(node->element, [node](CBinaryNode*) { return node; }); }

    CBinaryNode* insertNode(CBinaryNode* node, int side)
    {
        return insertSide(side, node->element, [node](CBinaryNode*) { return node; });
    }

    // Inserts an element below this one in a new node; returns that node, or
    // the node that already holds an equal element (e is then not taken).
    CBinaryNode* insertRec(T* e)
    {
        return descend(e, [this, e](CBinaryNode* parent) { return new CBinaryNode(tree, parent, e); });
    }

    // The only child when exactly one exists, else null.
    CBinaryNode* unaryChild() const
    {
        if (child[0] && !child[1])
            return child[0];
        if (child[1] && !child[0])
            return child[1];
        return nullptr;
    }

    CBinaryNode* leftMost()
    {
        CBinaryNode* n = this;
        while (n->child[0])
            n = n->child[0];
        return n;
    }

    // Refreshes and balances this node and its ancestors up to, not including,
    // stop (up to the root when stop is null).
    void rebalanceUpper(CBinaryNode* stop)
    {
        for (CBinaryNode* n = this; n != stop;) {
            if (!n)
                throw new CException(Lists::Location::treeFile, Lists::Location::rebalanceUpperFunction,
                                     Lists::Location::rebalanceUpperLine, "boundary breached");
            CBinaryNode* up = n->parent;
            n->balance();
            n = up;
        }
    }

    // Removes this node from its tree and deletes it with its element (clear
    // `element` first to keep it). Returns the node that took its place, or
    // null. Every node above is refreshed and balanced up to the root; the
    // tree's count is left to the caller.
    CBinaryNode* terminate()
    {
        CBinaryNode* const up = parent;
        CBinaryNode* replacement;
        if (child[0] && child[1]) {
            replacement = takeSuccessor();
            change(up, this, replacement);
            replacement->balance();
        } else {
            replacement = unaryChild();
            if (replacement)
                replacement->parent = up;
            change(up, this, replacement);
        }
        child[0] = child[1] = nullptr;
        parent = nullptr;
        if (up)
            up->rebalanceUpper(nullptr);
        delete this;
        return replacement;
    }

    // Clears the element link of every node of the subtree.
    void flushRec()
    {
        element = nullptr;
        if (child[0])
            child[0]->flushRec();
        if (child[1])
            child[1]->flushRec();
    }

    Tree* tree;
    CBinaryNode* parent = nullptr;
    T* element = nullptr;
    int depth = 1;           // height of the subtree: 1 for a leaf
    unsigned int count = 1;  // nodes in the subtree, this one included
    CBinaryNode* child[2] = {nullptr, nullptr};  // [0] sorts before, [1] after

private:
    // Rotates the child on the heavy side up, first rotating that child when
    // its inner grandchild is the deeper one.
    void liftHeavy(int heavy)
    {
        CBinaryNode* c = child[heavy];
        if (c->getDepth(1 - heavy) > c->getDepth(heavy))
            c->rotate(heavy);
        rotate(1 - heavy);
    }

    template <class Make>
    CBinaryNode* descend(T const* e, Make make)
    {
        if (S::greaterObject(element, e))
            return insertSide(0, e, make);
        if (S::lesserObject(element, e))
            return insertSide(1, e, make);
        return this;
    }

    // Balanced insertion on `side`; make(parent) yields the node to link as
    // the new leaf.
    template <class Make>
    CBinaryNode* insertSide(int side, T const* e, Make make)
    {
        CBinaryNode* r;
        if (CBinaryNode* c = child[side]) {
            r = c->descend(e, make);
            if (child[side]->depth > getDepth(1 - side) + 1)
                liftHeavy(side);
        } else {
            r = make(this);
            child[side] = r;
            r->parent = this;
            r->depth = 1;
        }
        updateDepth();
        return r;
    }

    // Detaches the in-order successor and gives it this node's children;
    // returns it, ready to take this node's place.
    CBinaryNode* takeSuccessor()
    {
        CBinaryNode* s = child[1]->leftMost();
        if (s != child[1]) {
            CBinaryNode* q = s->parent;
            q->child[0] = s->child[1];
            if (q->child[0])
                q->child[0]->parent = q;
            q->rebalanceUpper(this);
            s->child[1] = child[1];
            s->child[1]->parent = s;
        }
        s->child[0] = child[0];
        s->child[0]->parent = s;
        s->parent = parent;
        s->updateDepth();
        return s;
    }
};

template <class T, class S>
class CBinaryTree : private S {
public:
    typedef CBinaryNode<T, S> Node;

    CBinaryTree() = default;
    CBinaryTree(const CBinaryTree&) = delete;
    CBinaryTree& operator=(const CBinaryTree&) = delete;

    virtual ~CBinaryTree() { delete root; }

    // The element of the key, created by the comparator when it is missing.
    template <class K>
    T* add(K const& key)
    {
        auto node = std::make_unique<Node>(this);
        S::create(node->element, key);
        if (!root) {
            root = node.release();
            count = 1;
            return root->element;
        }
        Node* present = root->insertNode(node.get());
        if (present != node.get())
            return present->element;
        ++count;
        return node.release()->element;
    }

    template <class K>
    T* lookup(K const& key) const
    {
        Node* node = lookupNode(key);
        return node ? node->element : nullptr;
    }

    template <class K>
    Node* lookupNode(K const& key) const
    {
        Node* n = root;
        while (n) {
            if (S::greater(n->element, key))
                n = n->child[0];
            else if (S::less(n->element, key))
                n = n->child[1];
            else
                return n;
        }
        return nullptr;
    }

    // Removes and deletes the node of the key with its element.
    template <class K>
    void eraseByIdent(K const& key)
    {
        if (Node* node = lookupNode(key)) {
            node->terminate();
            --count;
        }
    }

    // Deletes every node and element.
    void clear()
    {
        delete root;
        root = nullptr;
        count = 0;
    }

    Node* root = nullptr;
    unsigned int count = 0;
};

// A tree that does not own its elements: no operation deletes one.
template <class T, class S>
class CReferenceTree : public CBinaryTree<T, S> {
public:
    CReferenceTree() = default;
    ~CReferenceTree() override { forgetElements(); }

    void clear()
    {
        forgetElements();
        CBinaryTree<T, S>::clear();
    }

    template <class K>
    void eraseByIdent(K const& key)
    {
        if (auto* node = this->lookupNode(key)) {
            node->element = nullptr;
            node->terminate();
            --this->count;
        }
    }

private:
    void forgetElements()
    {
        if (this->root)
            this->root->flushRec();
    }
};

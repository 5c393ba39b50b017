// Lists::CPolyTree: named nodes in levels, addressed by dotted paths such as
// "graphics.screen.width".
//
// A level is an ordered vector of nodes; a node may own a sub-tree, the next
// level. Names need not be unique: every level keeps a search cursor, so that
// stepping searches (a path component written "^name") walk through the
// instances of a name in turn and wrap around at the end. Only groups (nodes
// of type "Default" with a sub-tree) are descended into.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "include/list/stringlist.h"
#include "include/list/vector.h"
#include "include/string/str_class.h"

namespace Lists {

class CPolyTree;

// How add(path) treats the last component of a path that exists already.
enum eTreeMode : unsigned int {
    TREE_APPEND = 0,  // always a new group (a new instance)
    TREE_ENRICH = 1,  // the existing group is reused
};

class CTreeNode {
public:
    explicit CTreeNode(CString const& name);
    // Owns `subtree` and becomes its owner.
    CTreeNode(CString const& name, CPolyTree* subtree);
    CTreeNode(CTreeNode const&) = delete;
    CTreeNode& operator=(CTreeNode const&) = delete;
    virtual ~CTreeNode();

    // "\"<name>\":" followed by "\n" and the sub-tree's listing, or by "NA".
    virtual CString list(CString const& indent) const;

    // A "Default" node with a sub-tree.
    bool isGroup() const;

    CString type;       // "Default", "Key", or a kind of the configuration reader
    CString name;
    CPolyTree* parent;  // the tree holding the node, when recorded; not owned
    CPolyTree* subtree; // owned, may be null
};

class CPolyTree : public CVector<CTreeNode> {
public:
    static constexpr unsigned int cursorStackSize = 16;

    explicit CPolyTree(eTreeMode mode);
    CPolyTree(eTreeMode mode, CTreeNode* owner);
    ~CPolyTree() override;

    // The group at the end of `path`, creating groups as `mode` demands.
    CPolyTree* add(CString const& path);
    // add(path) with this level's mode 0 or 1 for the duration of the call.
    CPolyTree* append(CString const& path);
    CPolyTree* enrich(CString const& path);
    // Appends `node` (the tree takes it) and records itself as its parent.
    CTreeNode* add(CTreeNode* node);
    void reduceTo(unsigned int n);
    // Deletes all nodes and empties the cursor save stack.
    void clear();

    // Searches of this level only, from the cursor with wrap-around; with
    // `step` the cursor moves past the hit. findTree accepts groups only.
    CTreeNode* find(bool step, char const* name);
    CTreeNode* findTree(bool step, char const* name);
    // The last group of that name, ignoring the cursor.
    CTreeNode* findLastTree(CString const& name) const;
    // The node at the end of a dotted path; `groups` restricts a
    // one-component path to groups.
    CTreeNode* resolve(char const* path, bool groups);
    // The n-th (0-based) node named by the path's last component.
    CTreeNode* resolveInstance(char const* path, unsigned int n, bool groups);
    int countInstances(char const* path, bool groups);
    // The first owner node of that name on the way up from this tree.
    CTreeNode* findAncestor(CString const& name) const;

    void backupCursor();
    void restoreCursor();
    void resetCursor();
    void resetCursorRec();
    bool loopedRec() const;

    // The owner's name, or "Unnamed".
    CString name() const;
    CString getPath() const;
    CString list(CString const& indent) const;

    // Splits the paths given to add.
    static CStringList& div();

    // The comparisons of names and of node positions that the searches of
    // every tree have made on this thread so far: what a search costs, whose
    // difference over a reading tells how its searches grow with the input.
    static unsigned long long probes();

    CTreeNode* owner;  // not owned; null for a root
    eTreeMode mode;

protected:
    struct TCursor {
        unsigned int lastFound;
        unsigned int cursor;
    };

    TCursor cursorStack[cursorStackSize] = {};
    unsigned int stackDepth = 0;
    unsigned int lastFound = 0;  // node of the last successful search; 0 after a miss
    unsigned int cursor = 0;     // where the next search of this level starts
    unsigned char looped = 0;    // the last search that wrapped was a stepping one

private:
    static constexpr unsigned int notFound = 0xFFFFFFFF;

    struct TComponent;

    // Where a level's nodes of one name stand, in ascending order: all of
    // them, and the groups among them.
    struct TNamed {
        std::vector<unsigned int> nodes;
        std::vector<unsigned int> groups;
    };
    // Byte order of names, each comparison counted in probes().
    struct TNameOrder {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    // The nodes of one name that a search of a level visits, in order: the
    // forward pass from the cursor, then (setting looped = step) the
    // wrap-around pass over the nodes before it.
    class TScan {
    public:
        // `positions` of the name (ascending node indices), null for none.
        TScan(CPolyTree& tree, bool step, std::vector<unsigned int> const* positions)
            : tree(tree), positions(positions), index(tree.cursor), step(step)
        {
        }
        // The next position's node index, or notFound.
        unsigned int next();

        CPolyTree& tree;

    private:
        std::vector<unsigned int> const* positions;
        unsigned int index;
        bool step;
        bool wrapped = false;
    };

    // Follows a path of two or more components without recursion, trying
    // the groups named by each inner component in scan order: last(level,
    // component) looks the final component up; the first result that holds
    // ends the walk, and found(level, index, step) is told of the group taken
    // at each inner level, deepest first. missed(level) is told of every
    // inner level whose groups all failed.
    template <class Result, class Last, class Found, class Missed>
    Result walk(TComponent const& first, Last last, Found found, Missed missed);
    CTreeNode* levelSearch(bool step, std::string_view name, bool groupsOnly);
    // The n-th node named `name` of this level (a group when `groups`).
    CTreeNode* instance(std::string_view name, unsigned int n, bool groups);
    int countNamed(std::string_view name, bool groups) const;
    void hit(unsigned int index, bool step);
    void miss();
    CTreeNode* appendGroup(CString const& name);
    // The positions of the nodes (or only the groups) named `name`, null
    // when there are none.
    std::vector<unsigned int> const* positionsOf(std::string_view name, bool groups) const;
    // Brings the index up to the level's nodes: the ones appended since are
    // added, and a level changed anywhere but at its end is indexed anew.
    void updateIndex() const;
    void dropIndex() const;

    // The level's nodes by name, among the first indexedCount nodes;
    // indexedLast is the last of them, which tells whether nodes before the
    // end were removed or inserted since. A node is indexed by the name and
    // kind it has when it is appended: the nodes of a level are not renamed.
    // Ordered, so that no choice of names makes a look-up dearer than the
    // logarithm of their number.
    mutable std::map<std::string, TNamed, TNameOrder> byName;
    mutable unsigned int indexedCount = 0;
    mutable CTreeNode const* indexedLast = nullptr;
    CPolyTree* addWithMode(eTreeMode addMode, CString const& path);
};

}  // namespace Lists

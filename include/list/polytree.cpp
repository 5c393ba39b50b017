/*
 * Builds, searches and lists trees of named nodes in which each level keeps its own nodes, cursor
 * and name index. Paths given to add are split by the shared list from div and followed or created
 * level by level, while searches cut theirs with TComponent and leave the inner components to
 * walk. Look-ups by name go through positionsOf, which first brings the level's index up to date;
 * TScan then visits the positions from the cursor round to the start. The outcome is kept as
 * lastFound, cursor and looped, so one search affects the next.
 */
#include "include/general/link_anchor.h"

#include "include/list/polytree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lists {

namespace {

// One counter per thread, so the difference between two readings holds no work of other threads.
thread_local unsigned long long probeCount = 0;

}  // namespace

unsigned long long CPolyTree::probes() { return probeCount; }

bool CPolyTree::TNameOrder::operator()(std::string_view a, std::string_view b) const
{
    ++probeCount;
    return a < b;
}

// One component of a dotted path: the text up to the first "." (or the end),
// with a leading "^" taken off as the step flag.
struct CPolyTree::TComponent {
    // For "^a.b" this gives the name "a", the rest "b" and step set. "a." has an empty but
    // non-null rest, so it counts as two components, the last one with an empty name. The views
    // point into the caller's text, which must outlive the component.
    explicit TComponent(char const* path)
    {
        if (!path)
            path = "";
        char const* dot = std::strchr(path, '.');
        name = dot ? std::string_view(path, static_cast<std::size_t>(dot - path)) : std::string_view(path);
        rest = dot ? dot + 1 : nullptr;
        step = !name.empty() && name.front() == '^';
        if (step)
            name.remove_prefix(1);
    }

    std::string_view name;
    char const* rest;  // the text after the ".", null for the last component
    bool step;
};

// --- CTreeNode ----------------------------------------------------------------

CTreeNode::CTreeNode(CString const& name) : type("Default"), name(name), parent(nullptr), subtree(nullptr) {}

CTreeNode::CTreeNode(CString const& name, CPolyTree* subtree)
    : type("Default"), name(name), parent(nullptr), subtree(subtree)
{
    // The back link is what name, getPath and findAncestor climb by.
    if (subtree)
        subtree->owner = this;
}

CTreeNode::~CTreeNode()
{
    if (!subtree)
        return;
    // The levels below are collected and detached first, so that each one is
    // deleted when its nodes own nothing: a path of any depth is destroyed
    // without recursion.
    std::vector<CPolyTree*> levels{subtree};
    // The vector grows while it is read, so it is walked by index: push_back may invalidate
    // iterators.
    for (std::size_t i = 0; i < levels.size(); ++i)
        for (unsigned int j = 0; j < levels[i]->count(); ++j)
            if (CTreeNode* const node = levels[i]->get(j); node->subtree) {
                levels.push_back(node->subtree);
                node->subtree = nullptr;
            }
    for (CPolyTree* level : levels)
        delete level;
}

// A node of another type keeps its sub-tree for listing and destruction, but paths do not descend
// into it.
bool CTreeNode::isGroup() const
{
    return subtree != nullptr && type == "Default";
}

// Recurses with CPolyTree::list. Each of the two adds one space, so the listing goes in by two
// spaces per level.
CString CTreeNode::list(CString const& indent) const
{
    CString text("\"");
    text += name;
    text += "\":";
    if (subtree) {
        text += "\n";
        text += subtree->list(indent + " ");
    } else {
        text += "NA";
    }
    return text;
}

// --- CPolyTree: structure -------------------------------------------------------

CPolyTree::CPolyTree(eTreeMode mode) : CPolyTree(mode, nullptr) {}

CPolyTree::CPolyTree(eTreeMode mode, CTreeNode* owner) : owner(owner), mode(mode) {}

CPolyTree::~CPolyTree() = default;

CStringList& CPolyTree::div()
{
    // One list serves every tree and thread, and each add overwrites its contents, so two adds
    // must not overlap.
    static CStringList paths = [] {
        CStringList list;
        list.config.separators = ".";
        list.config.trimChars = " ";
        return list;
    }();
    return paths;
}

// With "a.b" an existing "a" is entered, the last one if there are several. For "b" the mode of
// the level inside "a" decides between a new group and the last existing one.
CPolyTree* CPolyTree::add(CString const& path)
{
    CStringList& components = div();
    components.clear();
    {
        CStringList::State state(path.Length());
        components.split(state, path.c_str());
        components.finalize(state);
    }
    // Without components the path names the empty text.
    unsigned int const k = components.count() > 0 ? components.count() : 1;

    // One level per component, each applying its own mode.
    CPolyTree* level = this;
    for (unsigned int i = 0; i < k; ++i) {
        CString const& name = components.get(i);
        CTreeNode* group = level->findLastTree(name);
        if (!group || (level->mode == TREE_APPEND && i + 1 == k))
            group = level->appendGroup(name);
        level = group->subtree;
    }
    return level;
}

// The new level takes over this level's mode. Unlike add(CTreeNode*), nothing here records the
// node's parent.
CTreeNode* CPolyTree::appendGroup(CString const& name)
{
    // The smart pointer holds the level until the node has taken it, so a throwing allocation of
    // the node does not leak it.
    auto level = std::make_unique<CPolyTree>(mode);
    auto* group = new CTreeNode(name, level.get());
    level.release();
    return CVector<CTreeNode>::append(group);
}

// Only this level's mode changes for the call. Levels that exist further down apply their own,
// while levels created during the call inherit addMode and keep it afterwards.
CPolyTree* CPolyTree::addWithMode(eTreeMode addMode, CString const& path)
{
    eTreeMode const saved = mode;
    mode = addMode;
    CPolyTree* result = add(path);
    mode = saved;
    return result;
}

CPolyTree* CPolyTree::append(CString const& path)
{
    return addWithMode(TREE_APPEND, path);
}

CPolyTree* CPolyTree::enrich(CString const& path)
{
    return addWithMode(TREE_ENRICH, path);
}

CTreeNode* CPolyTree::add(CTreeNode* node)
{
    CVector<CTreeNode>::append(node);
    node->parent = this;
    return node;
}

void CPolyTree::reduceTo(unsigned int n)
{
    while (count() > n)
        erase(count() - 1);
    // Nodes appended before the next look-up could bring the count back up, and a new node may get
    // a removed one's address, so updateIndex could miss the change.
    dropIndex();
}

void CPolyTree::clear()
{
    CVector<CTreeNode>::clear();
    stackDepth = 0;
    dropIndex();
}

// --- CPolyTree: look-up -----------------------------------------------------------

unsigned int CPolyTree::TScan::next()
{
    // The first position at or after `index`, and below `limit`.
    auto const from = [&](unsigned int limit) {
        if (!positions)
            return notFound;
        auto const counted = [](unsigned int a, unsigned int b) {
            ++probeCount;
            return a < b;
        };
        auto const at = std::lower_bound(positions->begin(), positions->end(), index, counted);
        return at != positions->end() && *at < limit ? *at : notFound;
    };
    unsigned int const n = tree.count();
    unsigned int found = notFound;
    // With positions 1, 4 and 6 and the cursor at 5, successive calls give 6, then 1 and 4 after
    // the wrap, then notFound. Wrapping sets looped even if nothing is found afterwards.
    if (!wrapped) {
        found = from(n);
        if (found == notFound) {
            wrapped = true;
            tree.looped = step ? 1 : 0;
            index = 0;
        }
    }
    // The cursor may stand past the end, after a hit on the last node or once the level has been
    // shortened, hence the minimum.
    if (wrapped)
        found = from(std::min(tree.cursor, n));
    if (found != notFound)
        index = found + 1;
    return found;
}

template <class Result, class Last, class Found, class Missed>
Result CPolyTree::walk(TComponent const& first, Last last, Found found, Missed missed)
{
    // The levels of the path being tried, each with where its search stands.
    // A level whose groups all fail is dropped, and the level above goes on
    // with its next group of that name; a result ends every level's search.
    struct TLevel {
        TScan pass;
        TComponent component;
        unsigned int index;
    };
    std::vector<TLevel> levels;
    levels.push_back({TScan(*this, first.step, positionsOf(first.name, true)), first, notFound});
    Result result{};
    // For "a.b" where the first "a" has no "b", last returns an empty result, the loop comes round
    // to the same level and next moves on to the second "a".
    while (!levels.empty()) {
        TLevel& level = levels.back();
        // Once a result is there, each pass reports one level and drops it, which gives the order
        // deepest first.
        if (result) {
            found(level.pass.tree, level.index, level.component.step);
            levels.pop_back();
            continue;
        }
        level.index = level.pass.next();
        if (level.index == notFound) {
            missed(level.pass.tree);
            levels.pop_back();
            continue;
        }
        // The sub-tree cannot be null here, as the scan was given only positions indexed as
        // groups.
        CPolyTree& below = *level.pass.tree.begin[level.index]->subtree;
        TComponent const component(level.component.rest);
        // The push may move the stored levels, so `level` must not be used after it; the next pass
        // fetches it again.
        if (component.rest)
            levels.push_back({TScan(below, component.step, below.positionsOf(component.name, true)), component,
                              notFound});
        else
            result = last(below, component);
    }
    return result;
}

// Without step the cursor stays, so repeating the search finds the same node. With step it may
// become count(), and the next search then wraps at once.
void CPolyTree::hit(unsigned int index, bool step)
{
    lastFound = index;
    if (step)
        cursor = index + 1;
}

// The next search starts at the front again. looped is left alone, so a caller can still see that
// a stepping search wrapped.
void CPolyTree::miss()
{
    cursor = 0;
    lastFound = 0;
}

CTreeNode* CPolyTree::levelSearch(bool step, std::string_view name, bool groupsOnly)
{
    unsigned int const i = TScan(*this, step, positionsOf(name, groupsOnly)).next();
    if (i == notFound) {
        miss();
        return nullptr;
    }
    hit(i, step);
    return begin[i];
}

// The name is taken literally: a leading "^" is not read as a step flag here, and null means the
// empty name.
CTreeNode* CPolyTree::find(bool step, char const* name)
{
    return levelSearch(step, name ? name : "", false);
}

CTreeNode* CPolyTree::findTree(bool step, char const* name)
{
    return levelSearch(step, name ? name : "", true);
}

void CPolyTree::dropIndex() const
{
    byName.clear();
    indexedCount = 0;
    indexedLast = nullptr;
}

void CPolyTree::updateIndex() const
{
    unsigned int const n = count();
    // Removing or inserting an earlier node shifts the last indexed one away from its position,
    // which this comparison notices. Plain appends leave it in place, and only the new nodes are
    // indexed.
    if (indexedCount > n || (indexedCount > 0 && begin[indexedCount - 1] != indexedLast))
        dropIndex();
    for (; indexedCount < n; ++indexedCount) {
        CTreeNode const* const node = begin[indexedCount];
        std::string_view const name(node->name.c_str());
        auto named = byName.lower_bound(name);
        // lower_bound gives the first name not below this one, so if this name sorts before it the
        // name is new, and the same place serves as the insertion hint.
        if (named == byName.end() || byName.key_comp()(name, named->first))
            named = byName.emplace_hint(named, std::string(name), TNamed{});
        named->second.nodes.push_back(indexedCount);
        if (node->isGroup())
            named->second.groups.push_back(indexedCount);
    }
    indexedLast = n > 0 ? begin[n - 1] : nullptr;
}

// The result points into the index and holds only until the level changes and is indexed again. An
// empty group list is reported as null, so callers may use back() on what they get.
std::vector<unsigned int> const* CPolyTree::positionsOf(std::string_view name, bool groups) const
{
    updateIndex();
    auto const named = byName.find(name);
    if (named == byName.end())
        return nullptr;
    std::vector<unsigned int> const& positions = groups ? named->second.groups : named->second.nodes;
    return positions.empty() ? nullptr : &positions;
}

CTreeNode* CPolyTree::findLastTree(CString const& name) const
{
    std::vector<unsigned int> const* const groups = positionsOf(name.c_str(), true);
    return groups ? begin[groups->back()] : nullptr;
}

// A path of several components ignores `groups` for its last one. With "a.^b" the same "a" is used
// on each call and its "b" nodes come in turn; with "^a.b" the "a" groups themselves take turns.
CTreeNode* CPolyTree::resolve(char const* path, bool groups)
{
    TComponent const component(path);
    if (!component.rest)
        return levelSearch(component.step, component.name, groups);
    return walk<CTreeNode*>(
        component,
        [](CPolyTree& level, TComponent const& last) { return level.levelSearch(last.step, last.name, false); },
        [](CPolyTree& level, unsigned int i, bool step) { level.hit(i, step); },
        [](CPolyTree& level) { level.miss(); });
}

// n counts all nodes of the name, and `groups` then only tests the one chosen: it does not ask for
// the n-th group. A failure leaves the cursor and lastFound as they were.
CTreeNode* CPolyTree::instance(std::string_view name, unsigned int n, bool groups)
{
    std::vector<unsigned int> const* const nodes = positionsOf(name, false);
    if (!nodes || n >= nodes->size())
        return nullptr;
    unsigned int const i = (*nodes)[n];
    if (groups && !begin[i]->isGroup())
        return nullptr;
    lastFound = i;
    cursor = i + 1;
    return begin[i];
}

// n is counted afresh in each group tried. If the first "a" holds one "b" and the second holds
// three, "a.b" with n = 2 gives the third "b" of the second "a". A step flag on the last component
// has no effect, since instance always moves the cursor past its hit.
CTreeNode* CPolyTree::resolveInstance(char const* path, unsigned int n, bool groups)
{
    TComponent const component(path);
    if (!component.rest)
        return instance(component.name, n, groups);
    return walk<CTreeNode*>(
        component, [&](CPolyTree& level, TComponent const& last) { return level.instance(last.name, n, groups); },
        [](CPolyTree& level, unsigned int i, bool step) {
            if (step)
                level.cursor = i + 1;
        },
        [](CPolyTree&) {});
}

int CPolyTree::countNamed(std::string_view name, bool groups) const
{
    std::vector<unsigned int> const* const positions = positionsOf(name, groups);
    return positions ? static_cast<int>(positions->size()) : 0;
}

// Counts are not added up over groups: the first group with a count above 0 decides. If one "a"
// holds no "b" and the next holds three, "a.b" gives 3.
int CPolyTree::countInstances(char const* path, bool groups)
{
    TComponent const component(path);
    if (!component.rest)
        return countNamed(component.name, groups);
    return walk<int>(
        component, [&](CPolyTree& level, TComponent const& last) { return level.countNamed(last.name, groups); },
        [](CPolyTree& level, unsigned int i, bool step) { level.hit(i, step); }, [](CPolyTree&) {});
}

// The climb ends at the first owner whose parent was not recorded, even if that node does sit in a
// tree.
CTreeNode* CPolyTree::findAncestor(CString const& name) const
{
    for (CPolyTree const* tree = this; tree && tree->owner; tree = tree->owner->parent)
        if (tree->owner->name == name)
            return tree->owner;
    return nullptr;
}

// --- CPolyTree: cursors -------------------------------------------------------------

void CPolyTree::backupCursor()
{
    // A save on a full stack is dropped silently, so nesting must stay within cursorStackSize for
    // each restore to meet its own save. looped is not saved.
    if (stackDepth < cursorStackSize)
        cursorStack[stackDepth++] = {lastFound, cursor};
}

void CPolyTree::restoreCursor()
{
    if (stackDepth == 0)
        return;
    --stackDepth;
    lastFound = cursorStack[stackDepth].lastFound;
    cursor = cursorStack[stackDepth].cursor;
}

// The saved cursors stay on the stack and can still be restored.
void CPolyTree::resetCursor()
{
    lastFound = 0;
    cursor = 0;
    looped = 0;
}

void CPolyTree::resetCursorRec()
{
    std::vector<CPolyTree*> levels{this};
    while (!levels.empty()) {
        CPolyTree* const level = levels.back();
        levels.pop_back();
        for (CTreeNode* const* node = level->begin; node != level->end; ++node)
            if ((*node)->isGroup())
                levels.push_back((*node)->subtree);
        level->resetCursor();
    }
}

// Follows the last hits downwards from this level. As lastFound is also 0 after a miss or before a
// search, such a level leads on to its first node.
bool CPolyTree::loopedRec() const
{
    for (CPolyTree const* level = this;;) {
        if (level->looped)
            return true;
        CTreeNode const* node = level->get(level->lastFound);
        if (!node || !node->isGroup())
            return false;
        level = node->subtree;
    }
}

// --- CPolyTree: names and listing -------------------------------------------------------

CString CPolyTree::name() const
{
    return owner ? owner->name : CString("Unnamed");
}

CString CPolyTree::getPath() const
{
    if (!owner)
        return CString("Unnamed");
    // The owners' names up to the first that is not held by an owned tree,
    // nearest first.
    std::vector<CString const*> names{&owner->name};
    for (CTreeNode const* node = owner; node->parent && node->parent->owner; node = node->parent->owner)
        names.push_back(&node->parent->owner->name);
    std::string path;
    // The names were gathered from the bottom up, so they are joined in reverse: "screen",
    // "graphics" becomes "graphics.screen".
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name != names.rbegin())
            path += '.';
        path += (*name)->c_str();
    }
    return CString(path.c_str());
}

CString CPolyTree::list(CString const& indent) const
{
    // The node's own listing starts one space deeper than this level, while the closing count
    // returns to this level's indent. An empty level gives just the count.
    CString const inner = indent + " ";
    CString text;
    for (CTreeNode* const* node = begin; node != end; ++node) {
        text += indent;
        text += (*node)->name;
        text += " ";
        text += (*node)->list(inner);
        text += "\n";
    }
    text += indent;
    text += "Count: ";
    text += CString(count());
    return text;
}

}  // namespace Lists

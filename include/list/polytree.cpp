#include "include/general/link_anchor.h"

#include "include/list/polytree.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace Lists {

namespace {

// One component of a dotted path: the text up to the first "." (or the end),
// with a leading "^" taken off as the step flag.
struct TComponent {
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

bool named(CTreeNode const* node, std::string_view name)
{
    return std::string_view(node->name.c_str()) == name;
}

}  // namespace

// --- CTreeNode ----------------------------------------------------------------

CTreeNode::CTreeNode(CString const& name) : type("Default"), name(name), parent(nullptr), subtree(nullptr) {}

CTreeNode::CTreeNode(CString const& name, CPolyTree* subtree)
    : type("Default"), name(name), parent(nullptr), subtree(subtree)
{
    if (subtree)
        subtree->owner = this;
}

CTreeNode::~CTreeNode()
{
    delete subtree;
}

bool CTreeNode::isGroup() const
{
    return subtree != nullptr && type == "Default";
}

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
    static CStringList paths = [] {
        CStringList list;
        list.config.separators = ".";
        list.config.trimChars = " ";
        return list;
    }();
    return paths;
}

CPolyTree* CPolyTree::add(CString const& path)
{
    CStringList& components = div();
    components.clear();
    {
        CStringList::State state(path.Length());
        components.split(state, path.c_str());
        components.finalize(state);
    }
    unsigned int const k = components.count();
    CString const head = components.get(0);

    CTreeNode* group = findLastTree(head);
    if (!group || (mode == TREE_APPEND && k <= 1)) {
        auto level = std::make_unique<CPolyTree>(mode);
        group = new CTreeNode(head, level.get());
        level.release();
        CVector<CTreeNode>::append(group);
    }
    if (k <= 1)
        return group->subtree;
    // The rest is joined before the sub-tree's add empties the shared list.
    CString const rest = components.fuse(1, k - 1, '.');
    return group->subtree->add(rest);
}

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
}

void CPolyTree::clear()
{
    CVector<CTreeNode>::clear();
    stackDepth = 0;
}

// --- CPolyTree: look-up -----------------------------------------------------------

template <class Probe>
unsigned int CPolyTree::scan(bool step, Probe probe)
{
    unsigned int const n = count();
    for (unsigned int i = cursor; i < n; ++i)
        if (probe(begin[i]))
            return i;
    looped = step ? 1 : 0;
    for (unsigned int i = 0; i < cursor && i < n; ++i)
        if (probe(begin[i]))
            return i;
    return notFound;
}

void CPolyTree::hit(unsigned int index, bool step)
{
    lastFound = index;
    if (step)
        cursor = index + 1;
}

void CPolyTree::miss()
{
    cursor = 0;
    lastFound = 0;
}

CTreeNode* CPolyTree::levelSearch(bool step, std::string_view name, bool groupsOnly)
{
    unsigned int const i =
        scan(step, [&](CTreeNode* node) { return named(node, name) && (!groupsOnly || node->isGroup()); });
    if (i == notFound) {
        miss();
        return nullptr;
    }
    hit(i, step);
    return begin[i];
}

CTreeNode* CPolyTree::find(bool step, char const* name)
{
    return levelSearch(step, name ? name : "", false);
}

CTreeNode* CPolyTree::findTree(bool step, char const* name)
{
    return levelSearch(step, name ? name : "", true);
}

CTreeNode* CPolyTree::findLastTree(CString const& name) const
{
    std::string_view const wanted(name.c_str());
    for (unsigned int i = count(); i-- > 0;)
        if (begin[i]->isGroup() && named(begin[i], wanted))
            return begin[i];
    return nullptr;
}

CTreeNode* CPolyTree::resolve(char const* path, bool groups)
{
    TComponent const component(path);
    if (!component.rest)
        return levelSearch(component.step, component.name, groups);
    CTreeNode* result = nullptr;
    unsigned int const i = scan(component.step, [&](CTreeNode* node) {
        if (!node->isGroup() || !named(node, component.name))
            return false;
        result = node->subtree->resolve(component.rest, false);
        return result != nullptr;
    });
    if (i == notFound) {
        miss();
        return nullptr;
    }
    hit(i, component.step);
    return result;
}

CTreeNode* CPolyTree::resolveInstance(char const* path, unsigned int n, bool groups)
{
    TComponent const component(path);
    if (!component.rest) {
        unsigned int seen = 0;
        unsigned int const nodes = count();
        for (unsigned int i = 0; i < nodes; ++i) {
            CTreeNode* node = begin[i];
            if (!named(node, component.name))
                continue;
            if (seen++ != n)
                continue;
            if (groups && !node->isGroup())
                return nullptr;
            lastFound = i;
            cursor = i + 1;
            return node;
        }
        return nullptr;
    }
    CTreeNode* result = nullptr;
    unsigned int const i = scan(component.step, [&](CTreeNode* node) {
        if (!node->isGroup() || !named(node, component.name))
            return false;
        result = node->subtree->resolveInstance(component.rest, n, groups);
        return result != nullptr;
    });
    if (i == notFound)
        return nullptr;
    if (component.step)
        cursor = i + 1;
    return result;
}

int CPolyTree::countInstances(char const* path, bool groups)
{
    TComponent const component(path);
    if (!component.rest) {
        int found = 0;
        for (CTreeNode* const* node = begin; node != end; ++node)
            if (named(*node, component.name) && (!groups || (*node)->isGroup()))
                ++found;
        return found;
    }
    int found = 0;
    unsigned int const i = scan(component.step, [&](CTreeNode* node) {
        if (!node->isGroup() || !named(node, component.name))
            return false;
        found = node->subtree->countInstances(component.rest, groups);
        return found != 0;
    });
    if (i == notFound)
        return 0;
    hit(i, component.step);
    return found;
}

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

void CPolyTree::resetCursor()
{
    lastFound = 0;
    cursor = 0;
    looped = 0;
}

void CPolyTree::resetCursorRec()
{
    for (CTreeNode* const* node = begin; node != end; ++node)
        if ((*node)->isGroup())
            (*node)->subtree->resetCursorRec();
    resetCursor();
}

bool CPolyTree::loopedRec() const
{
    if (looped)
        return true;
    CTreeNode const* node = get(lastFound);
    return node && node->isGroup() && node->subtree->loopedRec();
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
    if (owner->parent && owner->parent->owner) {
        CString path = owner->parent->getPath();
        path += ".";
        path += owner->name;
        return path;
    }
    return owner->name;
}

CString CPolyTree::list(CString const& indent) const
{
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

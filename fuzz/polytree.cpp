// Dotted-path look-ups on a small tree. The input is a list of lines; the
// first character of a line is the operation, the rest its path:
//   a append, e enrich (add a path of groups), k add a key node named by the
//   path to the level made last, r resolve, g resolve groups only,
//   i resolveInstance (the digit after the operation is the instance),
//   c countInstances, f find with step, b/o save/restore the root cursor,
//   x reset all cursors, d keep only the first few root nodes.
// Whatever is found must carry the name of the path's last component.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/list/keylist.h"
#include "include/list/polytree.h"

namespace {

using Lists::CPolyTree;
using Lists::CTreeNode;

void check(bool condition)
{
    if (!condition)
        abort();
}

// The last component of a dotted path, without its "^".
std::string lastName(std::string const& path)
{
    std::string name = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
    return !name.empty() && name[0] == '^' ? name.substr(1) : name;
}

void checkFound(CTreeNode const* node, std::string const& path)
{
    if (node)
        check(lastName(path) == node->name.c_str());
}

constexpr unsigned int maxLines = 256;
constexpr size_t maxPath = 48;
constexpr unsigned int maxNodes = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    CPolyTree root(Lists::TREE_APPEND);
    CPolyTree* level = &root;
    unsigned int nodes = 0;
    unsigned int lines = 0;

    for (size_t start = 0; start < input.size() && lines < maxLines; ++lines) {
        size_t const stop = std::min(input.find('\n', start), input.size());
        std::string const line = input.substr(start, stop - start);
        start = stop + 1;
        if (line.empty())
            continue;
        char const op = line[0];
        std::string path = line.substr(1, maxPath);
        path = path.substr(0, std::strlen(path.c_str()));
        char const* p = path.c_str();

        switch (op) {
        case 'a':
        case 'e':
            if (nodes < maxNodes) {
                nodes += static_cast<unsigned int>(std::count(path.begin(), path.end(), '.')) + 1;
                level = op == 'a' ? root.append(path.c_str()) : root.enrich(path.c_str());
                check(level != nullptr);
            }
            break;
        case 'k':
            if (nodes++ < maxNodes)
                level->add(new Lists::CKeyNode(path.c_str(), "v"));
            break;
        case 'r':
        case 'g':
            checkFound(root.resolve(p, op == 'g'), path);
            break;
        case 'i':
            if (!path.empty()) {
                CTreeNode const* found = root.resolveInstance(p + 1, static_cast<unsigned char>(path[0]) % 4, false);
                checkFound(found, path.substr(1));
            }
            break;
        case 'c':
            check(root.countInstances(p, false) >= 0);
            break;
        case 'f': {
            CTreeNode const* found = root.find(true, p);
            if (found)
                check(path == found->name.c_str());
            break;
        }
        case 'b':
            root.backupCursor();
            break;
        case 'o':
            root.restoreCursor();
            break;
        case 'x':
            root.resetCursorRec();
            break;
        case 'd':
            root.reduceTo(path.size());
            level = &root;
            break;
        default:
            break;
        }
        root.loopedRec();
    }
    level->getPath();
    root.list("");
    return 0;
}

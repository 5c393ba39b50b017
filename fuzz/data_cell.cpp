// Data cell records on arbitrary bytes. The first byte gives the number of
// cells (1 to 4), the next ones their templates; the rest is the record
// file. A load either succeeds or (failing, or throwing for a text that no
// choice holds) leaves the position where it was; what a loaded cell saves
// must load again into the same listing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "include/general/exception.h"
#include "include/io/data_cell.h"
#include "platform/file_stream.h"
#include "platform/message_box.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr char const* TEMPLATES[] = {
    "int",
    "float",
    "string",
    "bool",
    "multikey {\"alpha\", \"beta\"} of int",
    "multikey {open string, \"alpha\", \"beta\"} of string",
    "multikey {open int, 1, 2} of bool",
    "selection from {\"x\", \"y//label\", \"__z\"}",
    "selection from {1.5, 2.5}",
    "multiselection from {\"a\", \"b\", \"c//d\"}",
    "multiselection from {1, 2, 3}",
    "skip",
};
constexpr unsigned TEMPLATE_COUNT = sizeof TEMPLATES / sizeof *TEMPLATES;

struct Template {
    explicit Template(char const* text) : node("T", text, out, errors, nullptr) {}

    int out = 0;
    Lists::CStringList errors;
    CDataNode node;
};

// Every template, built once per process. A load into an open multikey cell
// replaces its template's keys, so an open template is built again for its
// next cell: every cell meets its template as built, and a crash repeats
// when its input runs alone. The cell of a template must be gone by then.
class Templates {
public:
    CDataNode* use(unsigned index)
    {
        std::unique_ptr<Template>& entry = templates[index];
        if (!entry || opened[index])
            entry = std::make_unique<Template>(TEMPLATES[index]);
        opened[index] = entry->node.group && entry->node.group->open;
        return &entry->node;
    }

private:
    std::unique_ptr<Template> templates[TEMPLATE_COUNT];
    bool opened[TEMPLATE_COUNT] = {};
};

// Boxes (such as the long-string warning) are of no interest here.
class SilentSink : public Platform::MessageSink {
public:
    int show(char const*, char const*, Platform::MessageIcon) override { return Platform::MESSAGE_OK; }
};

// A scratch file of the process, emptied for each use; null when the system
// gives none.
std::FILE* emptied(std::FILE* file)
{
    if (!file || !Platform::truncateFile(file, 0))
        return nullptr;
    std::rewind(file);
    return file;
}

std::FILE* recordFile()
{
    static std::FILE* const file = std::tmpfile();
    return emptied(file);
}

std::FILE* copyFile()
{
    static std::FILE* const file = std::tmpfile();
    return emptied(file);
}

void exercise(CDataCell& cell)
{
    for (unsigned i = 0; i < cell.rowCount(); ++i)
        cell.listRow(i);
    cell.list();
    cell.format();
    cell.activeCount();
}

// False for a load that fails or throws.
bool loaded(CDataCell& cell, std::FILE* file)
{
    try {
        return cell.load(file);
    } catch (CException* missing) {
        delete missing;
        return false;
    }
}

// The cell saved and loaded again into a fresh cell of the same template.
void roundTrip(CDataCell& cell)
{
    std::FILE* const copy = copyFile();
    if (!copy)
        return;
    CString const full = cell.listFull();
    cell.save(copy);
    long const end = std::ftell(copy);
    std::rewind(copy);
    CDataCell again(cell.node);
    check(again.load(copy));
    check(std::ftell(copy) == end);
    CString const reloaded = again.listFull();
    check(reloaded.Length() == full.Length());
    for (unsigned k = 1; k <= full.Length(); ++k)
        check(reloaded[k] == full[k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SilentSink sink;
    static Templates templates;
    Platform::setMessageSink(&sink);
    if (size < 2)
        return 0;
    unsigned const cells = 1 + data[0] % 4;
    if (size < 1 + cells)
        return 0;
    std::FILE* const file = recordFile();
    if (!file)
        return 0;
    std::fwrite(data + 1 + cells, 1, size - 1 - cells, file);
    std::rewind(file);
    for (unsigned c = 0; c < cells; ++c) {
        CDataCell cell(templates.use(data[1 + c] % TEMPLATE_COUNT));
        long const start = std::ftell(file);
        if (!loaded(cell, file)) {
            check(std::ftell(file) == start);
            break;
        }
        check(std::ftell(file) >= start);
        exercise(cell);
        roundTrip(cell);
    }
    seekPos(data[0], file, 1);
    return 0;
}

// The configuration reader on arbitrary file contents.
//
// The input is a folder of up to MAX_FILES files, split at its 0xFF bytes
// and named a.cfg, b.cfg, ... in order (ConfigShapes::fileName); a.cfg is
// imported, and includes reach the others, as often as they name them. The
// files are served from the input through the platform's opener, so no input
// touches the file system: any other name an include gives is missing, except
// "locked.cfg", which exists but cannot be read. Nothing may throw but the listing of a
// malformed template; every error must be listed. Reading and listing
// allocate within a fixed multiple of the input plus a constant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/cost_bound.h"
#include "include/general/exception.h"
#include "include/io/config.h"
#include "platform/file_kind.h"
#include "tests/files/config_shapes.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

constexpr std::size_t MAX_FILES = 64;

// The current input's files.
std::vector<std::string_view> files;

std::FILE* serve(std::string_view bytes)
{
    static char none = 0;  // fmemopen wants a buffer even for no bytes
    // Read-only: the stream never writes into the input.
    return fmemopen(bytes.empty() ? &none : const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

std::FILE* openFromInput(char const* name, Platform::SOpenFailure& failure)
{
    std::string_view const wanted(name ? name : "");
    std::FILE* stream = nullptr;
    for (std::size_t i = 0; i < files.size() && !stream; ++i)
        if (wanted == ConfigShapes::fileName(i))
            stream = serve(files[i]);
    failure.missing = !stream && wanted != "locked.cfg";
    return stream;
}

// For the whole process: the reader opens nothing but the input's files.
void serveFilesFromInput()
{
    [[maybe_unused]] static Platform::RegularFileOpener const system =
        Platform::setRegularFileOpener(openFromInput);
}

// The only controls of the error list are the line feeds that begin its
// numbered messages; the file's own stand escaped, the C1 controls (the UTF-8
// pairs C2 80 to C2 9F) too.
void checkListed(CString const& listed)
{
    std::string_view const text(listed.c_str(), listed.Length());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n')
            check(text.substr(i + 1, 2) == " (");
        else
            check(byte >= 0x20 && byte != 0x7F);
        auto const next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        check(byte != 0xC2 || next < 0x80 || next > 0x9F);
    }
}

// A template lists, except a multikey or selection that a malformed text left
// without its list: that one throws "bad state", and its import has failed.
void listTemplate(CDataNode const& data, bool importFailed)
{
    bool const listless = data.fieldKind >= CDataNode::MULTIKEY && !data.group;
    check(!listless || importFailed);
    try {
        data.list("");
        check(!listless);
    } catch (CException* exception) {
        std::unique_ptr<CException> const owned(exception);
        check(listless && std::string_view(owned->message) == "bad state");
    }
}

void ask(CConfigFile& config)
{
    for (char const* key : {"a", "a.b", "S.k", "external.file", "definitions.x", "x.KEY.value", "^a.b"}) {
        config.getString(key, "d");
        config.getInt(key, 1);
        config.getFloat(key, 1.0f);
        config.getBool(key, true);
        config.getKey(key, Key::Name(0));
        config.getOperator(key);
        config.count(key);
        if (CGroupNode* group = config.getGroup(key))
            group->list("");
        if (CDataNode* data = config.getData(key))
            listTemplate(*data, config.getError() != 0);
    }
    config.getIndexOfSubGroup("a", "b", "c", "d", "e", "f");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    serveFilesFromInput();
    std::string_view rest(reinterpret_cast<char const*>(data), size);
    files.clear();
    for (std::size_t end; files.size() + 1 < MAX_FILES && (end = rest.find(ConfigShapes::FILE_END)) != rest.npos;) {
        files.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    files.push_back(rest);

    try {
        CConfigFile config;
        bool imported = false;
        // What the configuration tests hold every reader of one to, and the
        // expansions below their threshold besides.
        CostBound::hold("config_import", size,
                        {ConfigShapes::TOTAL_PER_BYTE, ConfigShapes::PEAK_PER_BYTE,
                         ConfigShapes::CONSTANT + ConfigShapes::EXPANSION_CONSTANT},
                        [&] {
                            imported = config.import("a.cfg");
                            config.listErrors();
                        });
        check(imported == (config.getError() == 0));
        check((config.getError() == 0) == (config.listErrors() == "(no errors)"));
        checkListed(config.listErrors());
        ask(config);
    } catch (CException* exception) {
        std::fprintf(stderr, "%s\n", exception->message);
        abort();
    }
    return 0;
}

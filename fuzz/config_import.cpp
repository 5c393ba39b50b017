// The configuration reader on arbitrary file contents.
//
// The input is split at its first 0xFF byte into two files, a.cfg and b.cfg,
// in an empty folder that is the working directory; a.cfg is imported, so
// includes can reach the two files and nothing else: inputs that could name
// a path outside the folder (".." or a quoted name starting with '/') are
// skipped. Nothing may throw; every error must be listed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "include/general/exception.h"
#include "include/io/config.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// The folder of the two files; the working directory only while an input
// runs, so that the fuzzer's own relative paths keep working.
class ScopedFolder {
public:
    ScopedFolder() : previous(std::filesystem::current_path()) { std::filesystem::current_path(folder()); }
    ~ScopedFolder() { std::filesystem::current_path(previous); }

private:
    static std::filesystem::path const& folder()
    {
        static std::filesystem::path const path = [] {
            std::filesystem::path const created = std::filesystem::temp_directory_path() /
                                                  ("gd_fuzz_config_" + std::to_string(std::random_device{}()));
            std::filesystem::create_directories(created);
            return created;
        }();
        return path;
    }

    std::filesystem::path previous;
};

void writeFile(char const* name, std::string_view bytes)
{
    std::FILE* const file = std::fopen(name, "wb");
    check(file != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool leavesTheFolder(std::string_view text)
{
    return text.find("..") != std::string_view::npos || text.find("\"/") != std::string_view::npos ||
           text.find("'/") != std::string_view::npos;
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
            data->list("");
    }
    config.getIndexOfSubGroup("a", "b", "c", "d", "e", "f");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    if (leavesTheFolder(input))
        return 0;
    ScopedFolder const folder;
    std::size_t const split = input.find('\xFF');
    writeFile("a.cfg", input.substr(0, split));
    if (split == std::string_view::npos)
        std::remove("b.cfg");
    else
        writeFile("b.cfg", input.substr(split + 1));

    try {
        CConfigFile config;
        bool const imported = config.import("a.cfg");
        check(imported == (config.getError() == 0));
        check((config.getError() == 0) == (config.listErrors() == "(no errors)"));
        ask(config);
    } catch (CException* exception) {
        std::fprintf(stderr, "%s\n", exception->message);
        abort();
    }
    return 0;
}

// gd_mktree TREE            writes the client's tree model and checks it by
//                           loading it back.
// gd_mktree --dense PATH    writes the 100,000-triangle model the loader is measured with.
// gd_mktree --seeds DIR     writes the model fuzzer's seeds into DIR.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "include/general/exception.h"
#include "include/string/str_class.h"
#include "tools/tree_content.h"

namespace {

// The result is the process's exit code: 1 when the file cannot be saved or the check finds at
// least one fault, else 0. All faults are printed before it returns, and a file that fails the
// check stays on disk.
int writeChecked(ModelWriter::SModel const& model, char const* path)
{
    if (!ModelWriter::save(model, path)) {
        std::fprintf(stderr, "gd_mktree: cannot write %s\n", path);
        return 1;
    }
    std::vector<std::string> const faults = TreeContent::verify(model, path);
    for (std::string const& fault : faults)
        std::fprintf(stderr, "gd_mktree: %s: %s\n", path, fault.c_str());
    return faults.empty() ? 0 : 1;
}

int writeSeeds(char const* folder)
{
    // Neither writer below is asked to make folders, so the folder has to exist first; one that is
    // already there is no error.
    std::filesystem::create_directories(folder);
    for (auto const& [name, model] : TreeContent::seedModels()) {
        std::string const path = std::string(folder) + "/" + name;
        if (!ModelWriter::save(model, path.c_str())) {
            std::fprintf(stderr, "gd_mktree: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    for (auto const& [name, bytes] : TreeContent::seedFiles()) {
        std::string const path = std::string(folder) + "/" + name;
        // The stream tests false when the file cannot be opened or the write fails, so one
        // condition covers both. Binary mode keeps newline bytes in the seeds from being
        // translated on Windows.
        if (!(std::ofstream(path, std::ios::binary) << bytes)) {
            std::fprintf(stderr, "gd_mktree: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "--dense") == 0)
            return writeChecked(TreeContent::denseModel(100000), argv[2]);
        if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0)
            return writeSeeds(argv[2]);
        if (argc == 2)
            return writeChecked(TreeContent::tree(), argv[1]);
    } catch (CException* e) {
        std::fprintf(stderr, "gd_mktree: %s\n", e->ErrorMessage<CString>().c_str());
        // The exception arrives as a pointer, so this handler owns it and frees it, after its
        // message has been printed.
        delete e;
        return 1;
    }
    std::fprintf(stderr, "usage: gd_mktree TREE | --dense PATH | --seeds DIR\n");
    return 2;
}

// Arbitrary bytes as a script file loaded by the console's script.load.
// Oracles: the script holds every line the text-file reader gives, each
// followed by a line feed, and loading allocates in proportion to the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "client/env_client.h"
#include "client/env_console.h"
#include "client/env_scripts.h"
#include "fuzz/cost_bound.h"
#include "include/io/string_file.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// The client's command set, and a folder of the fuzzer's own that holds the
// scripts folder: the working directory while a script is loaded, so that
// the corpus and the artifacts stay where the fuzzer was started.
class ScriptFolder {
public:
    ScriptFolder()
        : folder(std::filesystem::temp_directory_path() / ("gd_fuzz_scripts_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(folder / "scripts");
        HUD::createCommandSet();
    }
    ~ScriptFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    class Entered {
    public:
        explicit Entered(ScriptFolder const& scripts) : before(std::filesystem::current_path())
        {
            std::filesystem::current_path(scripts.folder);
        }
        ~Entered() { std::filesystem::current_path(before); }
        Entered(Entered const&) = delete;
        Entered& operator=(Entered const&) = delete;

    private:
        std::filesystem::path const before;
    };

    std::filesystem::path const folder;
};

std::string const file = "fuzz.txt";
std::string const path = std::string(HUD::SCRIPT_FOLDER) + file;

// The lines the text-file reader gives.
std::vector<std::string> readerLines()
{
    StringFile::CStringFile source(0);
    check(source.open(path.c_str()));
    std::vector<std::string> lines;
    for (CString line; source >> line;)
        lines.emplace_back(line.c_str(), line.Length());
    return lines;
}

// The script's text cut after each line feed; false when it does not end in one.
bool cutLines(std::string_view text, std::vector<std::string>& lines)
{
    for (std::size_t end; !text.empty(); text.remove_prefix(end + 1)) {
        end = text.find('\n');
        if (end == std::string_view::npos)
            return false;
        lines.emplace_back(text.substr(0, end));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static ScriptFolder const scripts;
    ScriptFolder::Entered const entered(scripts);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data),
                                                                  static_cast<std::streamsize>(size));
    // The reader holds a line and a block of the file; the script is
    // gathered in a buffer that doubles (twice its size held while it grows,
    // its copies freed), then copied into the text and into the variable.
    // The constant holds the reader's block and the message.
    CostBound::hold("script.load", size, {8, 6, 1 << 14}, [] { HUD::Commands::loadScript("fuzz", file.c_str()); });
    Lists::CExtendedStringKey const* const script = HUD::parser.findVar("script.fuzz");
    check(script != nullptr && script->flags == CExtendedParser::FIXED);
    std::vector<std::string> lines;
    check(cutLines(std::string_view(script->value.c_str(), script->value.Length()), lines));
    check(lines == readerLines());
    HUD::console.lines.clear();
    return 0;
}

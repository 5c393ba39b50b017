// Arbitrary bytes as a folder of script files, cut at each 0x1E byte into
// s0.txt, s1.txt, ... (from the 31st cut on, all stays in s31.txt), each
// loaded by the console's script.load as the script of its name, and s0
// then executed by script.execute. The scripts run the client's note, set
// and unset and its script commands, so they load, save, erase and execute
// each other, also inside each other and several times over.
// Oracles: each script holds every line the text-file reader gives, each
// followed by a line feed, and loading allocates in proportion to the file;
// executing allocates in proportion to the files, however the scripts run
// each other.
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
#include "include/io/expansion_budget.h"
#include "include/io/string_file.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

constexpr char FILE_CUT = 0x1E;
constexpr unsigned int MOST_FILES = 32;

// The client's commands that a script can run without touching anything
// but the console: its notes, variables and scripts. Listing, help, the
// variable hook and folders are left out: what they print, and the names a
// deep folder gives, grow with the variables as the console allows, not
// with the scripts.
void registerCommands()
{
    HUD::parser.add("set variable value", HUD::Commands::setVariable);
    HUD::parser.add("unset variable", HUD::Commands::unsetVariable);
    HUD::parser.add("note content", HUD::Commands::addNote);
    HUD::parser.add("script.load scriptname filename", HUD::Commands::loadScript);
    HUD::parser.add("script.save scriptname filename", HUD::Commands::saveScript);
    HUD::parser.add("script.execute scriptname", HUD::Commands::executeScript);
    HUD::parser.add("script.erase scriptname", HUD::Commands::eraseScript);
    HUD::parser.finalize();
    // Wide enough that a line printed is a line kept, as in a window.
    HUD::console.setFinalRegion(0, 0, 1000, 1);
    HUD::console.setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
}

// The commands, and a folder of the fuzzer's own that holds the scripts
// folder: the working directory while the scripts run, so that the corpus
// and the artifacts stay where the fuzzer was started.
class ScriptFolder {
public:
    ScriptFolder()
        : folder(std::filesystem::temp_directory_path() / ("gd_fuzz_scripts_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(folder / "scripts");
        registerCommands();
    }
    ~ScriptFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // In the folder, with the console as it was before the last input.
    class Entered {
    public:
        explicit Entered(ScriptFolder const& scripts) : before(std::filesystem::current_path())
        {
            std::filesystem::current_path(scripts.folder);
            std::filesystem::remove_all("scripts");
            std::filesystem::create_directory("scripts");
            while (HUD::parser.countVariables() != 0)
                HUD::parser.unsetByIndex(0);
            HUD::parser.set("script", "folder", CExtendedParser::FIXED);
            HUD::parser.set("notes", "folder", CExtendedParser::FIXED);
            HUD::note_counter = 0;
            HUD::console.lines.clear();
        }
        ~Entered() { std::filesystem::current_path(before); }
        Entered(Entered const&) = delete;
        Entered& operator=(Entered const&) = delete;

    private:
        std::filesystem::path const before;
    };

    std::filesystem::path const folder;
};

// The lines the text-file reader gives.
std::vector<std::string> readerLines(std::string const& path)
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

// The input's files, at most MOST_FILES.
std::vector<std::string_view> filesOf(std::string_view input)
{
    std::vector<std::string_view> files;
    while (files.size() + 1 < MOST_FILES) {
        std::size_t const cut = input.find(FILE_CUT);
        if (cut == std::string_view::npos)
            break;
        files.push_back(input.substr(0, cut));
        input.remove_prefix(cut + 1);
    }
    files.push_back(input);
    return files;
}

// Loads the file as the script of its name, and checks what it holds.
void load(std::string const& name, std::string_view content)
{
    std::string const file = name + ".txt";
    std::string const path = std::string(HUD::SCRIPT_FOLDER) + file;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    // The reader holds a line and a block of the file; the script is
    // gathered in a buffer that doubles (twice its size held while it grows,
    // its copies freed), then copied into the text and into the variable.
    // The constant holds the reader's block and the message.
    CostBound::hold("script.load", content.size(), {8, 6, 1 << 14},
                    [&] { HUD::Commands::loadScript(name.c_str(), file.c_str()); });
    Lists::CExtendedStringKey const* const script = HUD::parser.findVar(("script." + name).c_str());
    check(script != nullptr && script->flags == CExtendedParser::FIXED);
    std::vector<std::string> lines;
    check(cutLines(std::string_view(script->value.c_str(), script->value.Length()), lines));
    check(lines == readerLines(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static ScriptFolder const scripts;
    ScriptFolder::Entered const entered(scripts);
    std::vector<std::string_view> const files = filesOf(std::string_view(reinterpret_cast<char const*>(data), size));
    for (std::size_t i = 0; i < files.size(); ++i)
        load("s" + std::to_string(i), files[i]);
    // What the execution may expand to: the budget's threshold, or its share
    // of each byte read, each text read (the files, and the scripts that
    // lines set, load or save) at most four times the input. A byte of the
    // expansion allocates some 5 bytes on the seeds, and up to some 10 for a
    // line whose words are stored and printed again (a variable set).
    std::size_t const expansion = CExpansionBudget::THRESHOLD + 4 * CExpansionBudget::PER_INPUT_BYTE * size;
    CostBound::hold("script.execute", size, {0, 0, 32 * expansion}, [] { HUD::Commands::executeScript("s0"); });
    return 0;
}

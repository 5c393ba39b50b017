#include "include/general/link_anchor.h"
#include "client/env_scripts.h"

#include "client/env_console.h"
#include "include/io/expansion_budget.h"
#include "include/io/path.h"
#include "include/io/string_file.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace HUD {

bool recording = false;
CString recording_to;
CString record_content;

namespace {

CString variableOf(CString const& name)
{
    return "script." + name;
}

// A script's variable sits directly in the script folder: its name is a
// word without a dot.
bool acceptName(CString const& name)
{
    if (name.Length() != 0 && name.Pos('.') == 0)
        return true;
    print("invalid script name '" + name + "'");
    return false;
}

// The path of a script file in the scripts folder: the file name's last
// part, which must name a file, not the folder or the one above it; false
// (after a message) otherwise.
bool scriptPath(CString const& file, CString& path)
{
    CString const name = FileSystem::extractFileNameExt(file);
    if (name.Length() == 0 || name == "." || name == "..") {
        print("invalid file name '" + file + "'");
        return false;
    }
    path = CString(SCRIPT_FOLDER) + name;
    return true;
}

// One execution started from the console, with every script it runs inside
// it. Scripts may run scripts, each several times, so what they expand to
// (the texts run, and the texts loaded and saved on the way) could double
// with every level; it is bounded instead by what the execution reads: the
// texts of the scripts it runs and of the files it loads, each text counted
// once, whatever its name or file. Past the bound the execution stops with
// a script error, and every level ends without a word.
class CExecution {
public:
    // A script run; the outermost one opens the execution, and its end
    // closes it.
    class CLevel {
    public:
        explicit CLevel(CExecution& execution) : execution(execution) { ++execution.depth; }
        ~CLevel()
        {
            if (--execution.depth == 0)
                execution.close();
        }
        CLevel(CLevel const&) = delete;
        CLevel& operator=(CLevel const&) = delete;

    private:
        CExecution& execution;
    };

    bool running() const { return depth != 0; }
    bool aborted() const { return stopped; }

    // A text was read; only its first reading counts.
    void read(std::string_view text)
    {
        if (texts.find(text) != texts.end())
            return;
        texts.emplace(text);
        budget.grant(text.size());
    }

    // Takes `bytes` of the expansion; false when they do not fit, or the
    // execution was stopped before. The first refusal is a script error.
    bool expand(std::size_t bytes)
    {
        if (stopped)
            return false;
        if (budget.spend(bytes))
            return true;
        print("script-error: expanded scripts would exceed " +
              CString(static_cast<unsigned long long>(budget.granted())) + " bytes");
        print("aborting execution.");
        stopped = true;
        return false;
    }

private:
    void close()
    {
        stopped = false;
        budget.reset();
        texts.clear();
    }

    unsigned int depth = 0;
    bool stopped = false;
    CExpansionBudget budget;
    // Kept in order, not hashed: the texts are the input's.
    std::set<std::string, std::less<>> texts;
};

CExecution execution;

// Within an execution, a text a script command reads, which expands to
// `expanded` bytes: false when the execution stops.
bool expandRead(CString const& text, std::size_t expanded)
{
    if (!execution.running())
        return true;
    execution.read(std::string_view(text.c_str(), text.Length()));
    return execution.expand(expanded);
}

// What running a line holds beyond its characters, counted in what a script
// expands to: its copy, its place in the list of its lines and its words.
// Without it a script of empty lines would expand to a byte a line.
constexpr std::size_t LINE_COST = 64;
// And what a file loaded or saved costs beyond its bytes: its block.
constexpr std::size_t FILE_COST = StringFile::CStringFile::BLOCK_SIZE + 1;

// The script's variable, or null after the message that it is missing.
Lists::CExtendedStringKey* findScript(CString const& name)
{
    Lists::CExtendedStringKey* const script = parser.findVar(variableOf(name));
    if (script == nullptr)
        print("unable to find script '" + name + "'");
    return script;
}

}  // namespace

void recordLine(CString const& line)
{
    if (line.Length() == 0) {
        parser.set(variableOf(recording_to), record_content, CExtendedParser::FIXED);
        print("recording ended");
        recording = false;
        return;
    }
    if (record_content.Length() != 0)
        record_content += '\n';
    record_content += line;
    print(">" + line);
}

namespace Commands {

void loadScript(CString const& name, CString const& file)
{
    CString path;
    if (!acceptName(name) || !scriptPath(file, path))
        return;
    StringFile::CStringFile source(0);
    if (!source.open(path)) {
        print("unable to open file " + path);
        return;
    }
    // Gathered where appending costs what is appended, then made one text.
    std::string lines;
    CString line;
    while (source >> line) {
        lines.append(line.c_str(), line.Length());
        lines += '\n';
    }
    CString content;
    content.SetLength(static_cast<unsigned int>(lines.size()));
    lines.copy(content.c_str(), lines.size());
    if (!expandRead(content, content.Length() + FILE_COST))
        return;
    // Scripts are made by the program, so users cannot change them with `set`.
    parser.set(variableOf(name), content, CExtendedParser::FIXED);
    print("script '" + name + "' loaded from '" + path + "'");
}

void saveScript(CString const& name, CString const& file)
{
    CString path;
    if (!scriptPath(file, path))
        return;
    Lists::CExtendedStringKey const* const script = findScript(name);
    if (script == nullptr)
        return;
    if (execution.running() && !execution.expand(script->value.Length() + FILE_COST))
        return;
    StringFile::CStringFile target(0);
    if (!target.create(path)) {
        print("unable to create file " + path);
        return;
    }
    target << script->value;
    target.close();
    print("script '" + name + "' saved to '" + path + "'");
}

// From a copy of the text, so a line may change or erase the script itself.
// Its lines are taken in turn, not cut off the front of the rest, so a long
// script runs in time in proportion to its length.
void executeScript(CString const& name)
{
    if (execution.aborted())
        return;
    Lists::CExtendedStringKey const* const script = findScript(name);
    if (script == nullptr)
        return;
    CExecution::CLevel const level(execution);
    CString const text = script->value;
    std::string_view const all(text.c_str(), text.Length());
    // A line feed counts only before the first 0 byte, where the parser
    // stops reading a line.
    std::string_view const ends = all.substr(0, all.find('\0'));
    std::size_t const lines = static_cast<std::size_t>(std::count(ends.begin(), ends.end(), '\n')) + 1;
    if (!expandRead(text, all.size() + LINE_COST * lines))
        return;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t const end = ends.find('\n', at);
        if (end == std::string_view::npos) {
            bool const done = parser.parse(std::string(all.substr(at)).c_str());
            if (execution.aborted())
                return;
            if (!done)
                print("script-error: " + parser.getErrorStr());
            print("script executed");
            return;
        }
        bool const done = parser.parse(std::string(all.substr(at, end - at)).c_str());
        if (execution.aborted())
            return;
        if (!done) {
            print("script-error: " + parser.getErrorStr());
            print("aborting execution.");
            return;
        }
        at = end + 1;
    }
}

void eraseScript(CString const& name)
{
    if (findScript(name) == nullptr)
        return;
    parser.unsetIgnoreProtection(variableOf(name));
    print("script '" + name + "' erased");
}

void recordScript(CString const& name)
{
    if (!acceptName(name))
        return;
    print("recording script '" + name + "'. enter an empty line to finish recording");
    recording = true;
    recording_to = name;
    record_content = CString();
}

}  // namespace Commands

}  // namespace HUD

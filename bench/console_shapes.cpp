// The console's readers and the shader texts, each on the shape of input
// that costs it most per byte: a long script loaded with script.load, one
// line that makes folders and enters them level after level, "[object]"
// repeated in a shader file, and the listing of a source of many lines;
// and the console's lists on the orders that cost a sorted array most:
// variables whose names share the buckets of a table keyed by their hashes,
// notes (notes.10 goes between notes.1 and notes.2), names set in
// descending order, names unset from the first; and scripts that each run
// the next one twice.
//
// Shape/<name> times each at n and 8n (a ratio of about 8 is linear).
// Size/<name>/<bytes> runs it once at the size given, so that a process
// running just that benchmark shows the reader's peak memory in its own.
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/shape_ratio.h"
#include "client/env_console.h"
#include "client/env_scripts.h"
#include "include/io/name_index.h"
#include "include/io/parser.h"
#include "include/vyn/vyn_shader.h"

namespace {

std::string repeated(std::string const& unit, std::size_t size)
{
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    return text;
}

// Lines of one character: the most lines a byte count can hold (empty
// lines are skipped by the reader).
std::string longScript(std::size_t size)
{
    return repeated("x\n", size);
}

// The client's scripts folder, in a working directory of the benchmark's own.
class ScriptFolder {
public:
    ScriptFolder()
        : folder(std::filesystem::temp_directory_path() / ("gd_bench_scripts_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(folder / "scripts");
        std::filesystem::current_path(folder);
        HUD::createCommandSet();
    }
    ~ScriptFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(folder.parent_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    // The file is written in the timed part too: a linear cost.
    void load(std::string const& content)
    {
        std::ofstream("scripts/long.txt", std::ios::binary) << content;
        HUD::Commands::loadScript("long", "long.txt");
    }

private:
    std::filesystem::path folder;
};

void loadScript(std::string const& content)
{
    static ScriptFolder scripts;
    scripts.load(content);
}

// "set a1 folder;cd a1;set a2 folder;cd a2;...": every level one deeper.
std::string deepFolders(std::size_t size)
{
    std::string line;
    for (unsigned int level = 1; line.size() < size; ++level) {
        std::string const name = std::to_string(level);
        line += "set a" + name + " folder;cd a" + name + ";";
    }
    return line;
}

// The client's two commands that the line uses, on a command space of its own.
CExtendedParser* running = nullptr;

void setVariable(CString const& name, CString const& value)
{
    running->set(name, value);
}

void changeDirectory(CString const& folder)
{
    running->focus(folder);
}

void runLine(std::string const& line)
{
    CExtendedParser space;
    space.add("set variable value", setVariable);
    space.add("cd folder", changeDirectory);
    space.finalize();
    running = &space;
    space.parse(line.c_str());
    running = nullptr;
}

// The lines of a text, each run through a command space with the client's
// set, unset and note, the way the client runs them: one parse a line.
unsigned int notes = 0;

void setIn(CString const& name, CString const& value)
{
    running->set(name, value);
}

void unsetIn(CString const& name)
{
    running->unset(name);
}

void noteIn(CString const& content)
{
    running->set("notes." + CString(notes++), content, 0);
}

void runLines(std::string const& text)
{
    CExtendedParser space;
    space.add("set variable value", setIn);
    space.add("unset variable", unsetIn);
    space.add("note content", noteIn);
    space.set("notes", "folder", CExtendedParser::FIXED);
    space.finalize();
    running = &space;
    notes = 0;
    std::string_view rest(text);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
        space.parse(std::string(rest.substr(0, end)).c_str());
    running = nullptr;
}

// "set <name> x" lines of names whose hashes are congruent modulo the bucket
// count a table keyed by those hashes (hashed as themselves) has for them.
// A name is a prefix and a suffix of four characters each: the hash of the
// whole is the prefix's times a constant plus the suffix's, modulo the
// hash's prime, so suffixes filed by their hash modulo the bucket count give
// the few that make each prefix's name fall in bucket 0.
std::string collidingNames(std::size_t size)
{
    std::size_t const count = size / 15;
    std::unordered_map<std::uint64_t, unsigned int> plain;
    for (std::size_t i = 0; i < count; ++i)
        plain[i] = 0;
    std::uint64_t const buckets = plain.bucket_count();
    constexpr std::uint64_t prime = (std::uint64_t{1} << 61) - 1;
    std::string_view const letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto word = [&](std::size_t i) {
        std::string text(4, ' ');
        for (char& c : text) {
            c = letters[i % letters.size()];
            i /= letters.size();
        }
        return text;
    };
    std::vector<std::vector<std::uint32_t>> suffixes(buckets);
    for (std::uint32_t i = 0; i < 8 * buckets; ++i)
        suffixes[CNameHash::of(word(i)).value % buckets].push_back(i);
    std::string lines;
    std::size_t made = 0;
    for (std::size_t i = 0; made < count; ++i) {
        std::string const prefix = word(i);
        CNameHash const head = CNameHash::of(prefix);
        std::uint64_t const scaled = head.then(CNameHash{0, CNameHash::of(word(0)).power}).value;
        // The whole is scaled + suffix, or that less the prime when it passes it.
        std::uint64_t const plainEnd = (buckets - scaled % buckets) % buckets;
        std::uint64_t const wrappedEnd = (prime % buckets + buckets - scaled % buckets) % buckets;
        std::vector<std::uint64_t> ends{plainEnd};
        if (wrappedEnd != plainEnd)
            ends.push_back(wrappedEnd);
        for (std::uint64_t const wanted : ends) {
            for (std::uint32_t const s : suffixes[wanted]) {
                std::string const name = prefix + word(s);
                if (made < count && CNameHash::of(name).value % buckets == 0) {
                    lines += "set " + name + " x\n";
                    ++made;
                }
            }
        }
    }
    return lines;
}

// "k" and the number in eight digits: names in the order of their numbers.
std::string numberedName(std::size_t i)
{
    std::string const number = std::to_string(i);
    std::string name = "k";
    if (number.size() < 8)
        name.append(8 - number.size(), '0');
    return name.append(number);
}

// "set <name> x" lines, the names in descending order.
std::string descendingNames(std::size_t size)
{
    std::size_t const count = size / 17;
    std::string lines;
    for (std::size_t i = count; i-- > 0;)
        lines += "set " + numberedName(i) + " x\n";
    return lines;
}

// "note x" lines.
std::string noteLines(std::size_t size)
{
    return repeated("note x\n", size);
}

// Names set in ascending order, then unset from the first.
std::string unsetFromTheFirst(std::size_t size)
{
    std::size_t const count = size / 32;
    std::string sets, unsets;
    for (std::size_t i = 0; i < count; ++i) {
        std::string const name = numberedName(i);
        sets += "set " + name + " x\n";
        unsets += "unset " + name + "\n";
    }
    return sets + unsets;
}

// Scripts s0 .. s19, each running the next twice (the last runs "cd.."
// twice), and a line of "cd.." with a word that fills each to a twentieth
// of the size: 2^20 runs of a script, whatever the size.
constexpr char SCRIPT_CUT = 0x1E;

std::string doublingScripts(std::size_t size)
{
    constexpr unsigned int levels = 20;
    std::string scripts;
    for (unsigned int i = 0; i < levels; ++i) {
        std::string next = "cd..";
        if (i + 1 < levels)
            next.assign("script.execute s").append(std::to_string(i + 1));
        std::string script = next + "\n" + next + "\ncd..";
        std::size_t const filled = size / levels;
        if (script.size() + 1 < filled) {
            std::size_t const word = filled - script.size() - 1;
            script.append(" ").append(word, 'x');
        }
        scripts.append(script).append("\n").append(1, SCRIPT_CUT);
    }
    return scripts;
}

// Stores the scripts in the client's console, executes s0 and forgets what it printed.
void executeScripts(std::string const& scripts)
{
    static bool const commands = [] {
        HUD::createCommandSet();
        return true;
    }();
    (void)commands;
    std::string_view rest(scripts);
    for (unsigned int i = 0; !rest.empty(); ++i) {
        std::size_t const cut = rest.find(SCRIPT_CUT);
        HUD::parser.set(("script.s" + std::to_string(i)).c_str(), std::string(rest.substr(0, cut)).c_str(),
                        CExtendedParser::FIXED);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
    }
    HUD::Commands::executeScript("s0");
    HUD::console.lines.clear();
}

std::string repeatedObjects(std::size_t size)
{
    return repeated("[object]", size);
}

void splitSections(std::string const& text)
{
    CString vertex, fragment;
    VynGLShaderObject::splitSections(text.c_str(), vertex, fragment);
}

// Many short lines and one bad token: what a failed compile lists.
std::string failedSource(std::size_t size)
{
    return repeated("x\n", size) + "@\n";
}

void listSource(std::string const& source)
{
    benchmark::DoNotOptimize(VynGLShaderObject::numberedListing(source.c_str()));
}

struct Reader {
    char const* name;
    std::size_t n;  // of the ratio
    std::function<std::string(std::size_t)> make;
    std::function<void(std::string const&)> read;
    std::vector<std::size_t> sizes;  // of the figures
};

bool const registered = [] {
    std::vector<Reader> const readers{
        {"script_load", 128 << 10, longScript, loadScript, {300 << 10}},
        {"deep_focus", 2 << 10, deepFolders, runLine, {5 << 10, 20 << 10, 100 << 10}},
        {"object_sections", 4 << 20, repeatedObjects, splitSections, {300 << 10}},
        {"shader_listing", 64 << 10, failedSource, listSource, {25 << 10, 100 << 10}},
        {"colliding_names", 150 << 10, collidingNames, runLines, {150 << 10, 1200 << 10}},
        {"note_lines", 1 << 20, noteLines, runLines, {1 << 20, 8 << 20}},
        {"descending_names", 1 << 20, descendingNames, runLines, {1 << 20, 8 << 20}},
        {"unset_from_the_first", 1 << 20, unsetFromTheFirst, runLines, {1 << 20, 8 << 20}},
        {"doubling_scripts", 1129, doublingScripts, executeScripts, {1129, 8 * 1129}},
    };
    std::vector<ShapeRatio::Shape> shapes;
    for (Reader const& reader : readers) {
        shapes.push_back({reader.name, reader.n, reader.make, reader.read});
        for (std::size_t size : reader.sizes) {
            std::string const name = std::string("Size/") + reader.name + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(name.c_str(), [reader, size](benchmark::State& state) {
                std::string const input = reader.make(size);
                for (auto _ : state)
                    reader.read(input);
                state.counters["bytes"] = static_cast<double>(input.size());
            })->Unit(benchmark::kMillisecond)->Iterations(1);
        }
    }
    ShapeRatio::add(std::move(shapes));
    return true;
}();

}  // namespace

// The console's readers and the shader texts, each on the shape of input
// that costs it most per byte: a long script loaded with script.load, one
// line that makes folders and enters them level after level, "[object]"
// repeated in a shader file, and the listing of a source of many lines.
//
// Shape/<name> times each at n and 8n (a ratio of about 8 is linear).
// Size/<name>/<bytes> runs it once at the size given, so that a process
// running just that benchmark shows the reader's peak memory in its own.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/shape_ratio.h"
#include "client/env_console.h"
#include "client/env_scripts.h"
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

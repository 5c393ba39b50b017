// Configuration reader: import speed of a generated 1 MiB file (bytes per
// second) and dotted-key lookups against the tree it builds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "include/io/config.h"

namespace {

constexpr std::size_t TARGET_SIZE = 1 << 20;
constexpr unsigned KEYS_PER_SECTION = 20;
constexpr unsigned LOOKUPS = 100000;

struct GeneratedFile {
    GeneratedFile()
    {
        // The random number keeps runs at the same time from writing or removing each other's
        // file.
        path = (std::filesystem::temp_directory_path() /
                ("gd_bench_config_" + std::to_string(std::random_device{}()) + ".cfg"))
                   .string();
        std::string text = "// generated configuration\r\n[definitions]\r\n(colours) = {\"red\", \"green\", \"blue\"}\r\n";
        // The size is tested only between sections, so the text ends with a whole section and runs
        // a little past 1 MiB; `size` keeps the real length for the throughput figure.
        for (unsigned section = 0; text.size() < TARGET_SIZE; ++section) {
            std::string const name = "Section" + std::to_string(section);
            text += "[" + name + "]\r\n";
            text += "/* section " + std::to_string(section) + " */\r\n";
            for (unsigned k = 0; k < KEYS_PER_SECTION; ++k) {
                std::string const key = "Key" + std::to_string(k);
                // Five keys of each kind per section: integer, quoted text with a trailing
                // comment, number list, and a list that refers to the (colours) definition.
                // Section 2, k = 4 gives "Key4 = 66".
                switch (k % 4) {
                case 0: text += key + " = " + std::to_string(section * 31 + k) + "\r\n"; break;
                case 1: text += key + " := \"text value " + std::to_string(k) + "\" // note\r\n"; break;
                case 2: text += key + " = {1.5, 2, 3.25, 4}\r\n"; break;
                default: text += key + " = {(colours), \"white\"}\r\n"; break;
                }
                keys.push_back(name + "." + key);
            }
        }
        // The temporary stream is closed at the end of this statement, so the whole text is
        // written before a benchmark opens the file.
        std::ofstream(path, std::ios::binary) << text;
        size = text.size();
    }
    ~GeneratedFile() { std::remove(path.c_str()); }

    std::string path;
    std::size_t size = 0;
    std::vector<std::string> keys;
};

GeneratedFile& generated()
{
    // One file serves both benchmarks, whichever runs first, and is removed when the static is
    // destroyed at exit.
    static GeneratedFile file;
    return file;
}

void BM_ImportOneMebibyte(benchmark::State& state)
{
    GeneratedFile& file = generated();
    for (auto _ : state) {
        // A new object per iteration, so that no import meets the tree of the one before; its
        // construction and destruction are timed too.
        CConfigFile config;
        bool const imported = config.import(file.path.c_str());
        benchmark::DoNotOptimize(imported);
        if (!imported)
            state.SkipWithError("import failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_ImportOneMebibyte)->Unit(benchmark::kMillisecond);

void BM_DottedKeyLookups(benchmark::State& state)
{
    GeneratedFile& file = generated();
    CConfigFile config;
    config.import(file.path.c_str());
    std::vector<CString> keys;
    // The fixed seed gives the same key sequence in every run. The keys become CString here, so
    // the timed loop does not pay for the conversion.
    std::mt19937 random(7);
    for (unsigned i = 0; i < LOOKUPS; ++i)
        keys.emplace_back(file.keys[random() % file.keys.size()].c_str());
    for (auto _ : state) {
        int sum = 0;
        for (CString const& key : keys)
            sum += config.getInt(key, 1);
        benchmark::DoNotOptimize(sum);
    }
    // One iteration is LOOKUPS lookups, so the rate reported is per single lookup.
    state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}
BENCHMARK(BM_DottedKeyLookups)->Unit(benchmark::kMillisecond);

}  // namespace

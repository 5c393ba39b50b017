// Tokenizing throughput on 1 MiB of configuration-like text, cut line by line
// as the configuration reader does (a fresh state per line, operators,
// brackets and quotes), and as one text with the default settings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/list/stringlist.h"

namespace {

using Lists::CStringList;

// Built once, on the first call, and shared by both benchmarks, so they cut the same lines and
// later calls cost nothing but the reference.
std::vector<std::string> const& configLines()
{
    static std::vector<std::string> const lines = [] {
        // Between them the samples exercise two-character operators, nested brackets, escaped
        // quotes and an operator inside quotes.
        char const* const samples[] = {
            "ScreenWidth = 1024",
            "Title := 'Glimmerdeep \\'deep\\' view'",
            "Modes = (640, 480, 800, 600, 1024, 768)",
            "Palette.Choices += [\"red\", \"green\", {blue = 3}]",
            "Speed *= 1.25",
            "name = \"a key with = inside\"",
            "FullScreen = true",
        };
        std::vector<std::string> out;
        std::size_t total = 0;
        // Stops after the line that brings the total to 1 MiB or past it. The extra byte per line
        // stands for the newline that WholeTextDefaults appends.
        for (unsigned int i = 0; total < (1u << 20); ++i) {
            std::string line = samples[i % std::size(samples)];
            // Seven samples against a period of three give 21 different lines before the text
            // repeats: sample 0 is indented at i = 0 but not at i = 7.
            line.insert(0, i % 3 == 0 ? "  " : "");
            total += line.size() + 1;
            out.push_back(std::move(line));
        }
        return out;
    }();
    return lines;
}

void configure(CStringList& list)
{
    list.config.operators = "= := += -= *= /=";
    list.config.openBrackets = "([{";
    list.config.closeBrackets = ")]}";
    list.config.quotes = "\"'";
    list.config.escapes = "\\";
    list.config.trimChars = " ";
    list.config.separators = "";
}

void ConfigLines(benchmark::State& bench)
{
    CStringList list;
    // Configured once, outside the timed loop; clear() runs before each line, so the settings have
    // to outlast it.
    configure(list);
    std::size_t bytes = 0;
    for (auto const& line : configLines())
        bytes += line.size() + 1;
    for (auto _ : bench) {
        for (auto const& line : configLines()) {
            list.clear();
            CStringList::State state(static_cast<unsigned int>(line.size()));
            list.split(state, line.c_str());
            list.finalize(state);
            benchmark::DoNotOptimize(list.count());
        }
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * bytes));
}
BENCHMARK(ConfigLines)->Unit(benchmark::kMillisecond);

void WholeTextDefaults(benchmark::State& bench)
{
    std::string text;
    for (auto const& line : configLines())
        text += line + "\n";
    for (auto _ : bench) {
        // The constructor does the tokenizing, so building and destroying the list are part of the
        // measured time.
        CStringList list(text.c_str());
        benchmark::DoNotOptimize(list.count());
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(WholeTextDefaults)->Unit(benchmark::kMillisecond);

}  // namespace

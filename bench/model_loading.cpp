// Loading model files: the client's tree and a 100,000-triangle model, in
// bytes of file per second, beside reading the same file's chunk tree whole
// (the reference: the chunk reading any loader needs, and no model work).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "include/io/riff_chunk.h"
#include "include/structure/structure.h"
#include "tools/tree_content.h"

namespace {

// The two models, written once into files of this run and removed at its end.
class CModelFiles {
public:
    CModelFiles()
    {
        std::string const stem = (std::filesystem::temp_directory_path() / "bench-model-").string() +
                                 std::to_string(::getpid());
        paths[0] = stem + "-tree.cgs";
        paths[1] = stem + "-dense.cgs";
        ModelWriter::save(TreeContent::tree(), paths[0].c_str());
        ModelWriter::save(TreeContent::denseModel(100000), paths[1].c_str());
    }
    ~CModelFiles()
    {
        for (std::string const& path : paths)
            std::filesystem::remove(path);
    }

    std::string paths[2];
};

std::string const& modelFile(bool dense)
{
    static CModelFiles const files;
    return files.paths[dense ? 1 : 0];
}

void setBytes(benchmark::State& state, std::string const& path)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_LoadModel(benchmark::State& state)
{
    std::string const& path = modelFile(state.range(0) != 0);
    for (auto _ : state) {
        CVStructure<CVStdDef> structure;
        if (!structure.loadFromFile(path.c_str()))
            state.SkipWithError("the model does not load");
        benchmark::DoNotOptimize(structure.radius);
    }
    setBytes(state, path);
}

void BM_ReadChunkTree(benchmark::State& state)
{
    std::string const& path = modelFile(state.range(0) != 0);
    for (auto _ : state) {
        CRiffChunk root;
        if (!root.loadFromFile(path.c_str()))
            state.SkipWithError("the chunk tree does not load");
        benchmark::DoNotOptimize(root.first());
    }
    setBytes(state, path);
}

BENCHMARK(BM_LoadModel)->ArgName("dense")->Arg(0)->Arg(1);
BENCHMARK(BM_ReadChunkTree)->ArgName("dense")->Arg(0)->Arg(1);

}  // namespace

// bzip2 decompression of a texture-sized payload through bz2::decompress
// against calling libbz2 directly: the wrapper should add nothing measurable.
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <vector>

#include "include/io/bzip2.h"

namespace {

struct Payload {
    std::vector<unsigned char> plain;
    std::vector<unsigned char> packed;

    Payload() : plain(256 * 256 * 3)
    {
        // A smooth gradient with some noise, like a terrain texture face.
        unsigned int seed = 12345;
        // With i up to 196607, i / 3 % 256 is the column and i / 768 the row, so their mean stays
        // within 0..255. The top three seed bits add 0..7, and the cast wraps a sum past 255: 255
        // + 7 = 262 is stored as 6.
        for (unsigned int i = 0; i < plain.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            plain[i] = static_cast<unsigned char>((i / 3 % 256 + i / 768) / 2 + (seed >> 29));
        }
        // bzip2 output can be larger than its input, by at most 1% plus 600 bytes: 196608 bytes
        // need room for 199174. The buffer is cut to the compressed length afterwards.
        packed.resize(plain.size() + plain.size() / 100 + 600);
        unsigned int length = static_cast<unsigned int>(packed.size());
        bz2::compress(plain.data(), static_cast<unsigned int>(plain.size()), packed.data(), length);
        packed.resize(length);
    }
};

Payload const& payload()
{
    // Built on the first call, which both benchmarks make before their timed loop, so compression
    // is not measured and both decompress the same bytes.
    static Payload const instance;
    return instance;
}

void Wrapper(benchmark::State& state)
{
    Payload const& p = payload();
    std::vector<unsigned char> out(p.plain.size());
    for (auto _ : state) {
        unsigned int length = static_cast<unsigned int>(out.size());
        bool ok = bz2::decompress(p.packed.data(), static_cast<unsigned int>(p.packed.size()), out.data(), length);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void Direct(benchmark::State& state)
{
    Payload const& p = payload();
    std::vector<unsigned char> out(p.plain.size());
    for (auto _ : state) {
        // Set anew in every iteration: the library reads the buffer's capacity from it and
        // overwrites it with the decompressed size.
        unsigned int length = static_cast<unsigned int>(out.size());
        int code = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                                              const_cast<char*>(reinterpret_cast<char const*>(p.packed.data())),
                                              static_cast<unsigned int>(p.packed.size()), 0, 0);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

}  // namespace

BENCHMARK(Wrapper);
BENCHMARK(Direct);

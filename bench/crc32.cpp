// CRC-32 throughput against the system zlib on the same buffers.
#include <benchmark/benchmark.h>

#include <vector>

#include "include/general/crc32.h"

// zlib's crc32 under a name of its own: its global name is our namespace.
namespace zlib {
// Measures checksum throughput in bytes per second for the project's getChecksum and for zlib's
// crc32, on buffers of 64 bytes and 1 MiB. Both benchmarks take identical generated bytes from
// buffer, and the zlib one compares the two results before timing, so a mismatch is reported as an
// error in place of a speed.
extern "C" unsigned long crc32(unsigned long crc, const unsigned char* buf, unsigned int len);
}

namespace {

std::vector<unsigned char> buffer(std::size_t size)
{
    std::vector<unsigned char> b(size);
    unsigned int x = 1;
    for (unsigned char& c : b) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of this generator repeat quickly; the lowest
        // one merely alternates.
        c = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

void BM_GetChecksum(benchmark::State& state)
{
    const auto b = buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32::getChecksum(b.data(), static_cast<unsigned int>(b.size())));
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto b = buffer(static_cast<std::size_t>(state.range(0)));
    if (zlib::crc32(0, b.data(), static_cast<unsigned int>(b.size())) !=
        crc32::getChecksum(b.data(), static_cast<unsigned int>(b.size())))
        state.SkipWithError("checksums differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(zlib::crc32(0, b.data(), static_cast<unsigned int>(b.size())));
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_GetChecksum)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(1 << 20);

// Decoding a 512 x 512 RGBA face per image-record codec, beside libbz2
// decompressing the same raw bytes directly (the reference), and encoding per
// codec. Items are pixels, so items per second read as pixels per second.
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <vector>

#include "include/general/random.h"
#include "include/image/image.h"
#include "include/image/image_record.h"

namespace {

// Times decoding and encoding of one synthetic image through three record codecs, with a direct
// libbz2 call as the baseline. face builds the image once and recordOf composes one record per
// codec from it on first request; both keep their result in function statics, so later benchmarks
// reuse it. decode reads the header once and times only the payload, whereas encode composes a
// whole record in each iteration. The record_bytes counter sets the size of a record beside its
// speed.
constexpr unsigned int Side = 512;
constexpr unsigned int Pixels = Side * Side;

// HUD-like art: 8 x 8 blocks of 200 colours with a sprinkling of noise, so
// that the palette codec has both uniform blocks and detail.
CImage const& face()
{
    static CImage const image = [] {
        CImage made(Side, Side, 4);
        CRandom random(99);
        for (unsigned int y = 0; y < Side; ++y)
            for (unsigned int x = 0; x < Side; ++x) {
                // The integer divisions keep the value constant within a block, and the modulus
                // keeps it in 0 to 199: the block at x = 8, y = 0 gets 7, the one at x = 504, y =
                // 504 gets 1260 % 200 = 60.
                unsigned int const colour = (x / 8 * 7 + y / 8 * 13) % 200;
                // The low five bits are all zero for about one pixel in 32, which then has its
                // green value raised by one.
                unsigned char const noise = (random.get() & 31) == 0 ? 1 : 0;
                // Green wraps modulo 256 in the cast, so colour 100 gives 300 and is stored as 44;
                // 255 - colour stays within 56 to 255.
                made.set(x, y, static_cast<unsigned char>(colour), static_cast<unsigned char>(colour * 3 + noise),
                         static_cast<unsigned char>(255 - colour), 220);
            }
        return made;
    }();
    return image;
}

std::vector<unsigned char> const& recordOf(unsigned char codec)
{
    static std::vector<unsigned char> records[3];
    // The codec number is also the index, so it must be below 3.
    if (records[codec].empty())
        ImageRecord::compose(face(), codec, records[codec]);
    return records[codec];
}

void decode(benchmark::State& state, unsigned char codec)
{
    std::vector<unsigned char> const& record = recordOf(codec);
    SImageRecordHeader const header = ImageRecord::readHeader(record.data());
    CImage image;
    for (auto _ : state) {
        // The payload starts right after the fixed-size header, so both the pointer and the length
        // are moved by HeaderSize.
        bool const ok = ImageRecord::decode(header, record.data() + ImageRecord::HeaderSize,
                                            static_cast<unsigned int>(record.size() - ImageRecord::HeaderSize),
                                            image) == ImageRecord::Decoded::Ok;
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * Pixels);
    state.counters["record_bytes"] = static_cast<double>(record.size());
}

void BM_DecodeRaw(benchmark::State& state) { decode(state, ImageRecord::Raw); }
void BM_DecodePaletteQuadtree(benchmark::State& state) { decode(state, ImageRecord::PaletteQuadtree); }
void BM_DecodeBzip2(benchmark::State& state) { decode(state, ImageRecord::Bzip2); }

// The reference: libbz2 on the codec-2 payload, straight into a buffer.
void BM_PlainBzip2Decompress(benchmark::State& state)
{
    std::vector<unsigned char> const& record = recordOf(ImageRecord::Bzip2);
    // The buffer must hold the whole output, since libbz2 reports an error when it is too small
    // and does not enlarge it.
    std::vector<char> out(face().size());
    for (auto _ : state) {
        // libbz2 reads the capacity from this variable and overwrites it with the length produced,
        // so it is set again for every call.
        unsigned int length = static_cast<unsigned int>(out.size());
        // The source parameter is a non-const pointer though the data is only read, hence the
        // const_cast. The two closing zeros select the faster, larger-memory algorithm and no
        // diagnostics.
        int const code = BZ2_bzBuffToBuffDecompress(
            out.data(), &length,
            const_cast<char*>(reinterpret_cast<char const*>(record.data() + ImageRecord::HeaderSize)),
            static_cast<unsigned int>(record.size() - ImageRecord::HeaderSize), 0, 0);
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * Pixels);
}

void encode(benchmark::State& state, unsigned char codec)
{
    // Declared outside the loop because its size is reported after the last iteration.
    std::vector<unsigned char> record;
    for (auto _ : state) {
        bool const ok = ImageRecord::compose(face(), codec, record);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * Pixels);
    state.counters["record_bytes"] = static_cast<double>(record.size());
}

void BM_EncodeRaw(benchmark::State& state) { encode(state, ImageRecord::Raw); }
void BM_EncodePaletteQuadtree(benchmark::State& state) { encode(state, ImageRecord::PaletteQuadtree); }
void BM_EncodeBzip2(benchmark::State& state) { encode(state, ImageRecord::Bzip2); }

}  // namespace

BENCHMARK(BM_PlainBzip2Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePaletteQuadtree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBzip2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePaletteQuadtree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBzip2)->Unit(benchmark::kMillisecond);

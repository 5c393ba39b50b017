// Image scaling and resampling throughput in megapixels per second (source pixels)
// on a 1024 x 1024 RGBA image.
#include <benchmark/benchmark.h>

#include "include/image/image.h"

namespace {

// Times halving, doubling and resampling of one generated four-channel image. The operations
// change the image in place, so run gives each iteration a fresh copy of the source, made while
// the timer is paused, and passes it to the operation given by the benchmark.
CImage source()
{
    CImage image(1024, 1024, 4);
    unsigned int x = 1;
    for (unsigned int i = 0; i < image.size(); ++i) {
        x = x * 1103515245u + 12345u;
        image.getData()[i] = static_cast<unsigned char>(x >> 16);
    }
    return image;
}

template <class Operation>
void run(benchmark::State& state, Operation operation)
{
    const CImage original = source();
    for (auto _ : state) {
        state.PauseTiming();
        CImage image(original);
        state.ResumeTiming();
        operation(image);
        benchmark::DoNotOptimize(image.getData());
    }
    // Each iteration counts as 1.048576 megapixels, whatever size the result has, and kIsRate
    // divides the total by the measured time: 100 iterations in 0.5 s show about 209.7.
    state.counters["MPixel/s"] = benchmark::Counter(1024.0 * 1024.0 / 1e6 * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void BM_ScaleHalf(benchmark::State& state)
{
    run(state, [](CImage& i) { i.scaleHalf(); });
}

void BM_ScaleXHalf(benchmark::State& state)
{
    run(state, [](CImage& i) { i.scaleXHalf(); });
}

void BM_ScaleDouble(benchmark::State& state)
{
    run(state, [](CImage& i) { i.scaleDouble(); });
}

void BM_ScaleXDouble(benchmark::State& state)
{
    run(state, [](CImage& i) { i.scaleXDouble(); });
}

// Ratios between one half and two go through the area sampler.
void BM_Resample(benchmark::State& state)
{
    // The width shrinks by 800 / 1024 = 0.78 and the height grows by 1200 / 1024 = 1.17, so both
    // ratios stay in that range.
    run(state, [](CImage& i) { i.resample(800, 1200); });
}

void BM_ResampleNormalMap(benchmark::State& state)
{
    run(state, [](CImage& i) { i.setNormalMap(true); i.resample(800, 1200); });
}

}  // namespace

BENCHMARK(BM_ScaleHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleXHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleXDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleNormalMap)->Unit(benchmark::kMillisecond);

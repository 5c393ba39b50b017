// Sphere tests per second against a camera's view volume, beside a plain
// loop over six planes with precomputed offsets on the same spheres; the
// ratio of their rates is the figure. The terrain's cast asks this thousands
// of times a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "include/vyn/vyn_camera.h"

namespace {

struct Sphere {
    float centre[3];
    float radius;
};

// Spheres around the eye, about a third of them visible.
std::vector<Sphere> const& spheres()
{
    static std::vector<Sphere> const all = [] {
        std::vector<Sphere> out(4096);
        unsigned int x = 1;
        auto next = [&x](float lo, float hi) {
            x = x * 1103515245u + 12345u;
            return lo + (hi - lo) * static_cast<float>((x >> 8) & 0xFFFF) / 65535.0f;
        };
        for (Sphere& s : out)
            s = {{next(-200, 200), next(-200, 200), next(-300, 50)}, next(0.5f, 20)};
        return out;
    }();
    return all;
}

VynVisualVolume<float> cameraVolume()
{
    VynAngularCamera<float> camera;
    camera.make(1.333f, 1, 1000, 60);
    VectorMath::_v3(camera.position, 5, 10, 20);
    camera.alterAngles(-10, 20, 0);
    return *camera.resolveVolume();
}

void BM_VolumeVisible(benchmark::State& state)
{
    VynVisualVolume<float> const volume = cameraVolume();
    auto const& all = spheres();
    for (auto _ : state) {
        unsigned visible = 0;
        for (Sphere const& s : all)
            visible += volume.visible(s.centre, s.radius);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * all.size());
}

// The reference: the same six planes as (normal, offset) pairs.
void BM_PlainSixPlanes(benchmark::State& state)
{
    VynVisualVolume<float> const volume = cameraVolume();
    static constexpr unsigned char point[6] = {0, 4, 0, 1, 2, 3};
    float planes[6][4];
    for (unsigned p = 0; p < 6; ++p) {
        VectorMath::_copy3(volume.normals[p], planes[p]);
        planes[p][3] = VectorMath::_dot(volume.normals[p], volume.corners[point[p]]);
    }
    auto const& all = spheres();
    unsigned agree = 0;
    for (Sphere const& s : all) {
        bool inside = true;
        for (auto const& n : planes)
            inside = inside && n[0] * s.centre[0] + n[1] * s.centre[1] + n[2] * s.centre[2] - n[3] < s.radius;
        agree += inside == volume.visible(s.centre, s.radius);
    }
    if (agree != all.size())
        state.SkipWithError("the reference disagrees with the volume");
    for (auto _ : state) {
        unsigned visible = 0;
        for (Sphere const& s : all) {
            bool inside = true;
            for (auto const& n : planes)
                if (!(n[0] * s.centre[0] + n[1] * s.centre[1] + n[2] * s.centre[2] - n[3] < s.radius)) {
                    inside = false;
                    break;
                }
            visible += inside;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * all.size());
}

}  // namespace

BENCHMARK(BM_VolumeVisible);
BENCHMARK(BM_PlainSixPlanes);

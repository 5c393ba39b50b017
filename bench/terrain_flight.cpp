// The terrain's per-frame trace on the scripted flight over a planet built
// as the client builds one (orbit to a terrain-following low flight, a turn
// to the sky and back; tests/terrain_run/flight.h): the main thread's time
// per frame for the casts, the generation of the children they request,
// the deletion of dropped sectors and the resolve of neighbour levels.
// Counters: the median and the worst frame in milliseconds (the worst is
// the longest stall) with the sectors generated in it, and the sectors
// generated and dropped per flight.
//
// The reference beside it flies the same path on a pool of one worker, so
// the ratio of the two is what the pool gains.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/terrain_run/flight.h"
#include "tests/terrain_run/real_planet.h"

namespace {

void flight(benchmark::State& state, unsigned int workers)
{
    System::CThreadFamily pool(workers, nullptr, nullptr);
    RealPlanet::assignPolyCore(&pool);
    CScriptedFlight const script(TFlightScale{PLANET_RADIUS, PLANET_RADIUS, 20, 300});
    std::vector<double> frames;
    long long generated = 0, dropped = 0;
    double worst = 0, worstMade = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto planet = std::make_unique<RealPlanet>();
        buildRealPlanet(*planet, "Glimmer");
        long long const madeBefore = MyStatistics::made, aliveBefore = MyStatistics::sectors;
        state.ResumeTiming();
        for (unsigned int i = 0; i < script.frames(); ++i) {
            script.place(*planet, i);
            long long const madeFrame = MyStatistics::made;
            unsigned long long const start = CTimer::now();
            script.trace(*planet, i);
            double const ms = timer.toSecondsd(CTimer::now() - start) * 1000;
            frames.push_back(ms);
            if (ms > worst) {
                worst = ms;
                worstMade = static_cast<double>(MyStatistics::made - madeFrame);
            }
        }
        state.PauseTiming();
        long long const made = MyStatistics::made - madeBefore;
        generated += made;
        dropped += made - (MyStatistics::sectors - aliveBefore);
        planet.reset();
        state.ResumeTiming();
    }
    RealPlanet::assignPolyCore(nullptr);
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["worst_frame_generated"] = worstMade;
    state.counters["generated"] = benchmark::Counter(static_cast<double>(generated), benchmark::Counter::kAvgIterations);
    state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped), benchmark::Counter::kAvgIterations);
}

void BM_FlightOnThePool(benchmark::State& state) { flight(state, std::max(2u, std::thread::hardware_concurrency())); }
void BM_FlightOnOneWorker(benchmark::State& state) { flight(state, 1); }

BENCHMARK(BM_FlightOnThePool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlightOnOneWorker)->Unit(benchmark::kMillisecond);

}  // namespace

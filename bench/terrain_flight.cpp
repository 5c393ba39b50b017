// The terrain's per-frame trace on the scripted flight (orbit to low flight,
// a turn to the sky and back; tests/terrain_run/flight.h): the main thread's
// time per frame for the casts, the generation they request and the
// drain of the pipes. Counters: the median and the worst frame in
// milliseconds (the worst is the longest stall), and the sectors generated
// and dropped per flight.
//
// The reference beside it flies the same path on a pool of one worker, so
// the ratio of the two is what the pool gains.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/terrain_run/flight.h"
#include "tests/terrain_run/toy_planet.h"

namespace {

void flight(benchmark::State& state, unsigned int workers)
{
    System::CThreadFamily pool(workers, nullptr, nullptr);
    ToySector::Map::assignPolyCore(&pool);
    CScriptedFlight const script(TFlightScale{1000, 1000, 1, 58});
    std::vector<double> frames;
    long long generated = 0, dropped = 0;
    for (auto _ : state) {
        long long const madeBefore = ToySector::created, deletedBefore = ToySector::deleted;
        CToyPlanet planet(1000, FLIGHT_DEPTH);
        for (unsigned int i = 0; i < script.frames(); ++i) {
            unsigned long long const start = CTimer::now();
            script.fly(planet, i);
            frames.push_back(timer.toSecondsd(CTimer::now() - start) * 1000);
        }
        generated += ToySector::created - madeBefore - 20;
        state.PauseTiming();
        dropped += ToySector::deleted - deletedBefore;
        state.ResumeTiming();
    }
    ToySector::Map::assignPolyCore(nullptr);
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["generated"] = benchmark::Counter(static_cast<double>(generated), benchmark::Counter::kAvgIterations);
    state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped), benchmark::Counter::kAvgIterations);
}

void BM_FlightOnThePool(benchmark::State& state) { flight(state, std::max(2u, std::thread::hardware_concurrency())); }
void BM_FlightOnOneWorker(benchmark::State& state) { flight(state, 1); }

BENCHMARK(BM_FlightOnThePool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlightOnOneWorker)->Unit(benchmark::kMillisecond);

}  // namespace

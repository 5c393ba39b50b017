// Times a reader on one shape of input at n and at 8n bytes, in one run, and
// reports the ratio: a reader whose time grows in proportion to its input
// shows about 8, one that grows with the square about 64.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ShapeRatio {

struct Shape {
    std::string name;
    std::size_t n;                                  // the smaller size, in bytes
    std::function<std::string(std::size_t)> make;  // an input of about that many bytes
    std::function<void(std::string const&)> read;  // the reader under test
};

// Registers one benchmark a shape, "Shape/<name>", whose counters give the
// seconds at n and at 8n and their ratio.
inline void add(std::vector<Shape> shapes)
{
    for (Shape& shape : shapes) {
        benchmark::RegisterBenchmark(("Shape/" + shape.name).c_str(), [shape](benchmark::State& state) {
            std::string const small = shape.make(shape.n);
            std::string const large = shape.make(8 * shape.n);
            double smallSeconds = 0;
            double largeSeconds = 0;
            auto timed = [](std::function<void(std::string const&)> const& read, std::string const& input) {
                auto const start = std::chrono::steady_clock::now();
                read(input);
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            };
            for (auto _ : state) {
                smallSeconds += timed(shape.read, small);
                largeSeconds += timed(shape.read, large);
            }
            double const runs = static_cast<double>(state.iterations());
            state.counters["n_bytes"] = static_cast<double>(small.size());
            state.counters["n_s"] = smallSeconds / runs;
            state.counters["8n_s"] = largeSeconds / runs;
            state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
        })->Unit(benchmark::kMillisecond)->Iterations(3);
    }
}

}  // namespace ShapeRatio

// A small deterministic generator: the linear congruential generator of the
// C standard's example rand (seed * 1103515245 + 12345 modulo 2^32, output
// bits 16 to 30). Equal seeds give equal sequences on every machine.
#pragma once

#include <atomic>

class CRandom {
public:
    // Seeded from the clock.
    CRandom();
    explicit CRandom(unsigned int seed) : seed(seed) {}

    // Seeds from the clock; generators seeded in the same second differ.
    void randomize();
    void setSeed(unsigned int s) { seed = s; }

    // n steps without output.
    void advance(unsigned int n);
    // One step; the whole new state.
    unsigned int getSeed() { return step(); }

    // 0 .. 32767.
    unsigned int get() { return output(); }
    // 0 .. n; n must stay below 131076.
    unsigned int get(unsigned int n) { return (output() * (n + 1)) >> 15; }
    // lo .. hi for lo <= hi over fewer than 131076 values.
    int get(int lo, int hi);

    // 0 .. 1, both ends reachable.
    float getFloat() { return scaled<float>(0, 1); }
    float getFloat(float x) { return scaled<float>(0, x); }
    float getFloat(float a, float b) { return scaled<float>(a, b); }
    double getDouble() { return scaled<double>(0, 1); }
    double getDouble(double x) { return scaled<double>(0, x); }
    double getDouble(double a, double b) { return scaled<double>(a, b); }

    // Added to the clock by every clock-based seeding and increased by it;
    // starts at the calendar time of its first use.
    static std::atomic<unsigned int>& random_mod();

private:
    unsigned int step()
    {
        seed = seed * 1103515245u + 12345u;
        return seed;
    }

    unsigned int output() { return (step() >> 16) & 0x7FFFu; }

    // a + (b - a) * r / 32767, computed in extended precision and rounded
    // once to R.
    template <class R>
    R scaled(R a, R b)
    {
        const long double r = output();
        return static_cast<R>(a + (static_cast<long double>(b) - a) * r / 32767.0L);
    }

    unsigned int seed;
};

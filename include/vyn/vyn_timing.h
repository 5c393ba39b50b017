// The frame clock: updated once per frame by the engine's loop, read directly
// for the length of the last frame (`delta`) and a running clock (`clock`).
#pragma once

class VynTiming {
public:
    constexpr VynTiming() = default;

    // Takes the timer's frequency; until the first update `delta` reads 0.01 s.
    void initialize();
    // Measures the frame that ends now (the timer's ticks since its construction).
    void update();
    // The same step for a tick count given by the caller.
    void updateAt(long long now);

    long long ticksPerSecond = 0;
    long long lastTicks = 0;
    long long deltaTicks = 0;
    float delta = 0;
    float clock = 0;
};

extern constinit VynTiming vynTiming;

// The high-resolution clock: the monotonic clock of the system, read in ticks
// and converted to seconds and microseconds.
//
// Readings need no processor binding: the monotonic clock agrees on every
// processor, so a reading never changes the calling thread's affinity.
#pragma once

// Microseconds in `ticks` at `ticksPerSecond`, exact for every 64-bit tick
// count (whole seconds and the remainder are converted apart); 0 without a
// frequency.
unsigned long long ticksToMicroseconds(unsigned long long ticks, unsigned long long ticksPerSecond);

class CTimer {
public:
    // A clock that cannot be read is reported in a "timer-error" box; such a
    // timer then gives 0 seconds and 0 microseconds for every reading.
    CTimer();
    CTimer(CTimer const&) = delete;
    CTimer& operator=(CTimer const&) = delete;

    // Time since the last delta reading (or construction); these move the
    // mark and belong to one thread.
    float getDeltaf();
    double getDeltad();
    unsigned long long getDeltai();

    // Time since construction; safe from any thread.
    float getTimef() const;
    double getTimed() const;
    unsigned long long getTimei() const;

    // The raw counter.
    static unsigned long long now();
    // The raw counter in microseconds.
    unsigned long long netTime() const;
    static float netToSecondsf(unsigned long long const& microseconds);
    static double netToSecondsd(unsigned long long const& microseconds);

    long long getTicksPerSecond() const { return ticksPerSecond; }
    float toSecondsf(unsigned long long const& ticks) const;
    double toSecondsd(unsigned long long const& ticks) const;

private:
    unsigned long long takeDelta();

    float secondsPerTickf = 0;
    double secondsPerTickd = 0;
    long long ticksPerSecond = 0;
    unsigned long long startCount = 0;
    unsigned long long lastCount = 0;
};

// The one timer of the program, built on its first use from any thread.
CTimer& globalTimer();

// `timer` stands for globalTimer(): an empty constant, so it is usable from
// every other file's static initialisation, whatever the order of files.
class CGlobalTimer {
public:
    float getDeltaf() const { return globalTimer().getDeltaf(); }
    double getDeltad() const { return globalTimer().getDeltad(); }
    unsigned long long getDeltai() const { return globalTimer().getDeltai(); }
    float getTimef() const { return globalTimer().getTimef(); }
    double getTimed() const { return globalTimer().getTimed(); }
    unsigned long long getTimei() const { return globalTimer().getTimei(); }
    static unsigned long long now() { return CTimer::now(); }
    unsigned long long netTime() const { return globalTimer().netTime(); }
    static float netToSecondsf(unsigned long long const& us) { return CTimer::netToSecondsf(us); }
    static double netToSecondsd(unsigned long long const& us) { return CTimer::netToSecondsd(us); }
    long long getTicksPerSecond() const { return globalTimer().getTicksPerSecond(); }
    float toSecondsf(unsigned long long const& ticks) const { return globalTimer().toSecondsf(ticks); }
    double toSecondsd(unsigned long long const& ticks) const { return globalTimer().toSecondsd(ticks); }
};

inline constexpr CGlobalTimer timer{};

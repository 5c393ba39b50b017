#pragma once

#include <cstddef>

// What one reading may expand its input to: the copies of definitions that
// lists refer to, the text of included files, the lines of scripts run from
// scripts. Each of these can multiply at every level (a file that includes the
// next one twice doubles per level), so the total is bounded, not the depth.
// Up to THRESHOLD the expansion is free: no file a person writes comes near
// it. Past it the expansion may be PER_INPUT_BYTE times the input granted,
// so what a reader holds and does stays in proportion to the bytes it read.
class CExpansionBudget {
public:
    static constexpr std::size_t THRESHOLD = std::size_t(4) << 20;
    static constexpr std::size_t PER_INPUT_BYTE = 64;

    // `inputBytes` more of the input were read.
    void grant(std::size_t inputBytes) { input += inputBytes; }
    // Takes `bytes` when they fit; false (nothing taken) when they do not.
    bool spend(std::size_t bytes)
    {
        if (bytes > granted() - spent)
            return false;
        spent += bytes;
        return true;
    }
    // What may be spent in all, at the input granted so far.
    std::size_t granted() const
    {
        std::size_t const proportional = input * PER_INPUT_BYTE;
        return proportional > THRESHOLD ? proportional : THRESHOLD;
    }
    void reset() { *this = CExpansionBudget(); }

private:
    std::size_t input = 0;
    std::size_t spent = 0;
};

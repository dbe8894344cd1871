// The one random source of a process: uniform 32-bit floats in [0, 1), reseeded from the clock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rt {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // One draw, a float uniform in [0, 1); never 1.0.
    virtual float next() = 0;
    // Mixes the clock into the state; draws after two reseeds in one clock tick do not repeat.
    virtual void reseed() = 0;
};

// xoshiro128** over 128 bits of state; a reseed folds the clock in without restarting the sequence.
class ClockRandomSource : public RandomSource {
public:
    ClockRandomSource();
    explicit ClockRandomSource(uint64_t seed);
    float next() override;
    void reseed() override;
    // Mixes a given value in as a reseed does with the clock (for tests of the mixing).
    void mix(uint64_t value);

private:
    uint32_t nextWord();
    uint32_t state_[4];
};

// Hands out given draws in order, for tests; runs out -> throws. Reseeds are counted only.
class ScriptedRandomSource : public RandomSource {
public:
    explicit ScriptedRandomSource(std::vector<float> draws);
    float next() override;
    void reseed() override { ++reseeds_; }
    size_t drawsTaken() const { return taken_; }
    size_t drawsLeft() const { return draws_.size() - taken_; }
    int reseeds() const { return reseeds_; }

private:
    std::vector<float> draws_;
    size_t taken_ = 0;
    int reseeds_ = 0;
};

// The process's source (a ClockRandomSource until replaced).
RandomSource& randomSource();
// Replaces the process's source; nullptr restores a fresh clock source.
void setRandomSource(std::shared_ptr<RandomSource> source);

// Shorthands for the current source.
inline float rnd() { return randomSource().next(); }
inline void randomize() { randomSource().reseed(); }

} // namespace rt

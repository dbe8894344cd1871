// The one random source of a process: uniform 32-bit floats in [0, 1), reseeded from the clock.
#include "runtime/RandomSource.h"

#include "runtime/Errors.h"

#include <chrono>

namespace rt {

namespace {

// Advances x by a fixed step and returns a scrambled copy, so two calls in a row turn one 64-bit
// seed into two unrelated words.
uint64_t splitmix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// XORs the tick counts of two clocks, so the value changes whenever either clock ticks.
uint64_t clockValue()
{
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// A function-local static, so the default clock source is made on first use and randomSource()
// works before any setRandomSource call.
std::shared_ptr<RandomSource>& currentSource()
{
    static std::shared_ptr<RandomSource> source = std::make_shared<ClockRandomSource>();
    return source;
}

} // namespace

ClockRandomSource::ClockRandomSource() : ClockRandomSource(clockValue()) {}

// The | 1u keeps the state from being all zero, where the generator would only ever return zero.
ClockRandomSource::ClockRandomSource(uint64_t seed)
{
    uint64_t x = seed;
    const uint64_t a = splitmix(x);
    const uint64_t b = splitmix(x);
    state_[0] = static_cast<uint32_t>(a);
    state_[1] = static_cast<uint32_t>(a >> 32);
    state_[2] = static_cast<uint32_t>(b);
    state_[3] = static_cast<uint32_t>(b >> 32) | 1u;
}

uint32_t ClockRandomSource::nextWord()
{
    // The result and t both come from state_[1] as it was before this step, because the XORs below
    // change it.
    const uint32_t result = rotl(state_[1] * 5, 7) * 9;
    const uint32_t t = state_[1] << 9;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 11);
    return result;
}

float ClockRandomSource::next()
{
    // 24 random bits scaled by 2^-24: every value is exact in a float and below 1.
    return static_cast<float>(nextWord() >> 8) * (1.0f / 16777216.0f);
}

void ClockRandomSource::mix(uint64_t value)
{
    // Folding into the running state (never replacing it) keeps same-tick reseeds apart.
    uint64_t x = value ^ (static_cast<uint64_t>(nextWord()) << 32) ^ nextWord();
    const uint64_t a = splitmix(x);
    const uint64_t b = splitmix(x);
    state_[0] ^= static_cast<uint32_t>(a);
    state_[1] ^= static_cast<uint32_t>(a >> 32);
    state_[2] ^= static_cast<uint32_t>(b);
    state_[3] ^= static_cast<uint32_t>(b >> 32);
    // XOR can cancel the state to all zero, which would freeze the generator at zero; one set bit
    // makes it live again.
    if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) {
        state_[3] = 1;
    }
}

void ClockRandomSource::reseed() { mix(clockValue()); }

ScriptedRandomSource::ScriptedRandomSource(std::vector<float> draws) : draws_(std::move(draws)) {}

float ScriptedRandomSource::next()
{
    // taken_ counts only draws handed out, so after the throw drawsTaken() equals the script's
    // length.
    if (taken_ >= draws_.size()) {
        throw RangeError("scripted random source ran out of draws after " + std::to_string(taken_));
    }
    return draws_[taken_++];
}

RandomSource& randomSource() { return *currentSource(); }

void setRandomSource(std::shared_ptr<RandomSource> source)
{
    // The previous source is released here unless another shared_ptr still holds it.
    currentSource() = source ? std::move(source) : std::make_shared<ClockRandomSource>();
}

} // namespace rt

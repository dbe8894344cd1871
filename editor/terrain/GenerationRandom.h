// Random choices shared by the fractal stages: the limited factor, a random point or block, a sign.
#pragma once

#include <string>

namespace GenerationRandom {

// A factor by style with limiter l, drawn from the random source without reseeding:
// AUGMENT 1 + Rnd capped at l; DIMINISH Rnd raised to 1 - (l - 1); RANDOM Rnd + Rnd, capped then raised;
// any other style 0 without a draw.
float LimitedFactor(const std::string& style, float l);

// The same with the style's text read once, for a stage that draws a factor in every step. The style is
// its text in any case ("AUGMENT", "DIMINISH", "RANDOM"); other text is no style.
enum class Style { None, Augment, Diminish, Random };
Style StyleOf(const std::string& style);
float LimitedFactor(Style style, float l);

// Round((count - 1) * Rnd + 1): a number from 1 to count, the ends half as likely (one draw).
float RandomNumber(float count);

// Rnd * magnitude, then a second draw: above 0.5 makes it negative (two draws).
float SignedAmount(double magnitude);

} // namespace GenerationRandom

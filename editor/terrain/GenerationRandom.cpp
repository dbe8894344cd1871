// Random choices shared by the fractal stages: the limited factor, a random point or block, a sign.
#include "editor/terrain/GenerationRandom.h"

#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace GenerationRandom {

namespace {

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

bool KnownStyle(const std::string& style)
{
    const std::string u = upper(style);
    return u == "AUGMENT" || u == "DIMINISH" || u == "RANDOM";
}

float LimitedFactor(const std::string& style, float l)
{
    const std::string u = upper(style);
    const float lower = static_cast<float>(1.0 - (static_cast<double>(l) - 1.0));
    if (u == "AUGMENT") {
        float f = static_cast<float>(1.0 + rt::rnd());
        if (f > l) f = l;
        return f;
    }
    if (u == "DIMINISH") {
        float f = rt::rnd();
        if (f < lower) f = lower;
        return f;
    }
    if (u == "RANDOM") {
        const double a = rt::rnd();
        const double b = rt::rnd();
        float f = static_cast<float>(a + b);
        if (f > l) f = l;
        if (f < lower) f = lower;
        return f;
    }
    return 0;
}

float RandomNumber(float count)
{
    const float arg = static_cast<float>(std::fabs(static_cast<double>(count) - 1.0) * rt::rnd() + 1.0);
    return static_cast<float>(rt::roundHalfEven(arg));
}

float SignedAmount(double magnitude)
{
    float h = static_cast<float>(rt::rnd() * magnitude);
    if (rt::rnd() > 0.5f) h = -h;
    return h;
}

} // namespace GenerationRandom

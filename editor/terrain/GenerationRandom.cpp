// Random choices shared by the fractal stages: the limited factor, a random point or block, a sign.
#include "editor/terrain/GenerationRandom.h"

#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace GenerationRandom {

namespace {

// Equal ignoring ASCII case; `upper` is in capitals. Asked for every new height, so it makes no copy.
bool sameWord(const std::string& text, std::string_view upper)
{
    return rt::equalNoCase(text, upper);
}

} // namespace

Style StyleOf(const std::string& style)
{
    if (sameWord(style, "AUGMENT")) return Style::Augment;
    if (sameWord(style, "DIMINISH")) return Style::Diminish;
    if (sameWord(style, "RANDOM")) return Style::Random;
    return Style::None;
}

float LimitedFactor(const std::string& style, float l) { return LimitedFactor(StyleOf(style), l); }

float LimitedFactor(Style style, float l)
{
    const float lower = static_cast<float>(1.0 - (static_cast<double>(l) - 1.0));
    switch (style) {
    case Style::Augment: {
        float f = static_cast<float>(1.0 + rt::rnd());
        if (f > l) f = l;
        return f;
    }
    case Style::Diminish: {
        float f = rt::rnd();
        if (f < lower) f = lower;
        return f;
    }
    case Style::Random: {
        const double a = rt::rnd();
        const double b = rt::rnd();
        float f = static_cast<float>(a + b);
        if (f > l) f = l;
        if (f < lower) f = lower;
        return f;
    }
    case Style::None:
        break;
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

// How the tool settings dialogs show numbers and read them back.
#include "editor/tools/ModSettingsText.h"

#include "runtime/NumberText.h"

#include <cfloat>
#include <cmath>

namespace ModSettingsText {

namespace {

std::optional<float> asFloat(double value)
{
    // NaN, infinities and magnitudes beyond a float's range give none.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return std::nullopt;
    return static_cast<float>(value);
}

} // namespace

std::string FloatText(float value) { return rt::numberText(value); }

std::string PercentText(float factor)
{
    const std::optional<float> shown = asFloat(static_cast<double>(factor) * 100);
    // When the factor times 100 overflows a float, the factor itself is shown.
    return rt::numberText(shown.value_or(factor));
}

float ReadPercentFactor(const std::string& text)
{
    // The sign is dropped and results are held to 0.01..100: "-5" gives 0.05, "20000" gives 200
    // and so 100, "0.5" gives 0.005 and so 0.01; an overflow also gives 100.
    const std::optional<float> factor = asFloat(std::fabs(rt::val(text)) / 100);
    if (!factor || *factor > 100.0f) return 100.0f;
    if (*factor < 0.01f) return 0.01f;
    return *factor;
}

std::optional<float> ReadMagnitude(const std::string& text) { return asFloat(std::fabs(rt::val(text))); }

// The sign is kept: "-25" gives -0.25.
std::optional<float> ReadSignedPercent(const std::string& text) { return asFloat(rt::val(text) / 100); }

} // namespace ModSettingsText

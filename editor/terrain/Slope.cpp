// The slope stage: tilts the terrain along X or Z by a rounded linear height.
#include "editor/terrain/Slope.h"

#include "editor/terrain/ModVariables.h"
#include "runtime/Rounding.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Slope {

namespace {

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void addToPoint(int64_t n, float s)
{
    float& y = ModVariables::Points[n].Y;
    y = static_cast<float>(static_cast<double>(s) + y);
}

} // namespace

float LineHeight(int32_t k, int32_t n, int16_t steepness)
{
    // 2 * S is a 16-bit product: checked, never wrapped.
    const int16_t twice = rt::toInt16(2.0 * steepness);
    const float product = static_cast<float>(static_cast<double>(twice) / (n + 1.0) * k);
    const float s = static_cast<float>(static_cast<double>(product) - steepness);
    return ModVariables::GridRound(s);
}

void Run(GenerationProgress& progress)
{
    namespace V = ModVariables;
    const std::string dir = upper(V::SlopeDir);
    const int32_t nx = V::X;
    const int32_t count = V::PointTotal();
    int32_t k = 0;
    progress.setValue(0);
    progress.setStatus("Generating Sloped Values...");
    if (dir == "PX" || dir == "NX") {
        progress.setMax(static_cast<float>(nx));
        for (int32_t i = 1; i <= nx; ++i) {
            ++k;
            float s = LineHeight(k, nx, V::SlopeSteepness);
            if (dir == "NX") s = -s;
            for (int32_t j = 1; j <= count; j += nx) addToPoint(j - 1 + i, s);
            progress.setValue(static_cast<float>(i));
        }
    }
    if (dir == "PY" || dir == "NY") {
        progress.setMax(V::PointCount);
        for (int32_t i = 1; i <= count; i += nx) {
            ++k;
            float s = LineHeight(k, V::Y, V::SlopeSteepness);
            if (dir == "NY") s = -s;
            for (int32_t j = 1; j <= nx; ++j) addToPoint(i + j - 1, s);
            progress.setValue(static_cast<float>(i));
        }
    }
}

} // namespace Slope

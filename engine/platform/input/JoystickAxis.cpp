// The dead zone, saturation and range of one controller axis, and the scaling of raw values through them.
#include "engine/platform/input/JoystickAxis.h"

#include <algorithm>
#include <cmath>

namespace qx {

int32_t JoystickAxis::Scale(int32_t raw) const
{
    const double clamped = std::clamp(static_cast<double>(raw), -32768.0, 32767.0);
    // Both halves of the travel reach exactly 1: the raw range is one step longer below the centre.
    const double travel = clamped < 0 ? clamped / 32768.0 : clamped / 32767.0;
    const double dead = std::clamp(DeadZone, 0, 10000) / 10000.0;
    const double full = std::max(std::clamp(Saturation, 0, 10000) / 10000.0, dead);
    const double size = std::fabs(travel);
    double t = 0;
    if (size >= full) {
        t = size > dead ? 1.0 : 0.0;
    } else if (size > dead) {
        t = (size - dead) / (full - dead);
    }
    const double half = (static_cast<double>(Max) - static_cast<double>(Min)) / 2.0;
    const double centre = (static_cast<double>(Min) + static_cast<double>(Max)) / 2.0;
    const double value = centre + (travel < 0 ? -t : t) * half;
    return static_cast<int32_t>(std::nearbyint(value));
}

} // namespace qx

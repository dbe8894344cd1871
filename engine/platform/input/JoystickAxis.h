// The dead zone, saturation and range of one controller axis, and the scaling of raw values through them.
#pragma once

#include <cstdint>

namespace qx {

struct JoystickAxis {
    int32_t DeadZone = 0;       // 0..10000, part of the travel from the centre that reads as centre
    int32_t Saturation = 10000; // 0..10000, part of the travel from the centre that reads as the end
    int32_t Min = 0;            // the reported range
    int32_t Max = 65535;

    // `raw` (-32768..32767, centre 0) scaled into Min..Max, rounded halves to even.
    int32_t Scale(int32_t raw) const;
};

} // namespace qx

// The camera's heading, read by the frame end, the camera, the mesh renderers and the landscape.
#include "engine/core/CameraHeading.h"

#include "engine/core/EngineState.h"

#include <cmath>

namespace qx::QuillmarenGlobalTypes {

float CameraHeading()
{
    constexpr float pi = 3.141592f;
    const DeviceState& ds = engineState().device;
    const float dx = ds.CameraLookAt.x - ds.CameraPosition.x;
    const float dz = ds.CameraLookAt.z - ds.CameraPosition.z;
    if (dz > 0) return std::atan(dx / dz) * 180.0f / pi;
    if (dz < 0) return (std::atan(dx / dz) + pi) * 180.0f / pi;
    return 0.0f;
}

} // namespace qx::QuillmarenGlobalTypes

// The camera's heading, read by the frame end, the camera, the mesh renderers and the landscape.
#pragma once

namespace qx::QuillmarenGlobalTypes {

// The camera's heading in degrees, from +Z toward +X, of its look direction as it stands now (0 when the
// look direction has no Z part).
float CameraHeading();

} // namespace qx::QuillmarenGlobalTypes

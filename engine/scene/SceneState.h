// Engine-wide state of one area: scene, camera, texture, material and light tables.
#pragma once

namespace qx {

struct SceneState {
};

} // namespace qx

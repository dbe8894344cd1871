// The sky-box face images and the ground texture of the 3D view (editor texture paths), and the
// editor's set-up of a fresh scene.
#pragma once

#include <array>
#include <string>

namespace ModSky {

inline std::string SkyUp;
inline std::string SkyDown;
inline std::string SkyFront;
inline std::string SkyBack;
inline std::string SkyRight;
inline std::string SkyLeft;
inline std::string GroundTexture;

// The scene's constants: background (0.5, 0.5, 0.2), sky-box distance, collision and picking
// precision, field of view and far plane.
inline constexpr float kBackgroundRed = 0.5f;
inline constexpr float kBackgroundGreen = 0.5f;
inline constexpr float kBackgroundBlue = 0.2f;
inline constexpr float kSkyDistance = 16384;
inline constexpr float kCollisionPrecision = 1.0f;
inline constexpr float kPickingPrecision = 16384;
inline constexpr float kFieldOfView = 80;
inline constexpr float kFarPlane = 32768;

// One sky image as the scene loads it: the path variable's value and the texture name it gets.
struct SkyLoad {
    const std::string* path;
    const char* textureName;
};
// The six loads in their order: SkyUp "SkyTop", SkyDown "SkyBottom", SkyBack "SkyLeft", SkyFront
// "SkyRight", SkyRight "SkyFront", SkyLeft "SkyBack".
std::array<SkyLoad, 6> SkyLoads();

// The defaults under the program folder ("sky" and "tex"); the file names do not follow the faces.
void ResetDefaults();

// Prepares ModVariables::EngineScene for the editor: background, the six sky textures loaded from
// the paths and put on the sky box, collision and picking precision, view frustum. Without a scene
// it does nothing (the paths apply at the next set-up).
void SetupScene();

} // namespace ModSky

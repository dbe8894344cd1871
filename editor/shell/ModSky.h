// The sky-box face images and the ground texture of the 3D view (editor texture paths).
#pragma once

#include <string>

namespace ModSky {

inline std::string SkyUp;
inline std::string SkyDown;
inline std::string SkyFront;
inline std::string SkyBack;
inline std::string SkyRight;
inline std::string SkyLeft;
inline std::string GroundTexture;

// The defaults under the program folder ("sky" and "tex"); the file names do not follow the faces.
void ResetDefaults();

} // namespace ModSky

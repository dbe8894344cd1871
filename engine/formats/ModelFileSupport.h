// ModelFileSupport: what the model readers share: the missing-file report, the model's folder and texture
// loading through the current texture factory.
#pragma once

#include "engine/mesh/MeshVertex.h"
#include "engine/scene/Texture8.h"

#include <cstdint>

#include <string>

namespace qx::ModelFileSupport {

// What Mesh8.AddVertex makes of one vertex, for the readers' load budgets: both vertex arrays and the
// face group's index, twice over for their growth.
inline constexpr uint64_t kAddedVertexBytes = 2 * (sizeof(NormalVertex) + sizeof(ColorVertex) + sizeof(int32_t));
// The work of looking up a texture a file names (paths tried on disk, a failure logged), in the budgets' units:
// a file that names one image many times pays for each lookup. The names a lookup keeps for the rest of the
// load are charged by the load's names as they are made, and each folder is listed once per load against its
// own allowance, so a lookup's work is a few calls into the system.
inline constexpr uint64_t kTextureLookupBytes = 1024;

// Logs logLine; with DebugMode 1 also raises the engine's error report (number 9) at place.
void reportMissingFile(const std::string& logLine, const std::string& place, const std::string& description);

// Loads a texture the model names (loadNamedTexture, CurrentTextureFactory made on first use): the name
// as file and, with the folder it was found in, as texture name; the size of the image, colour key
// AutoTransparentColor, filtering on. A file that cannot be loaded gives slot 0.
Texture8 loadModelTexture(const std::string& name);

// Spaces removed from both ends.
std::string trimSpaces(const std::string& text);

} // namespace qx::ModelFileSupport

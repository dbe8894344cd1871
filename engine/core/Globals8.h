// Globals8: the engine's global helper object, reached through globals(); lookups over the engine tables.
#pragma once

#include "engine/mesh/Mesh8.h"
#include "engine/scene/Texture8.h"

#include <optional>
#include <string>

namespace qx {

class Globals8 {
public:
    // Drops the mesh table's reference to the mesh and clears the caller's variable; the slot is freed
    // when the last other reference goes. Passes over every failure.
    void DestroyMesh(Mesh8& MeshObject) const;
    // The texture of that name (case ignored); nothing, after a log line, when no texture in use has it.
    std::optional<Texture8> GetTex(const std::string& Name) const;
};

// The one shared instance.
const Globals8& globals();

} // namespace qx

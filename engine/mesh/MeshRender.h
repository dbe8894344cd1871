// The mesh render pipeline: drawing one mesh with its children, one face group, and its helpers.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <string>

namespace qx {
struct EngineState;
struct MeshGeometry;
struct MeshRecord;
namespace gfx {
class Device;
}
} // namespace qx

namespace qx::QuillmarenGlobalTypes {

// Draws one mesh and then its children. With range false every group is drawn, else StartGroup to
// EndGroup (0: the group count). Children are always drawn whole.
void RenderMeshCore(int16_t slot, bool range, int32_t StartGroup, int32_t EndGroup);
// Draws every mesh without a parent (each with its children), in slot order, with the calling thread's
// engine state.
void RenderAllMeshes(EngineState& es);

// Draws one group of one mesh with the given texture and material slots.
void DrawGroup(int16_t slot, int16_t group, int16_t texture, int16_t material);
// Draws a water mesh's grid as one indexed strip, added to what is drawn, after its world matrix was built.
void RenderWaterSurface(int16_t slot);

// Sphere mapping on stage 0 (drawn without culling) or the plain texture coordinates.
void SetSphereMapStates(const MeshGeometry& g, gfx::Device& dev);

// Sets the device's fixed-function vertex type.
void SetVertexFormat(int16_t fvf);

// The material slot of that name (case ignored), 0 after logging a miss.
int16_t MaterialIndexByName(const std::string& name);

} // namespace qx::QuillmarenGlobalTypes

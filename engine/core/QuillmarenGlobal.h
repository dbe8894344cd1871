// Engine-wide procedures every subsystem calls: the debug log, the PAK expansion, the view-frustum
// tests, the culled triangle test and small utilities.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/scene/Texture8.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::QuillmarenGlobal {

// Header true: recreates the log file `DebugFileName` with its 13-line banner (text not written).
// Header false: appends one entry line "date time | text". Never throws; a failed write loses the line.
void WriteLog(const std::string& text, bool header = false);

// The 13 banner lines written when the log is recreated.
std::string LogBanner();

// Empties the material and texture tables (engine teardown), logging each.
void ReleaseTextureAndMaterialTables();

// Rebuilds the six frustum planes (left, right, top, bottom, near, far) from the engine's view
// and projection matrices; each plane normalised, its normal pointing inward.
void UpdateFrustumPlanes();
// The same from a given view and projection (the transforms a frame is being drawn with).
void UpdateFrustumPlanes(const QX_MATRIX& view, const QX_MATRIX& projection);
// The six planes of that view volume, in that order, without storing them.
std::array<QX_PLANE, 6> FrustumPlanesOf(const QX_MATRIX& view, const QX_MATRIX& projection);
// 1 when a sphere (centre in object space) may be visible, 0 when it lies more than radius + 30
// behind one plane. SphereInFrustum places the centre by the device's current world transform.
int16_t SphereInFrustum(const QX_VECTOR3& centre, float radius);
int16_t SphereInFrustumMatrix(const QX_VECTOR3& centre, float radius, const QX_MATRIX& world);
// The same test against the given planes (the engine's FrustumPlanes, read once by a caller testing many).
int16_t SphereInPlanes(const std::array<QX_PLANE, 6>& planes, const QX_VECTOR3& centre, float radius,
                       const QX_MATRIX& world);

// Front-face ray/triangle test (corners first, direction before origin). t, u and v are written
// out; t exactly 0 misses, a negative t hits. With store, a hit also sets CollisionNormal
// (normalize(edge1) x normalize(edge2)) and CollisionImpactPoint.
bool IntersectTriangleCulled(const QX_VECTOR3& v0, const QX_VECTOR3& v1, const QX_VECTOR3& v2,
                             const QX_VECTOR3& direction, const QX_VECTOR3& origin, float& t, float& u, float& v,
                             bool store);

// Whether the client's name reaches a file the loaders can read: the door's answer (findClientFile: a regular
// file on disk by the names rule, else an entry of the open archive), opened and let go at once. A FIFO or
// device is never opened to read, so nothing blocks.
bool FileExists(const std::string& fileName);

// The first of the texture file's candidates (as given, in the folder, its JPG form for a TGA name, the
// image extensions in place of its own (findImage, spelt as its answer reached it), then its base name again)
// that reaches a file within the running load (findNamedFile), else fileName. A candidate the load refuses ends the search and
// gives fileName back (refused once). The caller's fileName keeps a JPG name only when that file was found.
// An empty name is given back at once.
std::string ResolveTexturePath(std::string& fileName, const std::string& folder, bool retried);

// Sorts keys[low..high] ascending, moving values the same way (not stable). An index outside
// either array throws QX_ERR_SUBSCRIPT.
void QuickSort(std::vector<int16_t>& keys, std::vector<int16_t>& values, int16_t low, int16_t high);

// The texture of the first slot whose name matches without regard to case; nothing (slot 0) when none
// does. Nothing is logged.
Texture8 GetTextureByName(const std::string& name);

// Clears the whole render target to transparent black, depth to 1 and stencil to 0. Fails without a device.
void ClearDevice();

// The two keys before index (clamped at 0), the key itself and the next one (clamped at count - 1).
void GetKeyNeighbours(int32_t index, int32_t count, int32_t& k0, int32_t& k1, int32_t& k2, int32_t& k3);

} // namespace qx::QuillmarenGlobal

// VertexLighting: the GL device's fixed-function lighting worked out on the processor, with light ranges.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <cstdint>
#include <span>

namespace qx::gfx {

// GL's fixed-function lighting has no range: a point or spot light lights every vertex however far. Where a
// range leaves out some of a draw's vertices and not others, the device lights that draw here instead, with
// GL's arithmetic, and a point or spot light adds nothing (its ambient share included) to a vertex farther
// from it than its range.

// A light as the device hands it to GL, in eye space.
struct EyeLight {
    bool positional = false; // point or spot
    float position[3] = {};  // positional: where it is; else the unit direction towards it
    ColorValue ambient, diffuse, specular;
    float attenuation[3] = {1, 0, 0}; // constant, linear, quadratic
    bool spot = false;
    float spotDirection[3] = {0, 0, 1}; // unit
    float spotCosCutoff = -1, spotExponent = 0;
    float range = 0;          // positional: no effect on a vertex farther than this
    float halfVector[3] = {}; // directional, with the viewer far away: towards the light and the viewer
};

// The light as GL holds it once the view is loaded: `light` as the device sets it up for GL, `view` row-vector.
EyeLight eyeLight(const Light& light, const QX_MATRIX& view);

// Everything besides the lights that GL's lighting of a vertex reads.
struct LightingModel {
    ColorValue sceneAmbient;
    Material material;          // specular already zero when specular lighting is off; power within 0..128
    bool colourDiffuse = false; // the vertex's diffuse colour is the material's diffuse colour
    bool localViewer = false;
    bool normalize = false;
};

// The lit colours of one vertex, as GL's colour and secondary colour arrays read them.
struct LitColour {
    float primary[4];
    float secondary[4]; // the fourth is padding
};
static_assert(sizeof(LitColour) == 32);

// Lights vertices [first, end) of the array at `vertices` (type fvf, a plain position first; stride bytes
// apart), moved to eye space by the row-vector `modelView`, into out[first, end).
void lightVertices(const LightingModel& model, std::span<const EyeLight> lights, const QX_MATRIX& modelView,
                   uint32_t fvf, int32_t stride, const uint8_t* vertices, int64_t first, int64_t end, LitColour* out);

// An axis-aligned box of positions; empty while lo > hi.
struct Box {
    float lo[3] = {1, 1, 1}, hi[3] = {0, 0, 0};
    bool empty() const { return !(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]); }
    void add(const float* p);
    void add(const Box& b);
};

// The box of the positions of vertices [first, end) (stride bytes apart, the position first).
Box positionBounds(const uint8_t* vertices, int32_t stride, int64_t first, int64_t end);

// A box holding every point of `box` moved by the row-vector `m` (a projective one divides by w).
Box movedBox(const Box& box, const QX_MATRIX& m);

// How much of a box (in eye space) a positional light's range leaves out.
enum class RangeCut { Nothing, Everything, Some };
RangeCut rangeCut(const EyeLight& light, const Box& eyeBox);

} // namespace qx::gfx

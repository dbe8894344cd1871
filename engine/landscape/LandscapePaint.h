// LandscapePaint: the pieces of painting on chunk textures: where a world rectangle lands, texel copies, scenes.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"
#include "engine/scene/SceneState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace qx::LandscapePaint {

// A rectangle in texels of one chunk texture.
struct TexelRect {
    float X = 0, Y = 0, X1 = 0, Y1 = 0;
};

// Where the world rectangle (X, Z)-(x1, z1) lands on the texture of a chunk at origin that is Wt x Ht texels:
// Wt / 256 texels a unit on both axes. Nothing when it lies wholly off the texture; touching an edge counts.
std::optional<TexelRect> texelRect(const QX_VECTOR3& origin, int32_t Wt, int32_t Ht, float X, float Z, float x1,
                                   float z1);

// The chunk-cell of a chunk: its origin rounded (halves to even) and divided by 256, towards zero.
std::pair<int32_t, int32_t> chunkCell(const QX_VECTOR3& origin);

// The texture-table entry of a slot; a subscript error for a slot outside the table.
TextureRecord& entry(int32_t slot, const char* method);

// What marks an entry as one the device may draw into at that size (the render-to-surface object).
std::shared_ptr<void> renderSurface(int32_t width, int32_t height);

// Level 0 of `to` becomes a copy of level 0 of `from`; both must have the same size and format.
void copyLevel(const gfx::TexturePtr& from, const gfx::TexturePtr& to, const char* method);

// Every byte of level 0 becomes 0, whatever the texel size.
void clearLevel(const gfx::TexturePtr& texture);

// A scene drawn into a texture: keeps the device's target and viewport, points it at the texture (with
// viewport, when given) and begins the scene. end() closes the scene, restore() puts the target and viewport
// back; a failure on the way still closes what was opened.
class PaintScene {
public:
    PaintScene(gfx::Device& device, const gfx::TexturePtr& target, const gfx::Viewport* viewport);
    ~PaintScene();
    PaintScene(const PaintScene&) = delete;
    PaintScene& operator=(const PaintScene&) = delete;
    void end();
    void restore();

private:
    gfx::Device& device_;
    gfx::TexturePtr keptTarget_;
    gfx::Viewport keptViewport_;
    bool open_ = false;
    bool moved_ = false;
};

} // namespace qx::LandscapePaint

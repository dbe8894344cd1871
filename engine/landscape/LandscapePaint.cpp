// LandscapePaint: the pieces of painting on chunk textures: where a world rectangle lands, texel copies, scenes.
#include "engine/landscape/LandscapePaint.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/landscape/LandscapeRecords.h"
#include "runtime/Rounding.h"

#include <algorithm>
#include <cstring>

namespace qx::LandscapePaint {

std::optional<TexelRect> texelRect(const QX_VECTOR3& origin, int32_t Wt, int32_t Ht, float X, float Z, float x1,
                                   float z1)
{
    // s is texels per world unit along the chunk. For example, a width of twice kChunkSize maps
    // each world unit to 2 texels.
    const float s = static_cast<float>(Wt) / kChunkSize;
    const float g = (X - origin.x) * s, h = (Z - origin.z) * s, l = (x1 - origin.x) * s, m = (z1 - origin.z) * s;
    const auto W = static_cast<float>(Wt), H = static_cast<float>(Ht);
    // A rectangle is dropped only when both of its edges lie past the same side; a partial overlap
    // is returned unclipped, so its values can fall outside 0 to W or H.
    if ((g > W && l > W) || (g < 0 && l < 0) || (h > H && m > H) || (h < 0 && m < 0)) return std::nullopt;
    return TexelRect{g, h, l, m};
}

std::pair<int32_t, int32_t> chunkCell(const QX_VECTOR3& origin)
{
    const auto cells = static_cast<int32_t>(kChunkSize);
    if (!rt::fitsInt32(origin.x) || !rt::fitsInt32(origin.z))
        throw Error(QX_ERR_OVERFLOW, "Landscape8.ExpandTexture", "Overflow");
    // Integer division truncates toward zero, so an origin less than one cell below zero lands in
    // cell 0.
    return {rt::toInt32(origin.x) / cells, rt::toInt32(origin.z) / cells};
}

TextureRecord& entry(int32_t slot, const char* method)
{
    auto& table = engineState().scene.TextureTable;
    if (slot < 0 || static_cast<size_t>(slot) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "Subscript out of range (texture " + std::to_string(slot) + ")");
    return table[static_cast<size_t>(slot)];
}

std::shared_ptr<void> renderSurface(int32_t width, int32_t height)
{
    // The viewport covers the whole target, with depths from 0 to 1.
    return std::make_shared<gfx::Viewport>(gfx::Viewport{0, 0, width, height, 0.0f, 1.0f});
}

void copyLevel(const gfx::TexturePtr& from, const gfx::TexturePtr& to, const char* method)
{
    if (!from || !to) throw Error(QX_ERR_OBJECT_MISSING, method, "Object variable or With block variable not set");
    // Size and format are compared before anything is locked, so this mismatch throws without
    // touching the target.
    if (from->Width(0) != to->Width(0) || from->Height(0) != to->Height(0) || from->Format() != to->Format())
        throw Error(QX_ERR_INVALID_CALL, method, "the textures differ in size or format and cannot be copied");
    const gfx::SurfaceData pixels = from->ReadLevel(0);
    int32_t pitch = 0;
    std::span<uint8_t> bytes = to->LockRect(0, &pitch);
    // The copy is all or nothing: the pitch and the total bytes must both match.
    const bool fits = pixels.pitch == pitch && pixels.bytes.size() == bytes.size();
    if (fits) std::memcpy(bytes.data(), pixels.bytes.data(), bytes.size());
    // The target is unlocked before the mismatch error is thrown.
    to->UnlockRect(0);
    if (!fits) throw Error(QX_ERR_INVALID_CALL, method, "the textures differ in size or format and cannot be copied");
}

void clearLevel(const gfx::TexturePtr& texture)
{
    // The texture must not be null; unlike copyLevel, this does not check.
    std::span<uint8_t> bytes = texture->LockRect(0, nullptr);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    texture->UnlockRect(0);
}

PaintScene::PaintScene(gfx::Device& device, const gfx::TexturePtr& target, const gfx::Viewport* viewport)
    : device_(device), keptTarget_(device.GetRenderTarget()), keptViewport_(device.GetViewport())
{
    // The previous target and viewport were captured in the initializer list before the switch, so
    // restore can put them back.
    device_.SetRenderTarget(target);
    // moved_ is set as soon as the target changes, so any later failure knows there is something
    // to undo.
    moved_ = true;
    try {
        if (viewport) device_.SetViewport(*viewport);
        device_.BeginScene();
        open_ = true;
    } catch (...) {
        restore();
        throw;
    }
}

PaintScene::~PaintScene()
{
    // Errors while closing are swallowed, since a destructor must not throw.
    try {
        if (open_) end();
        if (moved_) restore();
    } catch (...) {
    }
}

void PaintScene::end()
{
    // open_ is cleared before EndScene, so a throwing EndScene is not tried again by the
    // destructor.
    open_ = false;
    device_.EndScene();
}

void PaintScene::restore()
{
    // moved_ is cleared first for the same reason: a failed restore is not repeated.
    moved_ = false;
    device_.SetRenderTarget(keptTarget_);
    device_.SetViewport(keptViewport_);
}

} // namespace qx::LandscapePaint

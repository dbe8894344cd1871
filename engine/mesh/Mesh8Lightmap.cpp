// Mesh8 light maps: baking point lights (and shadows of the other groups) into one texture per face group,
// with the progress panel, and the raw dump of the light maps.
#include "engine/mesh/Mesh8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshMath.h"
#include "engine/names/WriteName.h"
#include "engine/overlay/Screen8.h"
#include "engine/platform/gfx/TextureRequirements.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace qx {

namespace {

using namespace meshmath;

// Only the first 17 entries of the scene's light table are ever read by addLights, however long
// the table is.
constexpr int kLightSlots = 17;
// groupCorners keeps at most five vertex positions per group; any later vertex raises an error
// that guarded logs and skips.
constexpr int kCornerPlaces = 5;

// The error handler of the generator: the failing step is logged and the next one runs.
template <typename Step>
void guarded(Step step)
{
    // Nothing is rethrown: the caller goes on with whatever the step had set before it failed. A
    // slot may stay 0 or a texture may stay null, and the following checks rely on that.
    try {
        step();
    } catch (const Error& e) {
        // The log records only the error code, not the message.
        QuillmarenGlobal::WriteLog("Generate LightMap " + std::to_string(e.code()));
    } catch (...) {
        // Any exception other than an Error is logged as QX_ERR_INVALID_CALL.
        QuillmarenGlobal::WriteLog("Generate LightMap " + std::to_string(QX_ERR_INVALID_CALL));
    }
}

void drawPanel()
{
    QuillmarenGlobal::ClearDevice();
    // The fallback screen is stored back into the engine state, so drawProgress can use
    // CurrentScreen without checking it. This means drawPanel must run first.
    auto& screen = engineState().core.CurrentScreen;
    if (!screen) screen = Screen8::current();
    std::string font = "LightMap";
    screen->CreateUserFont(font, "Tahoma", 8, true, false, false);
    screen->DrawFilledColorBox(10, 5, 200, 130, int32_t(0xff777700), int32_t(0xff007700), int32_t(0xff007777),
        int32_t(0xff770000), false);
    screen->DrawBox(10, 5, 200, 130, int32_t(0xff00ff00));
    screen->DrawText("Lightmaps Generator", 20, 10, int32_t(0xffff0000), font);
    screen->DrawText("--------------------------------", 20, 20, int32_t(0xffff0000), font);
    screen->DrawText("Create Lightmaps...", 20, 30, int32_t(0xff00ffff), font);
    screen->DrawText("with Shadows...", 20, 40, int32_t(0xff00ffff), font);
    // This is the empty progress bar. drawProgress later fills its inside, one pixel in from each
    // edge.
    screen->DrawFilledBox(20, 100, 180, 110, int32_t(0x77000000), true);
    screen->DrawBox(20, 100, 180, 110, int32_t(0xff00ff00));
    QuillmarenGlobal::PresentFrame();
}

void drawProgress(float f)
{
    // The fill runs from x = 21 to 21 + 158·f, so f = 0.5 ends at 100 and f = 1 ends at 179. The
    // colour moves from red towards yellow as the green channel follows f.
    engineState().core.CurrentScreen->DrawFilledBox(21, 101, 21 + 158 * f, 109, QuillmarenMath::MakeRGBA(1.0f, f, 0.0f, 1.0f),
        false);
    QuillmarenGlobal::PresentFrame();
}

// What the index reads of slot `slot`: whether it holds a texture.
auto lightmapEntry()
{
    // The vector is captured by reference, so each call sees the current textures. The caller must
    // pass a slot that lies inside the vector. The name part of the pair is always empty.
    return [&textures = engineState().lightmap.LightmapTextures](int32_t slot) {
        return std::pair<bool, std::string_view>{textures[static_cast<size_t>(slot)] != nullptr, {}};
    };
}

int32_t indexedLightmaps()
{
    const LightmapState& lm = engineState().lightmap;
    return coveredSlots(lm.LightmapCount, lm.LightmapTextures);
}

// A group that wants a light map and has none takes the highest empty slot, or a new one past the last; a
// full table fails with an overflow error.
int16_t lightmapSlot(FaceGroup& fg)
{
    LightmapState& lm = engineState().lightmap;
    // A slot of 0 means the group wants a light map but has none yet. A slot of -1 means it wants
    // none. A positive slot is returned unchanged.
    if (fg.LightMapSlot == 0) {
        int32_t slot = lm.EmptySlots.highestFree(indexedLightmaps(), lightmapEntry());
        // A result of 0 from highestFree is treated as "no empty slot", so a new slot is appended.
        if (slot == 0) {
            slot = lm.EmptySlots.append(
                indexedLightmaps(), INT16_MAX, lightmapEntry(),
                [&lm] {
                    lm.LightmapCount = static_cast<int16_t>(lm.LightmapCount + 1);
                    // The vector is kept one element longer than the count, so slot LightmapCount
                    // is a valid index and element 0 stays unused.
                    lm.LightmapTextures.resize(size_t(lm.LightmapCount) + 1);
                },
                [] { throw Error(QX_ERR_OVERFLOW, "GenerateLightMap", "Overflow"); });
        }
        fg.LightMapSlot = static_cast<int16_t>(slot);
    }
    return fg.LightMapSlot;
}

// Puts a texture (or none) into a light-map slot; the index follows.
void setLightmap(int16_t slot, const gfx::TexturePtr& texture)
{
    LightmapState& lm = engineState().lightmap;
    // at() throws on a slot past the vector. Inside guarded, that is logged as an invalid call.
    lm.LightmapTextures.at(size_t(slot)) = texture;
    lm.EmptySlots.refresh(indexedLightmaps(), lightmapEntry(), slot);
}

struct Texel {
    // The channels are plain ints so that several lights can add up past 255. putTexel clamps them
    // only when packing.
    int32_t r = 0, g = 0, b = 0;
};

// Adds the point lights of the light table that reach p and are not hidden by another group.
void addLights(Texel& t, QX_VECTOR3 p, const Mesh8& mesh, int16_t group, bool shadow)
{
    const auto& lights = engineState().scene.LightTable;
    for (int i = 0; i < kLightSlots && size_t(i) < lights.size(); ++i) {
        const LightRecord& rec = lights[size_t(i)];
        // Only table entries whose InUse is -1 and that are point lights give light.
        if (rec.InUse != -1 || rec.Light.Type != gfx::LIGHT_POINT) continue;
        const QX_VECTOR3 lp = vec(rec.Light.Position.x, rec.Light.Position.y, rec.Light.Position.z);
        const float d = length(sub(p, lp));
        // The shadow segment runs from the light to p and skips the baked group itself.
        // IntersectSegment ignores hits closer than one unit to either end, so nearby triangles
        // cast no shadow.
        const bool hidden = shadow && mesh.IntersectSegment(lp, p, d, group);
        // Falloff is linear. For example, d = 25 with Range = 100 gives a = 0.75, which adds
        // floor(191.25) = 191 for a diffuse red of 1. Points at or past the range add nothing.
        const float a = 1.0f - d / rec.Light.Range;
        if (!(a > 0) || hidden) continue;
        t.r += int32_t(std::floor(a * 255.0f * rec.Light.Diffuse.r));
        t.g += int32_t(std::floor(a * 255.0f * rec.Light.Diffuse.g));
        t.b += int32_t(std::floor(a * 255.0f * rec.Light.Diffuse.b));
    }
}

// The R5G6B5 texel, low byte first.
void putTexel(std::vector<uint8_t>& out, size_t at, Texel t)
{
    const auto r = uint32_t(std::min(t.r, 255)), g = uint32_t(std::min(t.g, 255)), b = uint32_t(std::min(t.b, 255));
    // The high byte holds the top five bits of red and the top three of green's six bits. The low
    // byte holds green's next three bits and then the top five bits of blue. White (255, 255, 255)
    // packs to 0xFF, 0xFF.
    out[at + 1] = uint8_t((r & 0xF8) | ((g & 0xE0) / 32));
    out[at] = uint8_t(((g & 0x1C) * 8) | ((b & 0xF8) / 8));
}

struct GroupFrame {
    // A baked texel lies at corner0 + s·e1 + t·e2, with s and t in [0, 1).
    QX_VECTOR3 corner0, e1, e2;
};

GroupFrame groupCorners(const MeshGeometry& g, const FaceGroup& fg)
{
    // Corners that a short group never fills stay at the origin, so a group of fewer than three
    // vertices gets a frame built partly from zero points.
    QX_VECTOR3 corners[kCornerPlaces] = {};
    for (int32_t k = 0; k < fg.Count; ++k) {
        guarded([&] {
            if (k >= kCornerPlaces) throw Error(QX_ERR_SUBSCRIPT, "GenerateLightMap", "a sixth vertex");
            const NormalVertex& v = meshaccess::element(g.Vertices, int64_t(fg.First) + k, "GenerateLightMap", "vertex");
            corners[k] = vec(v.x, v.y, v.z);
        });
    }
    // In the strip order the builders use, e1 runs from vertex 0 to vertex 2, and e2 from vertex 0
    // to vertex 1.
    return {corners[0], sub(corners[2], corners[0]), sub(corners[1], corners[0])};
}

void bakeGroup(const Mesh8& mesh, int16_t gi, float precision, bool shadow, Texel ambient, std::vector<uint8_t>& staging)
{
    const MeshGeometry& g = mesh.record().Geometry;
    FaceGroup& fg = meshaccess::group(mesh.record().Geometry, gi, "GenerateLightMap");
    if (fg.LightMapSlot == -1) return;
    int16_t slot = 0;
    guarded([&] { slot = lightmapSlot(fg); });
    // If lightmapSlot threw, slot is still 0 here.
    if (slot == 0) return; // no slot to bake into (a full table): slot 0 is never filled
    // The old texture is cleared first, so if creating the new one fails, the slot ends up empty
    // instead of keeping the stale map.
    guarded([&] { setLightmap(slot, nullptr); });
    const GroupFrame frame = groupCorners(g, fg);
    // The size is edge length times precision. A precision of 2 with an e2 of length 10 gives w =
    // 20.
    int32_t w = int32_t(std::nearbyint(length(frame.e2) * precision));
    int32_t h = int32_t(std::nearbyint(length(frame.e1) * precision));
    gfx::TexturePtr texture;
    guarded([&] {
        const auto& es = engineState();
        if (!es.device.Direct3D || !es.device.Device3D)
            throw Error(QX_ERR_OBJECT_MISSING, "GenerateLightMap", "no device");
        int32_t levels = 1, format = gfx::FMT_R5G6B5;
        gfx::CheckTextureRequirements(*es.device.Direct3D, gfx::DEVTYPE_HAL, w, h, levels, format);
        texture = es.device.Device3D->CreateTexture(w, h, 1, gfx::FMT_R5G6B5);
        setLightmap(slot, texture);
    });
    // A group with no extent, or a precision of 0, gets no texels, although a texture may already
    // be installed for it.
    if (w < 1 || h < 1) return;
    const size_t bytes = size_t(w) * size_t(h) * 2;
    // The staging buffer only grows and is shared by every group of one GenerateLightMap call.
    if (staging.size() < bytes + 1) staging.resize(bytes + 1);
    size_t at = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Samples are taken at x/w and y/h, so the last column and row stop one step short of
            // the far edges.
            const QX_VECTOR3 p = add(frame.corner0, add(scale(frame.e1, float(x) / float(w)), scale(frame.e2, float(y) / float(h))));
            Texel t = ambient;
            addLights(t, p, mesh, gi, shadow);
            putTexel(staging, at, t);
            at += 2;
        }
    }
    guarded([&] {
        if (!texture) throw Error(QX_ERR_OBJECT_MISSING, "GenerateLightMap", "no light-map texture");
        int32_t pitch = 0;
        // The locked level's rows are pitch bytes apart, which may be more than w·2. For that
        // reason the copy goes row by row.
        std::span<uint8_t> level = texture->LockRect(0, &pitch);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(level.data() + size_t(y) * size_t(pitch), staging.data() + size_t(y) * size_t(w) * 2, size_t(w) * 2);
        texture->UnlockRect(0);
    });
}

void putInt32(std::vector<uint8_t>& out, int32_t v)
{
    // Bytes are written least significant first: 0x01020304 is written as 04 03 02 01.
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

} // namespace

void Mesh8::GenerateLightMap(float& LightMapPrecision, bool Shadow, int32_t AmbientColor)
{
    state("GenerateLightMap");
    // The divided value is written back to the caller's variable. Passing the same variable twice
    // divides it again, for example 32 becomes 2 and then 0.125.
    LightMapPrecision = LightMapPrecision / 16;
    const float p = LightMapPrecision;
    const bool console = engineState().core.ConsoleEnabled;
    if (console) drawPanel();
    Texel ambient;
    // An ambient colour of 0 leaves the base black. Any other value has each channel scaled to
    // 0–255 and rounded.
    if (AmbientColor != 0) {
        const QX_COLOR c = QuillmarenMath::LongToColorValue(AmbientColor);
        ambient = {int32_t(std::nearbyint(c.r * 255)), int32_t(std::nearbyint(c.g * 255)), int32_t(std::nearbyint(c.b * 255))};
    }
    const int16_t groups = record().Geometry.GroupCount;
    // This return comes after the panel has already been drawn.
    if (groups == 0) {
        QuillmarenGlobal::WriteLog("Can't do lightmapping on more than 4 vertexes");
        return;
    }
    std::vector<uint8_t> staging;
    // Groups are numbered from 1, so group 0 is never baked.
    for (int32_t gi = 1; gi <= groups; ++gi) {
        // The bar is advanced before each group is baked: the third of four groups shows 0.75.
        if (console) guarded([&] { drawProgress(float(gi) / float(groups)); });
        // A failing group is logged, and the remaining groups are still baked.
        guarded([&] { bakeGroup(*this, static_cast<int16_t>(gi), p, Shadow, ambient, staging); });
    }
}

void Mesh8::SaveLightmaps(const std::string& Filename)
{
    const MeshGeometry& g = recordFor("SaveLightmaps").Geometry;
    const LightmapState& lm = engineState().lightmap;
    std::vector<uint8_t> out, buffer;
    bool any = false;
    for (int32_t gi = 1; gi <= g.GroupCount; ++gi) {
        const FaceGroup& fg = meshaccess::group(g, gi, "Mesh8.SaveLightmaps");
        // Groups with slot 0 or -1 have no light map to save and are left out.
        if (fg.LightMapSlot < 1) continue;
        if (size_t(fg.LightMapSlot) >= lm.LightmapTextures.size() || !lm.LightmapTextures[size_t(fg.LightMapSlot)])
            throw Error(QX_ERR_OBJECT_MISSING, "Mesh8.SaveLightmaps", "the group's light map is missing");
        const gfx::SurfaceData s = lm.LightmapTextures[size_t(fg.LightMapSlot)]->ReadLevel(0);
        const size_t size = s.bytes.size();
        // A working buffer that only grows: the byte past a record is left from a longer earlier one.
        if (buffer.size() < size + 1) buffer.resize(size + 1, 0);
        std::copy(s.bytes.begin(), s.bytes.end(), buffer.begin());
        putInt32(out, s.width);
        putInt32(out, s.height);
        putInt32(out, s.format);
        putInt32(out, int32_t(size));
        // Each record is sixteen header bytes followed by size + 1 data bytes. A record of 32 data
        // bytes therefore takes 49 bytes, and a reader must skip the extra byte.
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(size + 1));
        any = true;
    }
    // When no group has a light map, no file is written and any existing file is left as it is.
    if (!any) return;
    std::string why;
    // A failed write is raised as a path access error that carries the reason the writer reported.
    if (!rt::writeFileAtomically(nameForWrite(Filename), out, &why))
        throw Error(QX_ERR_PATH_ACCESS, "Mesh8.SaveLightmaps", why);
}

} // namespace qx

// BSPTree8 QSP levels: textures, lightmap pages and buffers at load; visibility rows, batches and drawing.
#include "engine/levels/BSPTree8.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/levels/LevelText.h"
#include "engine/levels/Picture16.h"
#include "engine/levels/Wad3Pack.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qx {

namespace {

constexpr int32_t kBatchStep = 100;

// The pixels of a lightmap page.
constexpr uint64_t kPagePixels = uint64_t(kQspPageSide) * kQspPageSide;
// What a page holds while it is made: its 16-bit block and its picture.
constexpr uint64_t kPageCopyBytes = 2 + 4;
// What is set aside for a page before the level's textures are made, so that they cannot spend it: its block
// and picture, and its texture with the staging it is written through (up to 4 bytes a texel each).
constexpr uint64_t kPageShare = kPagePixels * (kPageCopyBytes + 4 + 4) + kDeviceTextureBytes;

// What a texture of a file costs whatever its size: once the load has less left, no picture is looked up.
constexpr uint64_t kLeastFileTexture = kFileTextureBytes + kDeviceTextureBytes;

// The registered packs, lowest slot first, each read once for the whole level.
std::vector<Wad3Pack> readPacks(const BSPTree8& level)
{
    std::vector<Wad3Pack> packs;
    for (int32_t i = 0; i < level.WadSlotCount && i < int32_t(level.WadPackSlots.size()); ++i) {
        const std::string& file = level.WadPackSlots[size_t(i)];
        if (file.empty()) continue;
        std::string why;
        auto pack = readClientFile(file, kMaxWadBytes, why);
        if (pack) packs.push_back(readWad3Pack(std::move(pack->bytes)));
    }
    return packs;
}

// The first pack entry named like `name` in any case.
std::optional<std::pair<const Wad3Pack*, WadEntry>> packEntry(const std::vector<Wad3Pack>& packs,
                                                              const std::string& name)
{
    for (const Wad3Pack& pack : packs)
        if (std::optional<WadEntry> e = pack.find(name)) return std::make_pair(&pack, *e);
    return std::nullopt;
}

// Charges the running load with what the load builds of the file's records before it builds them: faces
// may share index runs and leaves runs of leaf faces, so every reference counts. Returns the indices the
// faces name.
uint64_t chargeQspWorld(const QspLevel& L)
{
    uint64_t faceIndices = 0;
    for (const QspFace& f : L.Faces)
        faceIndices += uint64_t(std::max<int16_t>(f.indexCount(), 0));
    // Each index: its staging slot, its place in the index buffer and in its texture's batch.
    rt::chargeLoad(std::max<uint64_t>(faceIndices, 2 * L.Indices.size() + 1), 3 * sizeof(uint16_t));
    rt::chargeLoad(L.Textures.size(), sizeof(TextureBatch) + (kBatchStep + 1) * sizeof(uint16_t));
    rt::chargeLoad(L.Faces.size(), sizeof(uint8_t));
    rt::chargeLoad(L.Leaves.size() + 1, sizeof(int32_t));
    // Each drawing walks the visible leaves' runs of leaf faces.
    uint64_t walk = 0;
    for (const QspLeaf& leaf : L.Leaves)
        walk += uint64_t(std::max<int16_t>(leaf.LeafFaceCount, 0));
    rt::chargeLoad(walk, sizeof(int32_t));
    // A page becomes a 16-bit block, a picture and a 16-bit texture (loadQspLightmaps).
    rt::chargeLoad(L.LightmapPages.size(), kPageShare);
    rt::chargeLoad(L.Vertices.size(), sizeof(gfx::NormalVertex));
    return faceIndices;
}

} // namespace

void BSPTree8::loadQspTextures(std::vector<PackTextureSlot>& filled)
{
    EngineState& es = engineState();
    auto& factory = es.core.CurrentTextureFactory;
    if (!factory) factory = std::make_shared<TextureFactory8>();
    std::optional<std::vector<Wad3Pack>> packs;
    std::optional<rt::LoadBudget> packTextures;
    // Records may repeat a name: each name is looked up and loaded once.
    std::unordered_map<std::string, int16_t> byName;
    // Names left without a texture because the load's bound was spent.
    size_t pastTheBound = 0;
    for (QspTexture& t : Qsp.Textures) {
        t.TextureIndex = 0;
        if (const auto seen = byName.find(t.Name); seen != byName.end()) {
            t.TextureIndex = seen->second;
            continue;
        }
        // At the bound the level keeps what it made: the pictures past it are refused without being looked up.
        if (!rt::loadAffords(kLeastFileTexture)) {
            ++pastTheBound;
            byName.emplace(t.Name, 0);
            continue;
        }
        // A name the door finds nowhere (or refuses) is looked up in the packs.
        const auto fromFile = [&](const NamedFile& file) {
            bool made = false;
            t.TextureIndex =
                loadNamedTexture(file, t.Name, int32_t(0xFF0000FF), NamedTextureSlot::ByFile, -1, -1, &made).GetIndex();
            if (made) filled.push_back({t.TextureIndex, es.scene.TextureTable.at(size_t(t.TextureIndex)).Texture});
        };
        if (const NamedFile bmp = findNamedFile(t.Name + ".bmp"); bmp.found()) {
            fromFile(bmp);
        } else if (const NamedFile jpg = findNamedFile(t.Name + ".jpg"); jpg.found()) {
            fromFile(jpg);
        } else {
            if (!packs) {
                packs = readPacks(*this);
                // What the textures make of the packs is held to the packs' size.
                uint64_t bytes = 0;
                for (const Wad3Pack& p : *packs)
                    bytes += p.Bytes.size();
                packTextures.emplace("WAD3 textures", bytes, kWadTextureBound);
            }
            if (const auto found = packEntry(*packs, t.Name)) {
                const Wad3Pack& pack = *found->first;
                const WadEntry& entry = found->second;
                if (gfx::TexturePtr tex = TexturesMade.packLump({entry.FilePos, entry.DiskSize, true},
                                                                [&] { return CreateTextureFromWadMiptex(pack, entry); })) {
                    const int16_t slot = factory->AllocateTextureSlot();
                    TextureRecord& rec = es.scene.TextureTable.at(size_t(slot));
                    rec.Texture = std::move(tex);
                    rec.ColorKey = 0;
                    rec.CubeTexture.reset();
                    t.TextureIndex = slot;
                    PackTextureSlots.push_back({slot, rec.Texture});
                }
            }
        }
        byName.emplace(t.Name, t.TextureIndex);
    }
    if (pastTheBound != 0)
        QuillmarenGlobal::WriteLog("BSP TREE : " + std::to_string(pastTheBound) +
                                   " textures past the load's bound not loaded");
}

void BSPTree8::releasePackTextureSlots()
{
    auto& table = engineState().scene.TextureTable;
    for (const PackTextureSlot& p : PackTextureSlots) {
        const gfx::TexturePtr held = p.Texture.lock();
        if (!held || p.Slot <= 0 || size_t(p.Slot) >= table.size() || table[size_t(p.Slot)].Texture != held) continue;
        try {
            Texture8 slot{p.Slot};
            TextureFactory8().DeleteTexture(slot);
        } catch (...) {
        }
    }
    PackTextureSlots.clear();
}

void BSPTree8::loadQspLightmaps()
{
    LightmapPages.assign(Qsp.LightmapPages.size(), nullptr);
    LightmapPageCount = int32_t(Qsp.LightmapPages.size());
    for (size_t i = 0; i < Qsp.LightmapPages.size(); ++i) {
        // The share set aside for the page (chargeQspWorld) pays for it now: its block and picture while it
        // is made, its texture for good.
        rt::giveBackLoad(kPageShare);
        rt::chargeLoad(kPagePixels, kPageCopyBytes);
        const std::vector<uint8_t>& page = Qsp.LightmapPages[i];
        std::vector<uint16_t> block(static_cast<size_t>(kPagePixels));
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = uint16_t(page[2 * k] | (page[2 * k + 1] << 8));
        LightmapPages[i] = createImageTexture(levels::pictureOf16(block, kQspPageSide, kQspPageSide, false),
                                              kQspPageSide, kQspPageSide, gfx::FMT_R5G6B5, 1);
        rt::giveBackLoad(kPagePixels * kPageCopyBytes);
    }
}

void BSPTree8::LoadQspLevel(const std::vector<uint8_t>& bytes)
{
    // A file refused for what it would build leaves the level as the load's reset left it.
    QspLevel read = readQspLevel(bytes);
    const size_t faceIndices = size_t(chargeQspWorld(read));
    Qsp = std::move(read);
    // Faces may share indices, so the packed lists can outgrow the index lump: sized for every face.
    const size_t packed = std::max(2 * Qsp.Indices.size() + 1, faceIndices);
    QspVisibleLeaves.assign(Qsp.Leaves.size() + 1, 0);
    QspVisibleLeafCount = 0;
    QspFaceDrawn.assign(Qsp.Faces.size(), 0);
    QspBatches.assign(Qsp.Textures.size(), TextureBatch{});
    for (TextureBatch& b : QspBatches)
        b.Indices.assign(size_t(kBatchStep) + 1, 0);
    QspIndexStaging.assign(packed, 0);
    QspIndexTotal = 0;
    std::vector<PackTextureSlot> filled;
    try {
        loadQspTextures(filled);
        for (size_t i = 0; i < QspBatches.size(); ++i)
            QspBatches[i].TextureIndex = Qsp.Textures[i].TextureIndex;
        loadQspLightmaps();
        if (auto& dev = engineState().device.Device3D) {
            const int32_t vbytes = int32_t(Qsp.Vertices.size() * 40);
            QspVertexBuffer = dev->CreateVertexBuffer(vbytes, gfx::FVF_NORMALVERTEX);
            if (vbytes > 0) {
                std::span<uint8_t> data = QspVertexBuffer->Lock(0, vbytes);
                std::memcpy(data.data(), Qsp.Vertices.data(), std::min<size_t>(data.size(), size_t(vbytes)));
                QspVertexBuffer->Unlock();
            }
            QspIndexBuffer = dev->CreateIndexBuffer(int32_t(std::max(Qsp.Indices.size(), faceIndices) * 2),
                                                    gfx::FMT_INDEX16);
        }
    } catch (...) {
        // Refused halfway (a pack texture the device or the bound refused, say): the level keeps nothing of this
        // load and the table slots its textures filled are given back.
        PackTextureSlots.insert(PackTextureSlots.end(), filled.begin(), filled.end());
        resetPerLoad();
        throw;
    }
}

int32_t BSPTree8::FindLeaf(const QX_VECTOR3& world) const
{
    if (Qsp.Nodes.empty()) return 0;
    const QX_VECTOR3 p{world.x, -world.z, -world.y};
    int64_t n = 0;
    for (size_t steps = 0; steps <= Qsp.Nodes.size(); ++steps) {
        if (n < 0) return int32_t(-(n + 1));
        const QspNode& node = Qsp.Nodes[size_t(n)];
        const QspPlane& plane = Qsp.Planes[size_t(node.Plane)];
        n = Math3D::Vec3Dot(plane.Normal, p) - plane.Distance >= 0 ? node.Front : node.Back;
    }
    return 0;
}

int32_t BSPTree8::DecodeQspVisibility(int32_t leaf)
{
    const int64_t leafCount = int64_t(Qsp.Leaves.size());
    QspVisibleLeaves.assign(size_t(leafCount) + 1, 0);
    int32_t k = 0;
    if (leaf < 0 || leaf >= leafCount) return 0;
    const std::vector<uint8_t>& vis = Qsp.Visibility;
    int64_t v = Qsp.Leaves[size_t(leaf)].VisOffset;
    // The walk ends at the last leaf and at the end of the rows, whatever the bytes say.
    for (int64_t j = 1; j < leafCount && v >= 0 && v < int64_t(vis.size());) {
        const uint8_t b = vis[size_t(v)];
        if (b == 0) {
            if (v + 1 >= int64_t(vis.size())) break;
            j += 8 * int64_t(vis[size_t(v + 1)]);
            v += 2;
            continue;
        }
        for (int bit = 0; bit < 8; ++bit, ++j)
            if ((b & (1 << bit)) != 0 && j < leafCount) QspVisibleLeaves[size_t(k++)] = int32_t(j);
        ++v;
    }
    QspVisibleLeafCount = k;
    return k;
}

void BSPTree8::gatherQspFaces()
{
    for (TextureBatch& b : QspBatches)
        b.Count = 0;
    for (int32_t i = 0; i < QspVisibleLeafCount; ++i) {
        const QspLeaf& leaf = Qsp.Leaves[size_t(QspVisibleLeaves[size_t(i)])];
        for (int32_t e = leaf.FirstLeafFace; e < leaf.FirstLeafFace + leaf.LeafFaceCount; ++e) {
            const size_t f = uint16_t(Qsp.LeafFaces[size_t(e)]);
            if (QspFaceDrawn[f] != 0) continue;
            const QspFace& face = Qsp.Faces[f];
            TextureBatch& b = QspBatches[size_t(face.texture())];
            const int32_t n = face.indexCount();
            b.Count += n;
            while (b.Capacity < b.Count)
                b.Capacity += kBatchStep;
            if (b.Indices.size() < size_t(b.Capacity) + 1) b.Indices.resize(size_t(b.Capacity) + 1);
            std::copy_n(Qsp.Indices.begin() + face.firstIndex(), n, b.Indices.begin() + (b.Count - n));
            QspFaceDrawn[f] = 1;
        }
    }
    int32_t total = 0;
    for (TextureBatch& b : QspBatches) {
        if (b.Count <= 0) continue;
        std::copy_n(b.Indices.begin(), b.Count, QspIndexStaging.begin() + total);
        b.Start = total;
        total += b.Count;
    }
    QspIndexTotal = total;
    if (QspIndexBuffer && total > 0) {
        std::span<uint8_t> data = QspIndexBuffer->Lock(0, total * 2);
        std::memcpy(data.data(), QspIndexStaging.data(), std::min<size_t>(data.size(), size_t(total) * 2));
        QspIndexBuffer->Unlock();
    }
}

void BSPTree8::RenderQsp()
{
    EngineState& es = engineState();
    QspFaceDrawn.assign(Qsp.Faces.size(), 0);
    const QX_VECTOR3 cam = es.device.CameraPosition;
    if (cam.x != QspCameraPosition.x || cam.y != QspCameraPosition.y || cam.z != QspCameraPosition.z) {
        QspCameraPosition = cam;
        const int32_t leaf = FindLeaf(cam);
        if (leaf != QspCameraLeaf) {
            QspCameraLeaf = leaf;
            DecodeQspVisibility(leaf);
            gatherQspFaces();
        }
    }
    if (!es.device.Device3D) return;
    gfx::Device& dev = *es.device.Device3D;
    dev.SetRenderState(gfx::RS_CULLMODE, 3);
    dev.SetStreamSource(0, QspVertexBuffer, 40);
    dev.SetIndices(QspIndexBuffer, 0);
    dev.SetVertexShader(gfx::FVF_NORMALVERTEX);
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    dev.SetRenderState(gfx::RS_COLORVERTEX, 0);
    const auto& materials = es.scene.MaterialTable;
    if (!materials.empty()) dev.SetMaterial(materials[0].Material);
    dev.SetTransform(gfx::TS_WORLD, es.core.WorldMatrix);
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    const auto& textures = es.scene.TextureTable;
    const gfx::TexturePtr page0 = LightmapPages.empty() ? nullptr : LightmapPages[0];
    const int32_t vertices = int32_t(Qsp.Vertices.size());
    const auto drawBatches = [&](bool bindTexture, bool bindLightmap) {
        for (const TextureBatch& b : QspBatches) {
            if (b.Count <= 0) continue;
            if (bindTexture) {
                const size_t t = size_t(uint16_t(b.TextureIndex));
                dev.SetTexture(0, t < textures.size() ? textures[t].Texture : nullptr);
            }
            if (bindLightmap) dev.SetTexture(1, page0);
            dev.DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, vertices, b.Start, b.Count / 3);
        }
    };
    if (es.device.SinglePassMultitexture) {
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
        dev.SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
        dev.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
        dev.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        dev.SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
        dev.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
        dev.SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
        dev.SetTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_TEXTURE);
        drawBatches(true, true);
        dev.SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    } else {
        drawBatches(true, false);
        dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_SRCCOLOR);
        dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ZERO);
        dev.SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 1);
        dev.SetTexture(0, page0);
        drawBatches(false, false);
    }
    currentScene().DrawText("PreAlpha QSP Release. Don't use it for your project now :p Leaf :" +
                                std::to_string(QspCameraLeaf),
                            20, 30, -1);
}

} // namespace qx

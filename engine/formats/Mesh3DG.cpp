// Mesh3DG: adding, deleting and moving faces, the sector lookup, the texture cache and the data file.
#include "engine/formats/Mesh3DG.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/Data3DGFile.h"
#include "engine/formats/ModelFileSupport.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/scene/TextureFactory8.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <string_view>

namespace qx {

namespace {

// Entry `count` of the list, the list resized to indices 0 to count; the caller fills it and counts it.
template <typename T>
T& nextEntry(List3DG<T>& list, int32_t count)
{
    // The list is sized to count + 1, so entry `count` is the next free one (the first add writes
    // entry 0); faces live at 0 to count - 1.
    list.resizeTo(static_cast<size_t>(count) + 1);
    return list[static_cast<size_t>(count)];
}

// Index is 1-based, while the entries are 0-based.
template <typename T>
void deleteEntry(List3DG<T>& list, int32_t& count, int32_t Index)
{
    if (Index < 1 || Index > count) {
        throw Error(QX_ERR_SUBSCRIPT, "Mesh3DG.DeleteFace",
            "face " + std::to_string(Index) + " of " + std::to_string(count));
    }
    // Shifts the entries after the removed one down a place: count 4, Index 2 copies list[2] into
    // list[1] and list[3] into list[2], then the count becomes 3. The old last entry stays in the
    // list, past the count. Index equal to count skips the loop.
    for (int32_t i = Index; i <= count - 1; ++i) list[size_t(i - 1)] = list[size_t(i)];
    --count;
}

template <typename T, typename Move>
void moveFaces(List3DG<T>& list, int32_t count, int32_t sector, Move move)
{
    // Only the counted entries are visited; faces of other sectors are untouched.
    for (int32_t i = 0; i < count; ++i) {
        T& face = list[size_t(i)];
        if (face.Sector == sector) move(face);
    }
}

// Shared by floors and ceilings; Width arrives as an integer and is stored as a float.
void fillFloor(Floor3DG& f, float Left, float Top, float Height, float High, float TileW, float TileH, float Color,
    const std::string& Texture, int32_t Sector, int32_t Width)
{
    f.Left = Left;
    f.Top = Top;
    f.Height = Height;
    f.Width = static_cast<float>(Width);
    f.High = High;
    f.TileW = TileW;
    f.TileH = TileH;
    f.Color = Color;
    f.Texture = Texture;
    f.Sector = Sector;
}

void logTextureError(const std::string& Texture) { QuillmarenGlobal::WriteLog("Error loading 3dg texture:" + Texture); }

// What a sector file may build per byte, its meshes included: a wall record of 82 bytes or more becomes two
// faces of six vertices (about 2 KB), a sector of 36 bytes a mesh of the table; the files the builder
// writes build 2 to 15 bytes per byte.
constexpr rt::ExpansionBound kSectorFileBound{48, 8u << 20};

// Charges what Make3DMesh will build from the data: a mesh per sector, a face group and its vertices per face.
void chargeMeshes(const Data3DG& d, const char* method)
{
    // Per face: six added vertices and two face groups.
    const uint64_t face = 6 * ModelFileSupport::kAddedVertexBytes + 2 * sizeof(FaceGroup);
    // SectorCount + 1 meshes, the extra one being mesh 0; a negative count is charged as 0.
    chargeLoad(method, uint64_t(std::max(0, d.SectorCount)) + 1, sizeof(MeshRecord) + sizeof(Mesh8));
    // Each wall is charged as two faces.
    chargeLoad(method, 2 * uint64_t(std::max(0, d.WallCount)), face);
    for (int32_t count : {d.FloorCount, d.CeilingCount, d.FreeTriangleCount, d.ObliqueCount})
        chargeLoad(method, uint64_t(std::max(0, count)), face);
    // Each texture name is looked up once.
    std::set<std::string_view> names;
    const auto collect = [&names](const auto& list) {
        for (const auto& e : list.Items) names.insert(e.Texture);
    };
    collect(d.Walls), collect(d.Floors), collect(d.Ceilings), collect(d.Triangles), collect(d.Obliques);
    // Sector textures are charged too, since Make3DMesh may load them.
    collect(d.Sectors);
    chargeLoad(method, names.size(), ModelFileSupport::kTextureLookupBytes);
}

} // namespace

void Mesh3DG::AddWall(float x1, float X2, float High1, float High2, float z1, float z2, float TileW, float TileH,
    float Color, const std::string& Texture, int32_t Sector, float Bottom1, float Bottom2)
{
    // Appends at WallCount; the count rises only after every field is set.
    Wall3DG& w = nextEntry(data_.Walls, data_.WallCount);
    w.x1 = x1;
    w.X2 = X2;
    w.High1 = High1;
    w.High2 = High2;
    w.z1 = z1;
    w.z2 = z2;
    w.TileW = TileW;
    w.TileH = TileH;
    w.Color = Color;
    w.Texture = Texture;
    w.Sector = Sector;
    w.Bottom1 = Bottom1;
    w.Bottom2 = Bottom2;
    ++data_.WallCount;
}

void Mesh3DG::AddFloor(float Left, float Top, float Height, float High, float TileW, float TileH, float Color,
    const std::string& Texture, int32_t Sector, int32_t Width)
{
    fillFloor(nextEntry(data_.Floors, data_.FloorCount), Left, Top, Height, High, TileW, TileH, Color, Texture,
        Sector, Width);
    ++data_.FloorCount;
}

void Mesh3DG::AddCeiling(float Left, float Top, float Height, float High, float TileW, float TileH, float Color,
    const std::string& Texture, int32_t Sector, int32_t Width)
{
    fillFloor(nextEntry(data_.Ceilings, data_.CeilingCount), Left, Top, Height, High, TileW, TileH, Color, Texture,
        Sector, Width);
    ++data_.CeilingCount;
}

void Mesh3DG::AddTriangle(float x1, float X2, float X3, float High1, float High2, float High3, float z1, float z2,
    float Z3, float TileW, float TileH, float Color, const std::string& Texture, int32_t Sector)
{
    Triangle3DG& t = nextEntry(data_.Triangles, data_.FreeTriangleCount);
    t.x1 = x1;
    t.X2 = X2;
    t.X3 = X3;
    t.High1 = High1;
    t.High2 = High2;
    t.High3 = High3;
    t.z1 = z1;
    t.z2 = z2;
    t.Z3 = Z3;
    t.TileW = TileW;
    t.TileH = TileH;
    t.Color = Color;
    t.Texture = Texture;
    t.Sector = Sector;
    ++data_.FreeTriangleCount;
}

void Mesh3DG::AddOblique(float x1, float X2, float X3, float X4, float High1, float High2, float High3, float High4,
    float z1, float z2, float Z3, float Z4, float TileW, float TileH, float Color, const std::string& Texture,
    int32_t Sector)
{
    Oblique3DG& o = nextEntry(data_.Obliques, data_.ObliqueCount);
    o.x1 = x1;
    o.X2 = X2;
    o.X3 = X3;
    o.X4 = X4;
    o.High1 = High1;
    o.High2 = High2;
    o.High3 = High3;
    o.High4 = High4;
    o.z1 = z1;
    o.z2 = z2;
    o.Z3 = Z3;
    o.Z4 = Z4;
    o.TileW = TileW;
    o.TileH = TileH;
    o.Color = Color;
    o.Texture = Texture;
    o.Sector = Sector;
    ++data_.ObliqueCount;
}

void Mesh3DG::DeleteFace(int32_t Index, G3DGEnum PartType)
{
    switch (PartType) {
    // Each kind keeps its own count, and the Index is checked against that count.
    case G3DGEnum::Wall: deleteEntry(data_.Walls, data_.WallCount, Index); break;
    case G3DGEnum::Floor: deleteEntry(data_.Floors, data_.FloorCount, Index); break;
    case G3DGEnum::Ceiling: deleteEntry(data_.Ceilings, data_.CeilingCount, Index); break;
    case G3DGEnum::Triangle: deleteEntry(data_.Triangles, data_.FreeTriangleCount, Index); break;
    case G3DGEnum::Onlique: deleteEntry(data_.Obliques, data_.ObliqueCount, Index); break;
    }
}

void Mesh3DG::MoveSector(int32_t SectorNR, QX_VECTOR3 ChangeValue)
{
    // Walls move their bottoms by y but keep High1 and High2; floors and ceilings move Left, Top
    // and High but keep Width and Height; triangles and obliques move every corner on all three
    // axes.
    const float x = ChangeValue.x, y = ChangeValue.y, z = ChangeValue.z;
    moveFaces(data_.Walls, data_.WallCount, SectorNR, [&](Wall3DG& w) {
        w.x1 += x;
        w.X2 += x;
        w.z1 += z;
        w.z2 += z;
        w.Bottom1 += y;
        w.Bottom2 += y;
    });
    const auto moveFloor = [&](Floor3DG& f) {
        f.Left += x;
        f.Top += z;
        f.High += y;
    };
    moveFaces(data_.Floors, data_.FloorCount, SectorNR, moveFloor);
    moveFaces(data_.Ceilings, data_.CeilingCount, SectorNR, moveFloor);
    moveFaces(data_.Triangles, data_.FreeTriangleCount, SectorNR, [&](Triangle3DG& t) {
        for (float* v : {&t.x1, &t.X2, &t.X3}) *v += x;
        for (float* v : {&t.High1, &t.High2, &t.High3}) *v += y;
        for (float* v : {&t.z1, &t.z2, &t.Z3}) *v += z;
    });
    moveFaces(data_.Obliques, data_.ObliqueCount, SectorNR, [&](Oblique3DG& o) {
        for (float* v : {&o.x1, &o.X2, &o.X3, &o.X4}) *v += x;
        for (float* v : {&o.High1, &o.High2, &o.High3, &o.High4}) *v += y;
        for (float* v : {&o.z1, &o.z2, &o.Z3, &o.Z4}) *v += z;
    });
}

void Mesh3DG::SaveToFile(const std::string& Filename)
{
    const char* method = "Mesh3DG.SaveToFile";
    std::vector<uint8_t> bytes;
    try {
        // A RangeError from the writer, a value the format cannot hold, becomes an overflow error.
        // The file is written only once the whole byte image exists.
        bytes = Data3DGFile::write(data_);
    } catch (const rt::RangeError& e) {
        throw Error(QX_ERR_OVERFLOW, method, e.what());
    }
    writeQxoFile(Filename, bytes, method);
}

void Mesh3DG::OpenFromFile(const std::string& Filename)
{
    const char* method = "Mesh3DG.OpenFromFile";
    try {
        const std::vector<uint8_t> bytes = readQxoFile(Filename, method);
        // The budget holds for this try block, covering both the read and chargeMeshes.
        rt::LoadBudget budget("sector file", bytes.size(), kSectorFileBound);
        chargeLoad(method, bytes.size(), 1); // the texture names among them
        // Read into a local, and moved into data_ only after chargeMeshes passes, so any refusal
        // leaves the builder as it was.
        Data3DG read = Data3DGFile::read(bytes, method);
        chargeMeshes(read, method);
        data_ = std::move(read);
    } catch (...) {
        // Every failure, of any type, leaves through LoadRefusal as an Error naming the method and
        // file.
        LoadRefusal::rethrowAsError(method, Filename);
    }
}

void Mesh3DG::ClearAll()
{
    // Each list keeps one empty entry and is marked as sized.
    data_.Walls.Items.assign(1, Wall3DG{});
    data_.Floors.Items.assign(1, Floor3DG{});
    data_.Ceilings.Items.assign(1, Floor3DG{});
    data_.Triangles.Items.assign(1, Triangle3DG{});
    data_.Obliques.Items.assign(1, Oblique3DG{});
    data_.Sectors.Items.assign(1, Sector3DG{});
    data_.Walls.Sized = data_.Floors.Sized = data_.Ceilings.Sized = true;
    data_.Triangles.Sized = data_.Obliques.Sized = data_.Sectors.Sized = true;
    data_.WallCount = data_.FloorCount = data_.CeilingCount = data_.FreeTriangleCount = data_.ObliqueCount = 0;
    data_.SectorCount = 0;
}

void Mesh3DG::ComputeSphere()
{
    // Meshes 1 to SectorCount; mesh 0 is not visited. SectorCount can exceed the meshes built, as
    // after OpenFromFile without Make3DMesh, so the size check and the catch keep going past such
    // sectors.
    for (int32_t i = 1; i <= data_.SectorCount; ++i) {
        try {
            if (size_t(i) >= sectorMeshes_.size()) throw Error(QX_ERR_SUBSCRIPT, "Mesh3DG.ComputeSphere", "no mesh");
            sectorMeshes_[size_t(i)].ComputeSphere();
        } catch (const std::exception&) {
            // A missing mesh is skipped; the others still get their spheres.
        }
    }
}

Texture8 Mesh3DG::AddOrGetTexture(const std::string& Texture)
{
    // Cached by the exact name asked for, so only the first request of a name adds it to the names
    // list.
    if (const auto seen = loadedTextures_.find(Texture); seen != loadedTextures_.end()) return seen->second;
    // The empty entry 0 of the list counts as a name loaded once the list has one.
    if (Texture.empty() && loadedTextureCount_ > 0) return QuillmarenGlobal::GetTextureByName(Texture);
    // Names are kept at 1 to the count; entry 0 of the list stays empty.
    ++loadedTextureCount_;
    loadedTextureNames_.resize(size_t(loadedTextureCount_) + 1);
    loadedTextureNames_[size_t(loadedTextureCount_)] = Texture;
    Texture8 texture;
    try {
        auto& factory = engineState().core.CurrentTextureFactory;
        // The current texture factory is created on first need.
        if (!factory) factory = std::make_shared<TextureFactory8>();
        // Another spelling of a file already loaded gets that texture, whatever its name.
        texture = loadNamedTexture(Texture, Texture, QX_COLORKEY_BLACK);
    } catch (const std::exception&) {
        logTextureError(Texture);
    }
    try {
        // A failed load or an index of 0 falls back to the lookup by name; each failure is only
        // logged.
        if (texture.GetIndex() == 0) texture = QuillmarenGlobal::GetTextureByName(Texture);
    } catch (const std::exception&) {
        logTextureError(Texture);
    }
    // Cached even when both lookups failed, so a missing texture is not tried again.
    loadedTextures_.emplace(Texture, texture);
    return texture;
}

int32_t Mesh3DG::Get3DGMeshIndex(int32_t Nr) const
{
    // Any slot from 0 to the vector's end is accepted, mesh 0 included.
    if (Nr < 0 || size_t(Nr) >= sectorMeshes_.size()) {
        throw Error(QX_ERR_SUBSCRIPT, "Mesh3DG.Get3DGMeshIndex", "no sector mesh " + std::to_string(Nr));
    }
    return sectorMeshes_[size_t(Nr)].GetIndex();
}

int32_t Mesh3DG::SectorIndex(int32_t SectorNumber) const
{
    // A linear search over sectors 1 to SectorCount that returns the first match. The 0 it returns
    // when nothing matches is also the slot of mesh 0.
    for (int32_t i = 1; i <= data_.SectorCount; ++i) {
        if (data_.Sectors[size_t(i)].Sector == SectorNumber) return i;
    }
    return 0;
}

} // namespace qx

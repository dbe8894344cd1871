// Mesh3DG.Make3DMesh: one mesh per sector, one face group per face, then each sector's settings.
#include "engine/formats/Mesh3DG.h"

#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/scene/Scene8.h"

#include <array>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

namespace {

constexpr int16_t kBlendAdd = 2; // QX_BLEND_ADD

// Runs one step; a failure is logged with the phase and the build goes on.
template <typename Step>
void guarded(const std::string& phase, Step step)
{
    try {
        step();
    } catch (const std::exception&) {
        QuillmarenGlobal::WriteLog("Error while loading 3dg file, engine will return to next line: " + phase);
    }
}

template <size_t N>
std::vector<float> corners(const std::array<float, N>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

const Sector3DG& sectorAt(const Data3DG& d, int32_t index)
{
    if (index < 0 || size_t(index) >= d.Sectors.size())
        throw Error(QX_ERR_SUBSCRIPT, "Mesh3DG.Make3DMesh", "no sector entry " + std::to_string(index));
    return d.Sectors[size_t(index)];
}

// The first sector entry of each sector number, as SectorIndex finds it: looked up once per face instead of
// searched, so a file of many sectors and faces costs what its records cost.
class SectorLookup {
public:
    explicit SectorLookup(const Data3DG& d)
    {
        for (int32_t i = 1; i <= d.SectorCount; ++i) first_.try_emplace(d.Sectors[size_t(i)].Sector, i);
    }
    int32_t index(int32_t sectorNumber) const
    {
        const auto found = first_.find(sectorNumber);
        return found == first_.end() ? 0 : found->second;
    }

private:
    std::unordered_map<int32_t, int32_t> first_;
};

// Each face of the list goes to its sector's mesh: textured unless its sector asks for the sector texture
// (then no texture and tiles 1 x 1). A failing sector test builds the face textured.
template <typename Face, typename Add>
void buildFaces(Mesh3DG& builder, const SectorLookup& sectors, const List3DG<Face>& list, int32_t count,
    const std::string& phase, Add add)
{
    const Data3DG& d = builder.data();
    for (int32_t i = 0; i < count; ++i) {
        const Face& face = list[size_t(i)];
        const int32_t index = sectors.index(face.Sector);
        Mesh8 mesh = builder.sectorMeshes().at(size_t(index));
        bool ownTexture = true;
        guarded(phase, [&] { ownTexture = sectorAt(d, index).UseSectorTexture == 0; });
        guarded(phase, [&] { mesh.SetFacePosition(corners(face.TexU), corners(face.TexV)); });
        guarded(phase, [&] {
            if (ownTexture) add(mesh, face, builder.AddOrGetTexture(face.Texture), face.TileW, face.TileH);
            else add(mesh, face, Texture8{}, 1.0f, 1.0f);
        });
    }
}

} // namespace

void Mesh3DG::Make3DMesh()
{
    QuillmarenGlobal::WriteLog("Start making 3DG meshes");
    // The texture names are looked up in the current folder, each tried once.
    const LoadNames names;
    std::string phase;
    sectorMeshes_.resize(1);

    phase = "Creating Meshes";
    sectorMeshes_.assign(size_t(data_.SectorCount) + 1, Mesh8{});
    sectorMeshCount_ = data_.SectorCount;
    for (Mesh8& mesh : sectorMeshes_) guarded(phase, [&] { mesh = currentScene().CreateMeshBuilder(""); });

    const SectorLookup sectors(data_);
    phase = "Creating Walls";
    buildFaces(*this, sectors, data_.Walls, data_.WallCount, phase,
        [](Mesh8 m, const Wall3DG& w, Texture8 t, float tw, float th) {
            m.AddWall2(t, w.x1, w.z1, w.X2, w.z2, w.High1, w.High2, w.Bottom1, w.Bottom2, tw, th, true, true);
        });
    const auto addFloor = [](Mesh8 m, const Floor3DG& f, Texture8 t, float tw, float th) {
        m.AddFloor(t, f.Left, f.Top, f.Left + f.Width, f.Top + f.Height, f.High, tw, th, true, false);
    };
    phase = "Creating Floors";
    buildFaces(*this, sectors, data_.Floors, data_.FloorCount, phase, addFloor);
    phase = "Creating Ceilings";
    buildFaces(*this, sectors, data_.Ceilings, data_.CeilingCount, phase, addFloor);
    phase = "Creating Triangles";
    buildFaces(*this, sectors, data_.Triangles, data_.FreeTriangleCount, phase,
        [](Mesh8 m, const Triangle3DG& f, Texture8 t, float tw, float th) {
            m.AddTriangle(t, f.x1, f.High1, f.z1, f.X2, f.High2, f.z2, f.X3, f.High3, f.Z3, tw, th, true, false);
        });
    phase = "Creating Obliques";
    buildFaces(*this, sectors, data_.Obliques, data_.ObliqueCount, phase,
        [](Mesh8 m, const Oblique3DG& f, Texture8 t, float tw, float th) {
            m.AddFaceFromPoint(t, f.x1, f.High1, f.z1, f.X2, f.High2, f.z2, f.X3, f.High3, f.Z3, f.X4, f.High4, f.Z4,
                tw, th, true, false);
        });

    phase = "Creating Sectors";
    for (int32_t i = 1; i <= data_.SectorCount; ++i) {
        const Sector3DG& s = data_.Sectors[size_t(i)];
        Mesh8 mesh = sectorMeshes_[size_t(i)];
        if (s.UseSectorTexture == -1)
            guarded(phase, [&] { AddOrGetTexture(s.Texture).ApplyOn(mesh, -1, s.ScaleX, s.ScaleY, 0, 0, 0, false); });
        if (s.Additive == -1) guarded(phase, [&] { mesh.SetBlendingMode(kBlendAdd, -1); });
        guarded(phase, [&] { mesh.SetPosition(s.X, s.Y, s.Z); });
    }

    if (data_.EnvMapCount != 0) {
        // The environment map would be drawn into a render surface the builder never creates: the step
        // is left out.
        phase = "Creating SphereMapping";
        QuillmarenGlobal::WriteLog("3DG : " + phase + " skipped, no environment render surface");
    }
    QuillmarenGlobal::WriteLog("3DG mesh created");
}

} // namespace qx

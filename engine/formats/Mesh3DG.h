// Mesh3DG: the sector level builder: faces tagged with sector numbers, its "3dg" data file, one mesh per sector.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/formats/Data3DG.h"
#include "engine/mesh/Mesh8.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

// The part type of DeleteFace (Onlique selects the obliques).
enum class G3DGEnum : int32_t {
    Wall = 0,
    Floor = 1,
    Ceiling = 2,
    Triangle = 3,
    Onlique = 4,
};

// A new builder has never-sized lists and all counts 0. Faces come from the add methods or a data file;
// sector settings and the environment-map list come only from data files. Make3DMesh builds one mesh per
// sector record plus mesh 0 for faces whose sector has no record; the meshes live in the scene's mesh
// table, the builder keeps their handles.
class Mesh3DG {
public:
    void AddWall(float x1, float X2, float High1, float High2, float z1, float z2, float TileW, float TileH,
        float Color, const std::string& Texture, int32_t Sector, float Bottom1, float Bottom2);
    void AddFloor(float Left, float Top, float Height, float High, float TileW, float TileH, float Color,
        const std::string& Texture, int32_t Sector, int32_t Width);
    void AddCeiling(float Left, float Top, float Height, float High, float TileW, float TileH, float Color,
        const std::string& Texture, int32_t Sector, int32_t Width);
    void AddTriangle(float x1, float X2, float X3, float High1, float High2, float High3, float z1, float z2,
        float Z3, float TileW, float TileH, float Color, const std::string& Texture, int32_t Sector);
    void AddOblique(float x1, float X2, float X3, float X4, float High1, float High2, float High3, float High4,
        float z1, float z2, float Z3, float Z4, float TileW, float TileH, float Color, const std::string& Texture,
        int32_t Sector);
    // Removes face Index (1 to the count) of the kind; any other index fails with a subscript error and
    // changes nothing. A kind outside the enumeration does nothing.
    void DeleteFace(int32_t Index, G3DGEnum PartType);
    // Moves every face of the sector; heights and extents stay.
    void MoveSector(int32_t SectorNR, QX_VECTOR3 ChangeValue);
    // Writes the whole record through a temporary file renamed over the target.
    void SaveToFile(const std::string& Filename);
    // Replaces the record with the file's, only when the whole file is valid; otherwise fails and the
    // builder stays as it was. The meshes are not rebuilt.
    void OpenFromFile(const std::string& Filename);
    // One empty entry in every face list and in Sectors, counts 0; spare sectors and the environment-map
    // list stay.
    void ClearAll();
    // Builds the sector meshes; problems are logged and the build goes on.
    void Make3DMesh();
    void ComputeSphere();
    // The texture of that name, loaded through the texture factory on first use; never fails.
    Texture8 AddOrGetTexture(const std::string& Texture);
    // The mesh-table slot of SectorMeshes(Nr).
    int32_t Get3DGMeshIndex(int32_t Nr) const;

    // Engine-internal: the first sector record (1 to SectorCount) with that number, else 0.
    int32_t SectorIndex(int32_t SectorNumber) const;
    const Data3DG& data() const { return data_; }
    // Indices 0 to SectorMeshCount after Make3DMesh.
    const std::vector<Mesh8>& sectorMeshes() const { return sectorMeshes_; }
    int32_t sectorMeshCount() const { return sectorMeshCount_; }
    // Entries 1 to the count; entry 0 stays empty.
    const std::vector<std::string>& loadedTextureNames() const { return loadedTextureNames_; }

private:
    Data3DG data_;
    std::vector<Mesh8> sectorMeshes_;
    int32_t sectorMeshCount_ = 0;
    std::vector<std::string> loadedTextureNames_;
    int32_t loadedTextureCount_ = 0;
    std::unordered_map<std::string, Texture8> loadedTextures_; // by the name asked for

};

} // namespace qx

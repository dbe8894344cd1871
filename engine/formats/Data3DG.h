// Data3DG: the records of the sector level builder (faces tagged with sector numbers, sector settings).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A list as the data file holds it: never sized (written as no dimension), or sized with its entries.
template <typename T>
struct List3DG {
    bool Sized = false;
    std::vector<T> Items;

    size_t size() const { return Items.size(); }
    T& operator[](size_t i) { return Items[i]; }
    const T& operator[](size_t i) const { return Items[i]; }
    // Indices 0 to last, keeping the entries that remain.
    void resizeTo(size_t count)
    {
        Sized = true;
        Items.resize(count);
    }
};

// One vertical quad; the heights are measured up from the feet (Bottom1, Bottom2).
struct Wall3DG {
    float x1 = 0, X2 = 0, High1 = 0, Bottom1 = 0, High2 = 0, Bottom2 = 0, z1 = 0, z2 = 0;
    float TileW = 0, TileH = 0, Color = 0;
    std::string Texture;
    int32_t Sector = 0;
    std::array<float, 4> TexU{}, TexV{};
};

// One axis-aligned horizontal rectangle (floors and ceilings): x from Left to Left + Width, z from Top
// to Top + Height, at altitude High.
struct Floor3DG {
    float Left = 0, Top = 0, Height = 0, Width = 0, High = 0;
    float TileW = 0, TileH = 0, Color = 0;
    std::string Texture;
    int32_t Sector = 0;
    std::array<float, 4> TexU{}, TexV{};
};

struct Triangle3DG {
    float x1 = 0, X2 = 0, X3 = 0, High1 = 0, High2 = 0, High3 = 0, z1 = 0, z2 = 0, Z3 = 0;
    float TileW = 0, TileH = 0, Color = 0;
    std::string Texture;
    int32_t Sector = 0;
    std::array<float, 3> TexU{}, TexV{};
};

// A free quad of four points, drawn as a strip (the points run in zigzag order).
struct Oblique3DG {
    float x1 = 0, X2 = 0, X3 = 0, X4 = 0, High1 = 0, High2 = 0, High3 = 0, High4 = 0;
    float z1 = 0, z2 = 0, Z3 = 0, Z4 = 0;
    float TileW = 0, TileH = 0, Color = 0;
    std::string Texture;
    int32_t Sector = 0;
    std::array<float, 4> TexU{}, TexV{};
};

// Settings of one sector. The two flags keep their stored 16-bit values: the builder tells 0, -1 and
// other values apart.
struct Sector3DG {
    float X = 0, Y = 0, Z = 0;
    std::array<uint8_t, 4> Reserved1{}; // not interpreted; written back unchanged
    std::string Texture;
    int16_t UseSectorTexture = 0;
    int16_t Additive = 0;
    int32_t Sector = 0;
    float ScaleX = 0, ScaleY = 0;
    std::array<uint8_t, 2> Reserved2{}; // not interpreted; written back unchanged
};

// The persisted record of one builder. Face lists are 0-based; Sectors and EnvMapMeshes are used from
// index 1 (entry 0 is a placeholder). The counts, not the list sizes, say which entries are valid.
struct Data3DG {
    List3DG<Wall3DG> Walls;
    List3DG<Floor3DG> Floors;
    List3DG<Floor3DG> Ceilings;
    List3DG<Triangle3DG> Triangles;
    List3DG<Oblique3DG> Obliques;
    int32_t WallCount = 0, FloorCount = 0, CeilingCount = 0, FreeTriangleCount = 0, ObliqueCount = 0;
    List3DG<Sector3DG> Sectors;
    int32_t SectorCount = 0;
    List3DG<Sector3DG> SpareSectors; // kept, loaded and saved, used by no operation
    int32_t SpareSectorCount = 0;
    int32_t EnvMapCount = 0;
    List3DG<int32_t> EnvMapMeshes;
};

} // namespace qx

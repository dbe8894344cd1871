// The records of the terrain grid: one point, one block (grid cell).
#pragma once

#include <cstdint>

// One grid point: world position, height Y, and the lock that keeps tools off it.
struct TerrainPoint {
    float X = 0;
    float Y = 0;
    float Z = 0;
    bool Locked = false;
};

// One grid cell: its eight neighbouring blocks (0 for none) and four corner points, stored as floats
// holding whole numbers, as the document keeps them.
struct TerrainBlock {
    float Neighbour1 = 0; // next block row (+Z)
    float Neighbour2 = 0; // previous block row (-Z)
    float Neighbour3 = 0; // previous block column (-X)
    float Neighbour4 = 0; // next block column (+X)
    float Neighbour5 = 0; // +Z, -X
    float Neighbour6 = 0; // +Z, +X
    float Neighbour7 = 0; // -Z, -X
    float Neighbour8 = 0; // -Z, +X
    float Corner1 = 0;    // smaller X, larger Z
    float Corner2 = 0;    // larger X, larger Z
    float Corner3 = 0;    // smaller X, smaller Z
    float Corner4 = 0;    // larger X, smaller Z

    float neighbour(int i) const
    {
        const float n[8] = {Neighbour1, Neighbour2, Neighbour3, Neighbour4,
                            Neighbour5, Neighbour6, Neighbour7, Neighbour8};
        return (i >= 1 && i <= 8) ? n[i - 1] : 0.0f;
    }
};

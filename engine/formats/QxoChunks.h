// The chunk types of the object container and their names.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

// One directory entry: 10 bytes on disk (i16 type, i32 length, i32 1-based data position).
struct QXOChunkEntry {
    int16_t ChunkType = 0;
    int32_t ChunkLength = 0;
    int32_t ChunkOffset = 0;
};

inline constexpr int32_t kQxoEntryBytes = 10;

enum QXOChunkType : int16_t {
    CHUNK_END = 0,
    CHUNK_VERSION = 1,
    CHUNK_MESH = 2,
    CHUNK_FEATURES = 3,
    CHUNK_FACE = 4,
    CHUNK_NBFACE = 5,
    CHUNK_VERTEX = 6,
    CHUNK_NBVERTEX = 7,
    CHUNK_SPRITE = 8,
    CHUNK_TEXTURE = 9,
    CHUNK_NBTEXTURE = 10,
    CHUNK_LVERTEX = 11,
    CHUNK_PRIMITIVETYPE = 12,
    CHUNK_BILLBOARD = 13,
    CHUNK_SPHEREMAPPING = 14,
    CHUNK_ENDFACE = 15,
    CHUNK_ENDMESH = 16,
    CHUNK_FACETEXTURE = 17,
    CHUNK_FACEMATERIAL = 18,
    CHUNK_FACELIGHTMAP = 19,
    CHUNK_FACEVERTEXSTART = 20,
    CHUNK_FACEVERTEXNUMBER = 21,
    CHUNK_MATERIAL = 22,
    CHUNK_NBMATERIAL = 23,
    CHUNK_MESHNAME = 25,
    CHUNK_PARTICLESYSTEM = 200,
    CHUNK_STANDARDFORMAT = 201,
    CHUNK_TRACKSYSTEM = 400,
    CHUNK_TRACKNUMNODES = 401,
    CHUNK_LANDSCAPE = 500,
    CHUNK_LANDFEATURES1 = 501,
    CHUNK_TERRAIN = 510,
    CHUNK_TERRAINFEATURES = 511,
    CHUNK_LANDSCAPE_WATER = 512,
    CHUNK_STANDARDWATERFORMAT = 513,
    CHUNK_TERRAINHEIGHTMAP = 515,
    CHUNK_NAME = 1000,
};

// The name of a chunk type 0 to 1000 ("" for the unnamed ones); another type fails with a subscript error.
std::string chunkNameFromId(int16_t chunkType);

} // namespace qx

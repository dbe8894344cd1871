// The chunk-name table of the object container.
#include "engine/formats/QxoChunks.h"

#include "engine/core/Error.h"

#include <array>
#include <utility>

namespace qx {

namespace {

// Lookups scan this table in order. Id 24 maps to an empty name, and any id not listed here (0,
// 1000 and the gaps) also comes back empty.
constexpr std::array<std::pair<int16_t, const char*>, 36> kNames{{
    {1, "CHUNK_VERSION"}, {2, "CHUNK_MESH"}, {3, "CHUNK_FEATURES"}, {4, "CHUNK_FACE"}, {5, "CHUNK_NBFACE"},
    {6, "CHUNK_VERTEX"}, {7, "CHUNK_NBVERTEX"}, {8, "CHUNK_SPRITE"}, {9, "CHUNK_TEXTURE"},
    {10, "CHUNK_NBTEXTURE"}, {11, "CHUNK_LVERTEX"}, {12, "CHUNK_PRIMITIVETYPE"}, {13, "CHUNK_BILLBOARD"},
    {14, "CHUNK_SPHEREMAPPING"}, {15, "CHUNK_ENDFACE"}, {16, "CHUNK_ENDMESH"}, {17, "CHUNK_FACETEXTURE"},
    {18, "CHUNK_FACEMATERIAL"}, {19, "CHUNK_FACELIGHTMAP"}, {20, "CHUNK_FACEVERTEXSTART"},
    {21, "CHUNK_FACEVERTEXNUMBER"}, {22, "CHUNK_MATERIAL"}, {23, "CHUNK_NBMATERIAL"}, {25, "CHUNK_MESHNAME"},
    {200, "CHUNK_PARTICLESYSTEM"}, {201, "CHUNK_STANDARDFORMAT"}, {400, "CHUNK_TRACKSYSTEM"},
    {401, "CHUNK_TRACKNUMNODES"}, {500, "CHUNK_LANDSCAPE"}, {501, "CHUNK_LANDFEATURES1"}, {510, "CHUNK_TERRAIN"},
    {511, "CHUNK_TERRAINFEATURES"}, {512, "CHUNK_LANDSCAPE_WATER"}, {513, "CHUNK_STANDARDWATERFORMAT"},
    {515, "CHUNK_TERRAINHEIGHTMAP"}, {24, ""},
}};

} // namespace

std::string chunkNameFromId(int16_t chunkType)
{
    // Only the range is checked. An id inside the range that the table lacks is not an error.
    if (chunkType < 0 || chunkType > 1000) {
        throw Error(QX_ERR_SUBSCRIPT, "FileQXO.GetChunkNameFromID",
            "chunk type " + std::to_string(chunkType) + " outside 0 to 1000");
    }
    // The first pair with a matching id wins; each of the 36 ids appears once.
    for (const auto& [type, name] : kNames) {
        if (type == chunkType) return name;
    }
    return "";
}

} // namespace qx

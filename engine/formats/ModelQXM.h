// ModelQXM: the native model file, read into a mesh held by its optimised mesh.
#pragma once

#include "engine/mesh/Mesh8.h"

#include "runtime/LoadBudget.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx {
class DxMesh;
}

namespace qx::ModelQXM {

// The file is little-endian and packed, with no signature. Every section is found through its offset
// (0-based, from the file's start) in the header, so sections may come in any order.
//
// Header, 84 bytes (i32 fields):
// | offset | field                                | offset | field                                   |
// |--------|--------------------------------------|--------|-----------------------------------------|
// | 0      | four characters (not read)           | 40, 44 | group count, offset                     |
// | 4      | three integers (not read)            | 48, 52 | bone count, offset (actors)             |
// | 16, 20 | animation count, offset (actors)     | 56     | vertex-bone offset, 0 for none (actors) |
// | 24, 28 | vertex count, offset                 | 60, 64 | material count, offset                  |
// | 32, 36 | index count (3 per face), offset     | 68     | four integers (not read)                |
//
// | section   | record                                                                                   |
// |-----------|------------------------------------------------------------------------------------------|
// | vertices  | 32 bytes: position, normal, u, v (8 f32; vertex format 0x112)                           |
// | indices   | u16 vertex numbers, faces in order, face f at 3f, 3f + 1, 3f + 2                          |
// | groups    | 60 bytes: i32 material of the actor reader's texture, i32 material (-1 none), i32 first |
// |           | face, i32 end face (one past), i32 not read, 40-character name (to the first NUL)        |
// | materials | 108 bytes: ambient, diffuse, specular, emissive (4 f32 each), 4 bytes not read,          |
// |           | 40-character texture file name (to the first NUL)                                        |
// | animations| 48 bytes: 40-character name, i32 start time, i32 second time                            |
// | bones     | per bone 80 bytes (i32 id, i32, position 3 f32, quaternion 4 f32, i32 position keys,     |
// |           | i32 rotation keys, 4 i32, 20-character name), then its 16-byte position keys (i32 time,  |
// |           | 3 f32) and 20-byte rotation keys (i32 time, 4 f32)                                       |
// | vertex-bone | one i32 bone number per vertex                                                         |
inline constexpr size_t kHeaderBytes = 84;
inline constexpr size_t kVertexBytes = 32;
inline constexpr size_t kGroupBytes = 60;
inline constexpr size_t kMaterialBytes = 108;
inline constexpr size_t kNameBytes = 40;
inline constexpr uint32_t kVertexFormat = 0x112;
// What loading a native model may build per byte of its file. A vertex of 32 bytes costs about 190 bytes
// on its way into the optimised mesh (its copies, the normal sums and the optimiser's), a face of 6 bytes
// about 130 (copies, adjacency, edge list, optimiser): a file of faces only builds 22 bytes per byte, one
// of two faces per vertex 11. The groups' face ranges may overlap; the work of filling them is charged too.
inline constexpr rt::ExpansionBound kLoadBound{24, 8u << 20};

struct QXMHeader {
    int32_t AnimationCount = 0, AnimationOffset = 0;
    int32_t VertexCount = 0, VertexOffset = 0;
    int32_t IndexCount = 0, IndexOffset = 0;
    int32_t GroupCount = 0, GroupOffset = 0;
    int32_t BoneCount = 0, BoneOffset = 0;
    int32_t VertexBoneOffset = 0;
    int32_t MaterialCount = 0, MaterialOffset = 0;
};

struct QXMVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(QXMVertex) == kVertexBytes);

struct QXMGroup {
    int32_t ActorMaterial = 0;
    int32_t Material = -1;
    int32_t FirstFace = 0;
    int32_t EndFace = 0;
    std::string Name; // all 40 characters; cut at NUL where used
};

struct QXMMaterial {
    float Ambient[4] = {}, Diffuse[4] = {}, Specular[4] = {}, Emissive[4] = {};
    std::string Texture; // all 40 characters
};

// The static part of a model: what the mesh reader uses.
struct QXMModel {
    QXMHeader Header;
    std::vector<QXMVertex> Vertices;
    std::vector<uint16_t> Indices; // the whole faces only: a count that is no multiple of 3 drops the rest
    std::vector<QXMGroup> Groups;
    std::vector<QXMMaterial> Materials;

    int32_t faceCount() const { return int32_t(Indices.size() / 3); }
};

// Reads the header and the four static sections, checking every count and offset against the data, every
// index against the vertices, every group's material and face run, and that each texture name ends in a
// NUL. Throws qx::Error naming `method` for anything the mesh reader cannot take.
QXMModel readModel(std::span<const uint8_t> file, const char* method);

// Counts against the current load (refused as an error of `method`) what the mesh reader and the actor reader
// build from the model: the optimised mesh with its adjacency and optimisation, the work of the groups' face
// ranges, the materials and their textures' lookups.
void chargeMeshBuild(const QXMModel& m, const char* method);

// One new engine material per file material (coloured with loadMaterial) and with loadTextures its texture:
// the slots of file material i at i, 0 for none. The textures' names are looked up within the running load:
// rt::FormatError when their lookups pass its bound, the materials made so far left to the caller.
void makeMaterials(const QXMModel& m, bool loadTextures, bool loadMaterial, std::vector<int16_t>& materialSlots,
                   std::vector<int16_t>& textureSlots);

// The optimised mesh of the model's vertices and faces on the engine's device (vertex format 0x112).
std::shared_ptr<DxMesh> buildMesh(const QXMModel& m);

// Mesh8.LoadQXModel: the file's vertices, faces and groups become the mesh's optimised mesh (one subset per
// group), each file material a new engine material and, with LoadTextures, a texture. A missing file is
// logged (and reported with DebugMode 1) and leaves the mesh alone; a malformed one throws qx::Error before
// the mesh or the tables change. One whose texture lookups pass the load's bound is refused with the materials
// and textures made for it freed (rt::FormatError here, qx::Error from Mesh8.LoadQXModel). Filename may come
// back naming the file taken out of an open PAK archive.
void LoadQXModel(std::string& Filename, const Mesh8& mesh, bool LoadTextures = true, bool LoadMaterial = true);

} // namespace qx::ModelQXM

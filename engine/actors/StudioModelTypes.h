// Records of a Half-Life studio model as the engine keeps them, and the actor's three model blocks.
#pragma once

#include "engine/actors/QuakeModelTypes.h"
#include "engine/core/QxTypes.h"
#include "engine/mesh/MeshRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

namespace qx {

// The studio model file, little-endian, offsets from the start of the file:
//
// | record              | bytes | fields                                                              |
// |---------------------|-------|---------------------------------------------------------------------|
// | MDLHeader           | 244   | "IDST", version, name[64], length, 5 vec3, flags, then count/offset  |
// |                     |       | pairs at 140 (bones, controllers, hit boxes, sequences, groups),     |
// |                     |       | textures at 180 (count, offset, data), skins at 192, body parts at  |
// |                     |       | 204, attachments at 212, sounds at 220, transitions at 236          |
// | MDLBone             | 112   | name[32], parent, flags, 6 controller numbers, 6 values, 6 scales   |
// | MDLBoneController   | 24    | bone, type, start, end, rest, index                                 |
// | MDLHitBox           | 32    | bone, group, box minimum, box maximum                               |
// | MDLSequence         | 176   | label[32], fps, flags, ..., frame count at 56, animation offset at  |
// |                     |       | 140, group at 164                                                    |
// | MDLSequenceGroup    | 104   | label[32], file name[64], cache, data offset                        |
// | MDLBodyPartEntry    | 76    | name[64], model count, base, model offset                           |
// | MDLSubModelEntry    | 112   | name[64], type, radius, meshes, vertices, normals, groups (n, off)  |
// | MDLMesh             | 20    | triangle count, command offset, skin reference, normals (n, off)    |
// | MDLAttachment       | 88    | name[32], type, bone, origin, three axis vectors                    |
// | MDLTexture          | 80    | name[64], flags, width, height, pixel offset                        |
//
// Triangle commands: int16 n (> 0 strip, < 0 fan, 0 end), then |n| x (vertex, normal, s, t) as int16.
// Animation values: per bone six uint16 offsets from the bone's record, each to runs of (valid, total)
// bytes followed by `valid` int16 values.

inline constexpr size_t kMdlHeaderSize = 244;

struct MDLHeader {
    std::string Magic; // 4 characters
    int32_t Version = 0;
    std::string Name; // 64 characters
    int32_t Length = 0;
    QX_VECTOR3 EyePosition, Min, Max, BoxMin, BoxMax;
    int32_t Flags = 0;
    int32_t NumBones = 0, BoneIndex = 0;
    int32_t NumBoneControllers = 0, BoneControllerIndex = 0;
    int32_t NumHitBoxes = 0, HitBoxIndex = 0;
    int32_t NumSeq = 0, SeqIndex = 0;
    int32_t NumSeqGroups = 0, SeqGroupIndex = 0;
    int32_t NumTextures = 0, TextureIndex = 0, TextureDataIndex = 0;
    int32_t NumSkinRef = 0, NumSkinFamilies = 0, SkinIndex = 0;
    int32_t NumBodyParts = 0, BodyPartIndex = 0;
    int32_t NumAttachments = 0, AttachmentIndex = 0;
    int32_t SoundTable = 0, SoundIndex = 0, SoundGroups = 0, SoundGroupIndex = 0;
    int32_t NumTransitions = 0, TransitionIndex = 0;
};

struct MDLBone {
    std::string Name; // 32 characters, padding included
    int32_t Parent = -1;
    int32_t Flags = 0;
    std::array<int32_t, 6> BoneController{-1, -1, -1, -1, -1, -1};
    std::array<float, 6> Value{};
    std::array<float, 6> Scale{};
};

struct MDLBoneController {
    int32_t Bone = 0, Type = 0;
    float Start = 0, End = 0;
    int32_t Rest = 0, Index = 0;
};

struct MDLHitBox {
    int32_t Bone = 0, Group = 0;
    QX_VECTOR3 BoxMin, BoxMax;
};

struct MDLSequence {
    std::string Label; // 32 characters
    float FPS = 0;
    int32_t Flags = 0, Activity = 0, ActWeight = 0, NumEvents = 0, EventIndex = 0, NumFrames = 0;
    int32_t NumPivots = 0, PivotIndex = 0, MotionType = 0, MotionBone = 0;
    QX_VECTOR3 LinearMovement;
    int32_t AutoMovePosIndex = 0, AutoMoveAngleIndex = 0;
    QX_VECTOR3 BoxMin, BoxMax;
    int32_t NumBlends = 0, AnimIndex = 0;
    std::array<int32_t, 2> BlendType{};
    std::array<float, 2> BlendStart{}, BlendEnd{};
    int32_t BlendParent = 0, SeqGroup = 0, EntryNode = 0, ExitNode = 0, NodeFlags = 0, NextSeq = 0;
};

struct MDLSequenceGroup {
    std::string Label;    // 32 characters
    std::string FileName; // 64 characters, not used
    int32_t Cache = 0, Data = 0;
};

struct MDLBodyPartEntry {
    std::string Name; // 64 characters
    int32_t NumModels = 0, Base = 0, ModelIndex = 0;
};

struct MDLSubModelEntry {
    std::string Name; // 64 characters
    int32_t Type = 0;
    float BoundingRadius = 0;
    int32_t NumMesh = 0, MeshIndex = 0;
    int32_t NumVerts = 0, VertInfoIndex = 0, VertIndex = 0;
    int32_t NumNorms = 0, NormInfoIndex = 0, NormIndex = 0;
    int32_t NumGroups = 0, GroupIndex = 0;
};

struct MDLMesh {
    int32_t NumTris = 0, TriIndex = 0, SkinRef = 0, NumNorms = 0, NormIndex = 0;
};

struct MDLTexture {
    std::string Name; // 64 characters
    int32_t Flags = 0, Width = 0, Height = 0, Index = 0;
};

struct TextureSize {
    float Width = 0, Height = 0, Reserved = 0;
};

// The triangles of one mesh: three entries per triangle, one spare entry at the end.
struct MeshTriangles {
    int16_t SkinRef = 0;
    std::vector<int16_t> VertexIndices;
    std::vector<int16_t> NormalIndices;
    std::vector<QX_VECTOR2> TexCoords;
};

struct SubModelGeometry {
    std::vector<QX_VECTOR3> Vertices; // entries 0..V (one spare)
    std::vector<QX_VECTOR3> Normals;  // entries 0..N-1
    std::vector<uint8_t> VertexBones; // entries 0..V+1
    std::vector<uint8_t> NormalBones; // entries 0..N-1
    std::vector<MeshTriangles> Triangles;
    std::vector<MDLMesh> Meshes;
    int16_t MeshCount = 0;
};

struct BodyPartData {
    MDLBodyPartEntry Entry;
    int16_t CurrentModel = 0;
    std::vector<MDLSubModelEntry> Models;
    std::vector<SubModelGeometry> ModelGeometry;
};

struct AttachmentPoint {
    int16_t Bone = 0;
    QX_MATRIX Matrix;
    int16_t LinkedSlot = 0;
};

struct BoneState {
    QX_MATRIX Transform{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    int32_t Parent = 0;
    QX_VECTOR3 Rotation;
    QX_VECTOR3 Position;
    std::string Name;
};

struct BoneTable {
    std::vector<BoneState> Entries; // entries 0..Count
    int32_t Count = 0;
};

// Six channel offsets of one bone in a sequence: position x, y, z, rotation x, y, z.
struct AnimationOffsets {
    std::array<uint16_t, 6> Offset{};
};

struct CurrentAnimationData {
    std::vector<AnimationOffsets> Offsets;
    int32_t DataOffset = 0;
    int16_t Group = 0;
};

// The bytes of a whole file: the model file in entry 0, sequence group g in entry g. Groups whose names
// reach one file share its bytes.
struct MDLFileBytes {
    std::shared_ptr<const std::vector<uint8_t>> Shared;

    const std::vector<uint8_t>& bytes() const
    {
        static const std::vector<uint8_t> none;
        return Shared ? *Shared : none;
    }
};

// A texture image read from a file, kept only until its device texture is made.
struct MDLTextureImage {
    std::vector<uint16_t> Pixels; // R5G6B5, width x height
};

// The studio-model block; it also holds the placement and animation state every model kind shares.
struct MDLBlock {
    std::string FileName;
    std::vector<MDLBone> Bones;
    std::vector<MDLHitBox> HitBoxes;
    std::vector<BodyPartData> BodyParts;
    std::vector<MDLSequence> Sequences;
    std::vector<MDLSequenceGroup> SequenceGroups;
    std::vector<MDLTexture> Textures;
    std::vector<int16_t> TextureSlots;
    std::vector<TextureSize> TextureSizes;
    std::vector<MDLBoneController> BoneControllers;
    std::vector<float> ControllerValues;
    std::vector<float> ControllerAdjustments;
    float Speed = 0;
    float Frame = 0;
    // Tick of the last animation step, in the engine clock's wrapping milliseconds.
    uint32_t LastTick = 0;
    int16_t Sequence = 0;
    CurrentAnimationData CurrentAnimation;
    std::vector<MDLFileBytes> FileData;
    MeshGeometry Geometry;
    int16_t TransformChanged = 0;
    MDLHeader Header;
    int16_t HitBoxesEnabled = 0;
    ::qx::BoneTable BoneTable;
    std::vector<AttachmentPoint> Attachments;
    int16_t AttachmentCount = 0;
    QX_MATRIX WorldMatrix;
    QX_VECTOR3 BoxMin, BoxMax;
    int16_t BoundsReady = 0;
    int16_t ParentSlot = -1;
    int16_t ParentAttachment = 0;
    int16_t MaterialIndex = 0;
    int16_t HoldLastFrame = 0;
};

enum CONST_QX_MODEL_TYPE : int16_t {
    QX_MODEL_HALFLIFE_MDL = 1,
    QX_MODEL_QUAKE_MD2 = 2,
    QX_MODEL_QUAKE_MD3 = 3,
};

} // namespace qx

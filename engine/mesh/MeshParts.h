// Parts of a mesh record that other subsystems own: key frames, animation sets, the skin and dynamic water.
#pragma once

#include "engine/core/QxTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// Objects the mesh only holds and shares; their subsystems (optimisation, skins, water, the device) define them.
class DxBuffer;
class DxMesh;
class DxProgressiveMesh;
class DxSkinMesh;
class DeviceIndexBuffer;
class DeviceVertexBuffer;

struct PositionKey {
    int32_t Frame = 0;
    QX_VECTOR3 Position;
};

struct RotationKey {
    int32_t Frame = 0;
    QX_QUATERNION Rotation;
};

struct ScaleKey {
    int32_t Frame = 0;
    QX_VECTOR3 Scale;
};

struct MatrixKey {
    int32_t Frame = 0;
    QX_MATRIX Matrix;
};

// The key tracks of the key-frame animator.
struct KeyFrames {
    int32_t PositionKeyCount = 0;
    int32_t RotationKeyCount = 0;
    int32_t MatrixKeyCount = 0;
    int32_t ScaleKeyCount = 0;
    std::vector<PositionKey> PositionKeys;
    std::vector<RotationKey> RotationKeys;
    std::vector<ScaleKey> ScaleKeys;
    std::vector<MatrixKey> MatrixKeys;
    float CurrentFrame = 0;
    uint8_t Reserved[4] = {};
};

struct AnimationSetEntry {
    KeyFrames Keys;
};

// Animation data of the actors subsystem; the mesh code never reads it.
struct AnimationSets {
    std::array<uint8_t, 68> Values{};
    std::vector<AnimationSetEntry> Sets;
};

// One frame of a skin's bone hierarchy.
struct SkinFrame {
    QX_MATRIX Transformation;
    QX_MATRIX Combined;
    int16_t Parent = 0;
    std::string Name;
    std::vector<int16_t> ChildFrames;
    std::vector<int16_t> Containers;
    int16_t ChildCount = 0;
    int16_t ContainerCount = 0;
};

// One X mesh of a skin.
struct MeshContainer {
    std::string Name;
    std::shared_ptr<DxMesh> DrawableMesh;
    std::shared_ptr<DxSkinMesh> SkinMesh;
    int32_t MaterialCount = 0;
    std::vector<int16_t> MaterialIndices;
    std::vector<int16_t> TextureIndices;
    std::shared_ptr<DxBuffer> BoneNamesBuffer;
    std::shared_ptr<DxBuffer> BoneOffsetsBuffer;
    int16_t BoneCount = 0;
    std::vector<QX_MATRIX> BoneOffsetMatrices;
    std::vector<int16_t> BoneFrames;
    int16_t BlendCount = 0;
    std::vector<std::array<uint8_t, 24>> BoneCombinations;
    std::vector<std::array<int32_t, 256>> BonePalettes;
    std::vector<std::string> BoneNames;
    int32_t CombinationCount = 0;
};

struct FrameKeys {
    int32_t PositionKeyCount = 0;
    int32_t RotationKeyCount = 0;
    int32_t MatrixKeyCount = 0;
    int32_t ScaleKeyCount = 0;
    std::vector<PositionKey> PositionKeys;
    std::vector<RotationKey> RotationKeys;
    std::vector<ScaleKey> ScaleKeys;
    std::vector<MatrixKey> MatrixKeys;
};

struct AnimationSet {
    std::vector<FrameKeys> Frames;
    float Time = 0;
};

// A skinned X-file hierarchy kept inside one mesh.
struct SkinPart {
    std::vector<SkinFrame> Frames;
    std::vector<MeshContainer> Containers;
    int16_t CurrentAnimationSet = 0;
    std::vector<AnimationSet> AnimationSets;
    std::vector<std::string> AnimationSetNames;
    int16_t AnimationSetCount = 0;
    int16_t FrameCount = 0;
    int16_t ContainerCount = 0;
    int16_t Skinned = 0; // 1: drawn and textured by the skin code
    float AnimationSpeed = 0;
    int16_t Playing = 0;
};

// Releases the skin's device meshes and empties the skin part: no frames, containers or sets, not skinned.
void releaseSkinMesh(SkinPart& skin) noexcept;

struct WaterCell {
    float Height = 0;
    float Velocity = 0;
};

struct RefractionEntry {
    float BendFactor = 0;
    float DirectionScale = 0;
    int32_t Shade = 0;
};

struct WaterVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    int32_t diffuse = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(WaterVertex) == 36);

// The dynamic-water sheet a mesh can be turned into.
struct WaterGrid {
    float GridSize = 0;
    float TexelScale = 0;
    float MeanLevel = 0;
    int32_t GridIndexCount = 0;
    int32_t GridVertexCount = 0;
    std::vector<WaterCell> Cells;
    std::vector<RefractionEntry> RefractionTable; // elements 0..256 once the water is built
    std::vector<int16_t> GridIndices;
    std::vector<WaterVertex> GridVertices;
    std::shared_ptr<DeviceIndexBuffer> GridIndexBuffer;
    std::shared_ptr<DeviceVertexBuffer> GridVertexBuffer;
    int16_t IsWater = 0;
};

} // namespace qx

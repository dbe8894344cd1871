// Tests of the skin mesh's blending conversion: faces of interleaved attributes fill their combinations in order.
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "tests/support/TestLoad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace dxskintest {

using namespace qx;

// Attribute, first face and face count of a combination record.
struct Record {
    uint32_t attribute, firstFace, faceCount;
    bool operator==(const Record&) const = default;
};

Record recordOf(const std::array<uint8_t, 24>& r)
{
    uint32_t v[3];
    std::memcpy(v, r.data(), sizeof v);
    return {v[0], v[1], v[2]};
}

// One triangle of its own three vertices per face, face f along x at f, with the attributes given and each face
// moved by one bone alone: bone faceBones[f].
DxSkinMesh skinOf(const std::vector<uint32_t>& attributes, const std::vector<int>& faceBones, int bones)
{
    const auto device = std::make_shared<gfx::RecordingDevice>();
    const int32_t faces = int32_t(attributes.size());
    auto mesh = std::make_shared<DxMesh>(device, faces, faces * 3, 0, gfx::FVF_XYZ | gfx::FVF_NORMAL);
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    for (int32_t f = 0; f < faces; ++f) {
        const float x = float(f);
        for (const auto& p : {std::array<float, 2>{x, 0}, {x, 1}, {x + 0.5f, 0}}) {
            indices.push_back(uint32_t(indices.size()));
            vertices.insert(vertices.end(), {p[0], p[1], 0, 0, 0, -1});
        }
    }
    std::memcpy(mesh->LockVertexBuffer().data(), vertices.data(), vertices.size() * sizeof(float));
    mesh->UnlockVertexBuffer();
    mesh->setIndexList(indices);
    std::copy(attributes.begin(), attributes.end(), mesh->LockAttributeBuffer().begin());
    mesh->UnlockAttributeBuffer();
    std::vector<DxBone> list(static_cast<size_t>(bones));
    for (int32_t f = 0; f < faces; ++f) {
        DxBone& b = list[size_t(faceBones[size_t(f)])];
        for (uint32_t c = 0; c < 3; ++c) {
            b.Vertices.push_back(uint32_t(f) * 3 + c);
            b.Weights.push_back(1.0f);
        }
    }
    return DxSkinMesh(mesh, list);
}

TEST(DxSkinMesh, FacesOfInterleavedAttributesFillTheirCombinationsInFaceOrder)
{
    // Attributes 1, 0, 1, 0, 1 with bones 0, 1, 1, 1, 0 and room for one bone a palette: attribute 0 (faces 1
    // and 3, both bone 1) is one combination; attribute 1 changes bone at each of its faces 0, 2 and 4.
    const DxSkinMesh skin = skinOf({1, 0, 1, 0, 1}, {0, 1, 1, 1, 0}, 2);
    const qxtest::TestLoad load;
    const DxBlendedMesh blended = skin.ConvertToIndexedBlendedMesh(1, std::make_shared<gfx::RecordingDevice>());
    ASSERT_EQ(blended.Combinations.size(), 4u);
    EXPECT_EQ(recordOf(blended.Combinations[0]), (Record{0, 1, 2}));
    EXPECT_EQ(recordOf(blended.Combinations[1]), (Record{1, 0, 1}));
    EXPECT_EQ(recordOf(blended.Combinations[2]), (Record{1, 2, 1}));
    EXPECT_EQ(recordOf(blended.Combinations[3]), (Record{1, 4, 1}));
    EXPECT_EQ(blended.Palettes[0][0], 1);
    EXPECT_EQ(blended.Palettes[2][0], 1);
    EXPECT_EQ(blended.Palettes[3][0], 0);
    const std::span<const uint32_t> combinationOfFace = blended.Mesh->attributeData();
    EXPECT_EQ(std::vector<uint32_t>(combinationOfFace.begin(), combinationOfFace.end()),
        (std::vector<uint32_t>{1, 0, 2, 0, 3}));
}

TEST(DxSkinMesh, TheConversionIsChargedToTheLoadBeforeItIsBuilt)
{
    const DxSkinMesh skin = skinOf({0, 1, 2, 3, 4, 5}, {0, 1, 0, 1, 0, 1}, 2);
    const auto device = std::make_shared<gfx::RecordingDevice>();
    uint64_t used = 0;
    {
        rt::LoadBudget budget("test", 0, rt::ExpansionBound{0, uint64_t(1) << 30});
        skin.ConvertToIndexedBlendedMesh(255, device);
        used = budget.used();
    }
    // Six combinations with their palettes, eighteen new vertices: some kilobytes.
    EXPECT_GT(used, 6u * sizeof(std::array<int32_t, 256>) + 18u * 2u * 32u);
    rt::LoadBudget tight("test", 0, rt::ExpansionBound{0, used - 1});
    EXPECT_THROW(skin.ConvertToIndexedBlendedMesh(255, device), rt::FormatError);
}

} // namespace dxskintest

// Tests of the X skin weights: a position a bone names many times, the charge of spreading weights, bad bones.
#include "engine/formats/XSkinMesh.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/platform/xfile/XFile.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "support/XFileFixtures.h"
#include "tests/support/TestLoad.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace xskintest {

using namespace qx;

constexpr const char* kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;";

// A mesh of `faces` triangles on positions 0 (0,0,0), 1 (1,0,0) and 2 (0,1,0) whose corners each have a normal of
// their own, so each position becomes one vertex per face; then the given children.
std::string sharedCornerMesh(int faces, const std::string& children)
{
    std::ostringstream x;
    x << "xof 0303txt 0032\nMesh M {\n3;\n0.0;0.0;0.0;,1.0;0.0;0.0;,0.0;1.0;0.0;;\n" << faces << ";\n";
    for (int f = 0; f < faces; ++f) x << "3;0,1,2;" << (f + 1 < faces ? "," : ";\n");
    x << "MeshNormals {\n" << 3 * faces << ";\n";
    for (int n = 0; n < 3 * faces; ++n) x << "0.0;0.0;-1.0;" << (n + 1 < 3 * faces ? "," : ";\n");
    x << faces << ";\n";
    for (int f = 0; f < faces; ++f)
        x << "3;" << 3 * f << "," << 3 * f + 1 << "," << 3 * f + 2 << ";" << (f + 1 < faces ? "," : ";\n");
    x << "}\n" << children << "}\n";
    return x.str();
}

// One SkinWeights child naming the positions with the weights, in order.
std::string bone(const std::string& name, const std::vector<int>& positions, const std::vector<float>& weights)
{
    std::ostringstream x;
    x << "SkinWeights {\n\"" << name << "\";\n" << positions.size() << ";\n";
    for (size_t k = 0; k < positions.size(); ++k) x << positions[k] << (k + 1 < positions.size() ? "," : ";\n");
    for (size_t k = 0; k < weights.size(); ++k) x << weights[k] << (k + 1 < weights.size() ? "," : ";\n");
    x << kIdentity << "\n}\n";
    return x.str();
}

class XSkinMeshTest : public ::testing::Test {
protected:
    XSkinLoad load(const std::string& text)
    {
        file_ = xfile::XFile::parse(qxtest::textBytes(text));
        const qxtest::TestLoad load;
        return loadXSkinMesh(*file_.objects().at(0), device_);
    }

    // The position (0, 1 or 2) a vertex of the skin's base mesh was made from.
    static int positionOf(const DxSkinMesh& skin, uint32_t vertex)
    {
        const QX_VECTOR3 p = skin.GetOriginalMesh()->position(int32_t(vertex));
        return p.x == 1.0f ? 1 : p.y == 1.0f ? 2 : 0;
    }

    gfx::DevicePtr device_ = std::make_shared<gfx::RecordingDevice>();
    xfile::XFile file_;
};

TEST_F(XSkinMeshTest, ABoneNamingOnePositionManyTimesHoldsItOnceWithTheWeightsSummed)
{
    constexpr int kFaces = 40;
    // Bone A: position 1 at 0.25, position 0 five hundred times at 0.002, position 2 at 0.5. Bone B: position 0 at
    // 0.75 once, so repeats merge within a bone only.
    std::vector<int> positions{1};
    std::vector<float> weights{0.25f};
    for (int k = 0; k < 500; ++k) {
        positions.push_back(0);
        weights.push_back(0.002f);
    }
    positions.push_back(2);
    weights.push_back(0.5f);
    const XSkinLoad skin = load(sharedCornerMesh(kFaces, bone("A", positions, weights) + bone("B", {0}, {0.75f})));
    ASSERT_EQ(skin.Skin->GetNumBones(), 2);
    ASSERT_EQ(skin.Skin->GetOriginalMesh()->GetNumVertices(), 3 * kFaces);
    const DxBone& a = skin.Skin->bones()[0];
    ASSERT_EQ(a.Vertices.size(), size_t(3 * kFaces)); // once per vertex, not 500 times for position 0
    ASSERT_EQ(a.Weights.size(), a.Vertices.size());
    std::set<uint32_t> seen;
    const float expected[] = {1.0f, 0.25f, 0.5f};
    for (size_t k = 0; k < a.Vertices.size(); ++k) {
        EXPECT_TRUE(seen.insert(a.Vertices[k]).second);
        const int p = positionOf(*skin.Skin, a.Vertices[k]);
        // In the order of first naming: position 1, then 0, then 2.
        EXPECT_EQ(p, k < kFaces ? 1 : k < 2 * kFaces ? 0 : 2) << k;
        EXPECT_NEAR(a.Weights[k], expected[p], 1e-4f) << k;
    }
    const DxBone& b = skin.Skin->bones()[1];
    ASSERT_EQ(b.Vertices.size(), size_t(kFaces));
    for (size_t k = 0; k < b.Vertices.size(); ++k) {
        EXPECT_EQ(positionOf(*skin.Skin, b.Vertices[k]), 0);
        EXPECT_FLOAT_EQ(b.Weights[k], 0.75f);
    }
}

TEST_F(XSkinMeshTest, TheWeightsBonesSpreadOverVerticesAreChargedToTheLoad)
{
    // Every bone names position 0, which 200 vertices share: each bone spreads 200 weights.
    auto used = [&](int bones) {
        std::string children;
        for (int k = 0; k < bones; ++k) children += bone("B" + std::to_string(k), {0}, {1.0f});
        rt::LoadBudget budget("test", 0, rt::ExpansionBound{0, uint64_t(1) << 32});
        file_ = xfile::XFile::parse(qxtest::textBytes(sharedCornerMesh(200, children)));
        const uint64_t parsed = budget.used();
        loadXSkinMesh(*file_.objects().at(0), device_);
        return budget.used() - parsed;
    };
    const uint64_t ten = used(10), thirty = used(30);
    EXPECT_GE(thirty - ten, 20u * 200u * (sizeof(uint32_t) + sizeof(float)));
    // A load that affords ten such bones refuses thirty.
    std::string children;
    for (int k = 0; k < 30; ++k) children += bone("B" + std::to_string(k), {0}, {1.0f});
    file_ = xfile::XFile::parse(qxtest::textBytes(sharedCornerMesh(200, children)));
    rt::LoadBudget budget("test", 0, rt::ExpansionBound{0, ten + 1000});
    EXPECT_THROW(loadXSkinMesh(*file_.objects().at(0), device_), rt::FormatError);
}

TEST_F(XSkinMeshTest, MalformedBonesAreRefused)
{
    // The file declares the layout of its SkinWeights, so the counts can disagree with the data.
    const struct {
        const char* name;
        std::string declaration;
        std::string data;
    } cases[] = {
        {"count past the data", "template SkinWeights { STRING name; DWORD n; array DWORD rest[3]; }",
            "SkinWeights { \"B\"; 1000; 0, 0, 0; }"},
        {"huge count", "template SkinWeights { STRING name; DWORD n; array DWORD rest[20]; }",
            "SkinWeights { \"B\"; 4294967295; " + std::string("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0;") + " }"},
        {"missing position", "", bone("B", {3}, {1.0f})},
        {"no offset matrix", "template SkinWeights { STRING name; DWORD n; array DWORD i[n]; array FLOAT w[n]; }",
            "SkinWeights { \"B\"; 1; 0; 1.0; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = sharedCornerMesh(2, c.data);
        // The file parses: it is the bone the skin reader refuses.
        const std::string declared = text.substr(0, 17) + c.declaration + text.substr(17);
        ASSERT_NO_THROW(file_ = xfile::XFile::parse(qxtest::textBytes(declared)));
        const qxtest::TestLoad load;
        EXPECT_THROW(loadXSkinMesh(*file_.objects().at(0), device_), rt::FormatError);
    }
}

} // namespace xskintest

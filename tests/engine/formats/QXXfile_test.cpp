// Tests of skinned X meshes: loading into the skin part, the key-track rules, posing, blended drawing.
#include "engine/core/AreaLinks.h"
#include "engine/core/Math3D.h"
#include "engine/formats/MeshX.h"
#include "engine/formats/QXXfile.h"
#include "engine/formats/SkinKeyTracks.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxSkinMesh.h"
#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/platform/gfx/VertexBlend.h"
#include "engine/platform/xfile/XFile.h"
#include "support/SampleData.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/TestLoad.h"
#include "tests/support/XFileFixtures.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace qx;

namespace skintest {

// The bone count is also the triangle count, so the mesh has 60 vertices.
constexpr int kBones = 20;

// Triangle k of the fixture: (k, 0, 1), (k + 0.9, 0, 1), (k + 0.5, 1, 1); no two corners share a place.
QX_VECTOR3 fixturePosition(int v)
{
    // For example, v = 17 is corner 2 of triangle 5: (5.5, 1, 1). Triangles sit one unit apart and
    // are 0.9 wide, so no two overlap.
    const float k = float(v / 3);
    switch (v % 3) {
    case 0: return {k, 0, 1};
    case 1: return {k + 0.9f, 0, 1};
    default: return {k + 0.5f, 1, 1};
    }
}

// Weight of bone b at vertex v: corners 0 and 1 follow their triangle's bone alone; corner 2 follows it by
// 0.5 and the next two bones by 0.3 and 0.2.
float fixtureWeight(int b, int v)
{
    const int k = v / 3;
    // The weights at each vertex add up to 1. The modulo wraps the last triangles: v = 59 has bone
    // 19 at 0.5, bone 0 at 0.3 and bone 1 at 0.2.
    if (v % 3 != 2) return b == k ? 1.0f : 0.0f;
    if (b == k) return 0.5f;
    if (b == (k + 1) % kBones) return 0.3f;
    if (b == (k + 2) % kBones) return 0.2f;
    return 0.0f;
}

std::string matrixText(const QX_MATRIX& m)
{
    std::ostringstream out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out << m.m[r][c] << (r == 3 && c == 3 ? ";;" : ",");
    return out.str();
}

std::string animationSetText()
{
    // Bone05 rises from its place by 10 units over 10 key times.
    return "AnimationSet Rise {\n Animation {\n  { Bone05 }\n"
           "  AnimationKey { 2; 2; 0;3;5.0,0.0,0.0;;, 10;3;5.0,10.0,0.0;;; }\n }\n}\n";
}

// One frame Body holding one mesh of 20 triangles and 20 bone frames, each placed at x = k, with the bone
// offsets undoing that placement; one animation set, before or after the frames.
std::string fixtureText(bool setFirst)
{
    std::ostringstream x;
    x << "xof 0303txt 0032\n";
    if (setFirst) x << animationSetText();
    x << "Frame Body {\n FrameTransformMatrix { " << matrixText(QX_MATRIX{}) << " }\n";
    // The vertex list is 60 entries, each separated by ",", with ";" closing the list.
    x << " Mesh Skin {\n  " << kBones * 3 << ";\n";
    for (int v = 0; v < kBones * 3; ++v) {
        const QX_VECTOR3 p = fixturePosition(v);
        x << "  " << p.x << ";" << p.y << ";" << p.z << ";" << (v + 1 < kBones * 3 ? "," : ";") << "\n";
    }
    x << "  " << kBones << ";\n";
    // Face k lists its corners as 3k, 3k + 2, 3k + 1.
    for (int k = 0; k < kBones; ++k) x << "  3;" << 3 * k << "," << 3 * k + 2 << "," << 3 * k + 1 << ";" << (k + 1 < kBones ? "," : ";") << "\n";
    // One white material used by every face. The offscreen test draws it white on black.
    x << "  MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n";
    x << "  XSkinMeshHeader { 3; 6; " << kBones << "; }\n";
    // Each bone lists only the vertices it weighs. Bone 0 gets 0, 1, 2, 56 and 59 with 1, 1, 0.5,
    // 0.2 and 0.3.
    for (int b = 0; b < kBones; ++b) {
        std::vector<int> vertices;
        for (int v = 0; v < kBones * 3; ++v)
            if (fixtureWeight(b, v) > 0) vertices.push_back(v);
        x << "  SkinWeights {\n   \"Bone" << (b < 10 ? "0" : "") << b << "\";\n   " << vertices.size() << ";\n   ";
        for (size_t i = 0; i < vertices.size(); ++i) x << vertices[i] << (i + 1 < vertices.size() ? "," : ";\n   ");
        for (size_t i = 0; i < vertices.size(); ++i) x << fixtureWeight(b, vertices[i]) << (i + 1 < vertices.size() ? "," : ";\n   ");
        // The offset moves x by -b, and the bone frame below moves it by +b. At rest the two
        // cancel, so unposed vertices stay at their bind places.
        x << matrixText(Math3D::MatrixTranslation(-float(b), 0, 0)) << "\n  }\n";
    }
    x << " }\n";
    // The bone frames follow the mesh inside Body, so they become its children, Bone00 to Bone19.
    for (int b = 0; b < kBones; ++b)
        x << " Frame Bone" << (b < 10 ? "0" : "") << b << " { FrameTransformMatrix { "
          << matrixText(Math3D::MatrixTranslation(float(b), 0, 0)) << " } }\n";
    x << "}\n";
    if (!setFirst) x << animationSetText();
    return x.str();
}

QX_VECTOR3 moved(const QX_VECTOR3& p, const QX_MATRIX& m)
{
    // Treats p as a row vector times m, with the translation in row 3, the layout the tests read
    // at m[3][0] and m[3][1].
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
        p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
        p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

class SkinTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        linkAreas();
        // Sends the engine's debug log into the test folder, where tests read the "MESH MANAGER"
        // lines.
        engineState().core.DebugFileName = folder() + "/debug.txt";
    }

    void TearDown() override
    {
        engineState().core.DebugFileName.clear();
        engineState().core.DebugMode = 0;
        // Tests set TimeElapsed to drive playback; it is put back so later tests start from 0.
        engineState().core.TimeElapsed = 0;
        SceneTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = folder() + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is returned and read.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    Mesh8 loadFixture(bool setFirst = false)
    {
        std::string path = write("skin.x", fixtureText(setFirst));
        Mesh8 m = createMeshInTable("skin");
        MeshX::LoadSkinMesh(path, m);
        return m;
    }

    static SkinPart& skin(const Mesh8& m) { return m.record().SkinPart; }
};

TEST_F(SkinTest, TwentyBoneFixtureFillsFramesContainersBonesAndSets)
{
    useRecordingDevice();
    Mesh8 m = loadFixture();
    const SkinPart& s = skin(m);
    EXPECT_EQ(s.Skinned, 1);
    // Slot 0 is the root, slot 1 is Body and bone b sits in slot 2 + b, so there are 22 frames.
    EXPECT_EQ(s.FrameCount, 2 + kBones);
    EXPECT_EQ(s.Frames[1].Name, "Body");
    EXPECT_EQ(s.Frames[1].ChildCount, kBones);
    ASSERT_EQ(s.ContainerCount, 1);
    EXPECT_EQ(s.Frames[1].ContainerCount, 1);
    EXPECT_EQ(s.Frames[1].Containers[0], 0);
    EXPECT_EQ(s.AnimationSetCount, 1);
    EXPECT_EQ(s.CurrentAnimationSet, 1);
    EXPECT_EQ(s.AnimationSetNames[1], "Rise");
    const MeshContainer& c = s.Containers[0];
    EXPECT_EQ(c.Name, "Skin");
    ASSERT_EQ(c.BoneCount, kBones);
    EXPECT_EQ(c.MaterialCount, 1);
    EXPECT_EQ(c.BlendCount, 3); // three bones at most per vertex: two weights and the index
    EXPECT_EQ(c.CombinationCount, 1);
    for (int b = 0; b < kBones; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(c.BoneFrames[size_t(b)], 2 + b);
        EXPECT_EQ(s.Frames[size_t(2 + b)].Name, c.BoneNames[size_t(b)]);
        EXPECT_FLOAT_EQ(c.BoneOffsetMatrices[size_t(b)].m[3][0], -float(b));
        EXPECT_EQ(c.BonePalettes[0][size_t(b)], b);
    }
    // The palette entry after the last bone is -1.
    EXPECT_EQ(c.BonePalettes[0][kBones], -1);
    const qxtest::TestLoad load; // the search is charged as the loader's
    // 9 is Bone07's slot, 2 + 7. The search is case-sensitive, and 0 means not found.
    EXPECT_EQ(QXXfile::FindFrameByName(m.GetIndex(), "Bone07"), 9);
    EXPECT_EQ(QXXfile::FindFrameByName(m.GetIndex(), "bone07"), 0); // exact case
    // Bone05's keys sit in its frame's key set.
    ASSERT_GT(s.AnimationSets[1].Frames.size(), 7u);
    EXPECT_EQ(s.AnimationSets[1].Frames[7].PositionKeyCount, 2);
}

TEST_F(SkinTest, AnAnimationSetBeforeTheFramesStillAnimatesThem)
{
    useRecordingDevice();
    Mesh8 m = loadFixture(true);
    const SkinPart& s = skin(m);
    ASSERT_EQ(s.AnimationSetCount, 1);
    ASSERT_GT(s.AnimationSets[1].Frames.size(), 7u);
    EXPECT_EQ(s.AnimationSets[1].Frames[7].PositionKeyCount, 2);
    EXPECT_EQ(s.AnimationSets[1].Frames[0].PositionKeyCount, 0);
    float t = 5;
    // Posing from the root at time 5 puts Bone05 halfway between y = 0 and y = 10.
    QXXfile::AnimateFrame(m.GetIndex(), 0, t);
    EXPECT_FLOAT_EQ(s.Frames[7].Transformation.m[3][1], 5.0f);
}

TEST_F(SkinTest, AdditionalObjectsAppendFramesAndSetsWhoseTracksFindTheFirstFrames)
{
    useRecordingDevice();
    Mesh8 m = loadFixture();
    const int16_t slot = m.GetIndex();
    SkinPart& s = skin(m);
    // Set to 1 so the check below shows the appended set does not become current.
    s.CurrentAnimationSet = 1;
    const xfile::XFile more = qxtest::loadXFile(write("more.x", fixtureText(false)));
    {
        const qxtest::TestLoad load;
        // Each top-level object of the second file goes under the root: a second Body and its 20
        // bones add 21 frames, 22 + 21 = 43, and the root gains a child.
        for (const auto& object : more.objects()) QXXfile::LoadXFileObject(slot, 0, *object, "more.x");
    }
    EXPECT_EQ(s.AnimationSetCount, 2);
    EXPECT_EQ(s.AnimationSetNames[2], "Rise");
    EXPECT_EQ(s.CurrentAnimationSet, 1);
    EXPECT_EQ(s.FrameCount, 2 * (2 + kBones) - 1);
    EXPECT_EQ(s.Frames[0].ChildCount, 2);
    EXPECT_EQ(s.ContainerCount, 2);
    EXPECT_EQ(s.Containers[1].BoneFrames[5], 0); // no LinkBones for the appended mesh
    EXPECT_EQ(s.AnimationSets[2].Frames[7].PositionKeyCount, 2);
    // Slot 28 is the second copy's Bone05. Its track goes to the first frame named Bone05, slot 7,
    // and the copy gets none.
    EXPECT_EQ(s.AnimationSets[2].Frames[7 + 1 + kBones].PositionKeyCount, 0);
}

TEST_F(SkinTest, TheAnimatorAddsAnotherFilesSetsAndPosesTheHierarchy)
{
    useRecordingDevice();
    Mesh8 m = loadFixture();
    SkinPart& s = skin(m);
    s.CurrentAnimationSet = 1;
    const std::shared_ptr<KeyFrameAnim8> animator = m.GetKeyFrameClass();
    ASSERT_TRUE(animator);

    std::string missing = folder() + "/missing.x";
    // A missing file only logs a line, and the set count stays 1.
    animator->LoadAdditionalAnimations(missing);
    EXPECT_EQ(s.AnimationSetCount, 1);
    std::ifstream log(folder() + "/debug.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("MESH MANAGER : Can't find the X mesh animation file : " + missing), std::string::npos);

    std::string more = write("more.x", fixtureText(false));
    animator->LoadAdditionalAnimations(more);
    EXPECT_EQ(s.AnimationSetCount, 2);
    EXPECT_EQ(s.AnimationSetNames[2], "Rise");
    EXPECT_EQ(s.CurrentAnimationSet, 1);

    // SetKeyFrame poses from the root frame, as the hierarchy's own animation step does on a second copy.
    Mesh8 other = loadFixture();
    skin(other).CurrentAnimationSet = 1;
    std::vector<QX_MATRIX> before;
    for (const SkinFrame& f : s.Frames) before.push_back(f.Transformation);
    animator->SetKeyFrame(5);
    float time = 5;
    QXXfile::AnimateFrame(other.GetIndex(), 0, time);
    bool moved = false;
    // Frames are compared only up to the shorter table's length.
    const size_t compared = std::min(skin(other).Frames.size(), s.Frames.size());
    ASSERT_GT(compared, 2u);
    for (size_t i = 0; i < compared; ++i) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_FLOAT_EQ(s.Frames[i].Transformation.m[r][c], skin(other).Frames[i].Transformation.m[r][c]) << i;
                moved = moved || s.Frames[i].Transformation.m[r][c] != before[i].m[r][c];
            }
    }
    EXPECT_TRUE(moved) << "SetKeyFrame posed nothing";
}

TEST_F(SkinTest, ReloadingStartsFromEmptyTablesAndReleaseClearsTheSkin)
{
    useRecordingDevice();
    Mesh8 m = loadFixture();
    std::string path = folder() + "/skin.x";
    // Loading the same file again into the filled mesh gives one load's counts and one root child,
    // so the tables are emptied first.
    MeshX::LoadSkinMesh(path, m);
    EXPECT_EQ(skin(m).FrameCount, 2 + kBones);
    EXPECT_EQ(skin(m).ContainerCount, 1);
    EXPECT_EQ(skin(m).AnimationSetCount, 1);
    EXPECT_EQ(skin(m).Frames[0].ChildCount, 1);
    QXXfile::ReleaseSkinMesh(m.GetIndex());
    EXPECT_EQ(skin(m).Skinned, 0);
    EXPECT_EQ(skin(m).ContainerCount, 0);
    EXPECT_TRUE(skin(m).Containers.empty());
}

TEST_F(SkinTest, KeyTrackRulesAtTheEdges)
{
    FrameKeys k;
    k.PositionKeyCount = 2;
    // The entry after the count is not a key.
    k.PositionKeys = {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {}};
    const struct {
        float t, x;
    } cases[] = {{5, 5}, {9.999f, 9.999f}, {10, 10}, {15, 5}, {19.6f, 9.6f}, {20, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        QX_MATRIX m;
        ASSERT_TRUE(SkinKeyTracks::sample(k, c.t, true, m));
        EXPECT_NEAR(m.m[3][0], c.x, 1e-3f);
    }
    // One key at time 0, the usual static pose, holds at every time.
    FrameKeys still;
    still.PositionKeyCount = 1;
    still.PositionKeys = {{0, {7, 0, 0}}, {}};
    for (float t : {0.0f, 3.0f, 25.0f}) {
        QX_MATRIX m;
        ASSERT_TRUE(SkinKeyTracks::sample(still, t, false, m));
        EXPECT_FLOAT_EQ(m.m[3][0], 7.0f);
    }
    FrameKeys none;
    QX_MATRIX untouched;
    // With no keys of any kind the sample returns false.
    EXPECT_FALSE(SkinKeyTracks::sample(none, 4, true, untouched));
}

TEST_F(SkinTest, MatrixKeysStepAndKeepTheFramesMatrixBetweenTheFirstTwoKeys)
{
    FrameKeys k;
    k.MatrixKeyCount = 3;
    k.MatrixKeys = {{0, Math3D::MatrixTranslation(1, 0, 0)}, {10, Math3D::MatrixTranslation(2, 0, 0)},
        {20, Math3D::MatrixTranslation(3, 0, 0)}, {}};
    QX_MATRIX m = Math3D::MatrixTranslation(9, 9, 9);
    // Time 5 lies between the first two keys and returns false.
    EXPECT_FALSE(SkinKeyTracks::sample(k, 5, true, m)); // stays as it was
    ASSERT_TRUE(SkinKeyTracks::sample(k, 12, true, m));
    EXPECT_FLOAT_EQ(m.m[3][0], 3.0f); // the first key later than 12
    ASSERT_TRUE(SkinKeyTracks::sample(k, 20, true, m));
    EXPECT_FLOAT_EQ(m.m[3][0], 3.0f); // at the last key's time the last key holds
    ASSERT_TRUE(SkinKeyTracks::sample(k, 0, true, m));
    // At time 0 the key at 10 is taken.
    EXPECT_FLOAT_EQ(m.m[3][0], 2.0f);
}

TEST_F(SkinTest, RotationAndScaleKeysComposeScaleRotationTranslation)
{
    FrameKeys k;
    k.ScaleKeyCount = 1;
    k.ScaleKeys = {{0, {2, 2, 2}}, {}};
    k.RotationKeyCount = 2;
    // Scale 2, a quarter turn about z at time 10, then a lift by 5. (1, 0, 0) becomes (2, 0, 0),
    // then (0, ±2, 0), then (0, ±2, 5); fabs leaves the turn's sign open.
    k.RotationKeys = {{0, Math3D::QuaternionIdentity()}, {10, Math3D::QuaternionRotationAxis({0, 0, 1}, 3.14159265f / 2)}, {}};
    k.PositionKeyCount = 1;
    k.PositionKeys = {{0, {0, 0, 5}}, {}};
    // Both values of the third argument give the same pose here.
    for (bool full : {true, false}) {
        QX_MATRIX m;
        ASSERT_TRUE(SkinKeyTracks::sample(k, 10, full, m));
        const QX_VECTOR3 p = moved({1, 0, 0}, m);
        EXPECT_NEAR(p.x, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(p.y), 2.0f, 1e-5f);
        EXPECT_NEAR(p.z, 5.0f, 1e-5f);
    }
}

TEST_F(SkinTest, APlayingMeshAtSpeed30AdvancesItsSetBy3After100Milliseconds)
{
    useRecordingDevice();
    Mesh8 m = loadFixture();
    SkinPart& s = skin(m);
    s.Playing = 1;
    s.AnimationSpeed = 30;
    // Speed 30 over 100 ms advances 30 * 0.1 = 3 key units, and Bone05's track rises 1 unit per
    // key unit, so y = 3.
    engineState().core.TimeElapsed = 100;
    QXXfile::RenderHierarchy(m.GetIndex());
    EXPECT_FLOAT_EQ(s.AnimationSets[1].Time, 3.0f);
    EXPECT_FLOAT_EQ(s.Frames[7].Transformation.m[3][1], 3.0f);
    // A stopped mesh keeps its set's time.
    s.Playing = 0;
    QXXfile::RenderHierarchy(m.GetIndex());
    EXPECT_FLOAT_EQ(s.AnimationSets[1].Time, 3.0f);
    // Without a current set a playing mesh fails.
    s.Playing = 1;
    s.CurrentAnimationSet = 0;
    EXPECT_EQ(errorCode([&] { QXXfile::RenderHierarchy(m.GetIndex()); }), QX_ERR_SUBSCRIPT);
}

TEST_F(SkinTest, BlendedVerticesOfAPoseMatchTheWeightedBoneMatrices)
{
    auto dev = useRecordingDevice();
    Mesh8 m = loadFixture();
    const int16_t slot = m.GetIndex();
    float t = 5;
    QXXfile::AnimateFrame(slot, 0, t);
    // Combined matrices are built from a world that moves everything 2 along z.
    m.record().WorldTransform = Math3D::MatrixTranslation(0, 0, 2);
    QXXfile::UpdateCombinedMatrices(slot, 0, m.record().WorldTransform);
    QXXfile::DrawFrame(slot, 0);
    const SkinPart& s = skin(m);
    const MeshContainer& c = s.Containers[0];
    gfx::WorldMatrices worlds;
    // The draw leaves the world matrices of the bone palette in the device's 256 world slots; they
    // are read back to blend on the CPU.
    for (int i = 0; i < 256; ++i) worlds[size_t(i)] = dev->GetTransform(gfx::TS_WORLD + i);
    const DxMesh& mesh = *c.DrawableMesh;
    // Blends with BlendCount - 1, that is 2, as the weight count, giving plain vertices of
    // plainStride bytes each.
    const std::vector<uint8_t> plain = gfx::blendVertices(mesh.GetFVF(), mesh.GetNumBytesPerVertex(), mesh.vertexData(),
        mesh.GetNumVertices(), worlds, {uint32_t(c.BlendCount - 1), true});
    const int32_t plainStride = gfx::fvfStride(gfx::plainVertexType(mesh.GetFVF()));
    ASSERT_EQ(plain.size(), size_t(mesh.GetNumVertices()) * size_t(plainStride));
    int checked = 0;
    for (int32_t v = 0; v < mesh.GetNumVertices(); ++v) {
        const QX_VECTOR3 bind = mesh.position(v);
        int source = -1;
        // Bind positions are unique in the fixture, so each mesh vertex maps back to one fixture
        // vertex and its weights.
        for (int x = 0; x < kBones * 3; ++x) {
            const QX_VECTOR3 p = fixturePosition(x);
            if (p.x == bind.x && p.y == bind.y && p.z == bind.z) source = x;
        }
        ASSERT_GE(source, 0);
        QX_VECTOR3 expected{};
        for (int b = 0; b < kBones; ++b) {
            const float w = fixtureWeight(b, source);
            if (w == 0) continue;
            // Bone matrix is offset times combined. At rest the offset's -b and the frame's +b
            // cancel, leaving the pose and the world's z + 2.
            const QX_MATRIX bone = Math3D::MatrixMultiply(c.BoneOffsetMatrices[size_t(b)], s.Frames[size_t(2 + b)].Combined);
            const QX_VECTOR3 p = moved(bind, bone);
            expected = {expected.x + w * p.x, expected.y + w * p.y, expected.z + w * p.z};
        }
        float got[3];
        std::memcpy(got, plain.data() + size_t(v) * size_t(plainStride), 12);
        SCOPED_TRACE(v);
        EXPECT_NEAR(got[0], expected.x, 1e-4f);
        EXPECT_NEAR(got[1], expected.y, 1e-4f);
        EXPECT_NEAR(got[2], expected.z, 1e-4f);
        ++checked;
    }
    // All 60 fixture vertices must be found in the drawable mesh.
    EXPECT_EQ(checked, kBones * 3);
}

TEST_F(SkinTest, SmallPalettesSplitTheMeshIntoCombinationsThatStillBlendRight)
{
    useRecordingDevice();
    Mesh8 m = loadFixture();
    const MeshContainer& c = skin(m).Containers[0];
    const qxtest::TestLoad load;
    // A palette of 4 matrices for 20 bones forces the mesh into more than four combinations.
    const DxBlendedMesh blended = c.SkinMesh->ConvertToIndexedBlendedMesh(4, engineState().device.Device3D);
    EXPECT_GT(blended.Combinations.size(), 4u);
    const DxMesh& mesh = *blended.Mesh;
    const int32_t betas = gfx::fvfBlendValues(mesh.GetFVF());
    const std::vector<uint32_t> indices = mesh.indexList();
    for (int32_t f = 0; f < mesh.GetNumFaces(); ++f) {
        const uint32_t comb = mesh.attributeData()[size_t(f)];
        ASSERT_LT(comb, blended.Palettes.size());
        for (int corner = 0; corner < 3; ++corner) {
            uint8_t entries[4];
            // The four palette index bytes sit in the last blend float, after the 12 position
            // bytes and betas - 1 weights. Each must be below 4, and the first must name a bone.
            std::memcpy(entries, mesh.vertexData().data() + size_t(indices[size_t(f * 3 + corner)]) * size_t(mesh.GetNumBytesPerVertex()) + 12 + (betas - 1) * 4, 4);
            for (int j = 0; j < betas; ++j) EXPECT_LT(entries[j], 4);
            EXPECT_NE(blended.Palettes[comb][entries[0]], -1);
        }
    }
}

TEST_F(SkinTest, OneContainersDrawSetsBlendStatesAroundItsCombinations)
{
    auto dev = useRecordingDevice();
    Mesh8 m = loadFixture();
    const int16_t slot = m.GetIndex();
    QXXfile::UpdateCombinedMatrices(slot, 0, QX_MATRIX{});
    for (int32_t highest : {255, 10}) {
        SCOPED_TRACE(highest);
        // With the highest index at 10, below the 20 bones, the draw ends by setting 153 back to
        // 0. At 255 it does not, so 153 stays 1.
        dev->setMaxVertexBlendMatrixIndex(highest);
        dev->clearCalls();
        QXXfile::DrawMeshContainer(slot, 0);
        std::vector<std::string> order;
        for (const std::string& call : dev->calls()) {
            if (call.rfind("SetRenderState(", 0) == 0) order.push_back(call);
            // Keeps render states, the two world transforms and the draws; draw calls lose their
            // arguments.
            if (call == "SetTransform(256)" || call == "SetTransform(275)" || call.rfind("DrawIndexedPrimitive", 0) == 0)
                order.push_back(call.substr(0, call.find('(')) + (call.rfind("SetTransform", 0) == 0 ? call.substr(call.find('(')) : ""));
        }
        std::vector<std::string> expected = {"SetRenderState(153, 1)", "SetRenderState(151, 2)", "SetRenderState(167, 1)",
            "SetTransform(256)", "SetTransform(275)", "DrawIndexedPrimitive", "SetRenderState(167, 0)",
            "SetRenderState(151, 0)"};
        if (highest < kBones) expected.push_back("SetRenderState(153, 0)");
        EXPECT_EQ(order, expected);
        // The state read back is 0 with the small device and 1 with the large one.
        EXPECT_EQ(dev->GetRenderState(gfx::RS_SOFTWAREVERTEXPROCESSING), highest < kBones ? 0u : 1u);
    }
}

TEST_F(SkinTest, SubsetTexturesNumberTheMaterialsOfAllContainers)
{
    useRecordingDevice();
    const std::string material = "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }";
    auto meshText = [&](const char* name, int materials) {
        std::string t = std::string("Mesh ") + name + " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { " +
                        std::to_string(materials) + "; 1; 0;; ";
        for (int k = 0; k < materials; ++k) t += material + " ";
        return t + "} }\n";
    };
    std::string path = write("two.x", "xof 0303txt 0032\nFrame A {\n" + meshText("First", 2) + meshText("Second", 4) + "}\n");
    Mesh8 m = createMeshInTable("two");
    MeshX::LoadSkinMesh(path, m);
    const SkinPart& s = skin(m);
    ASSERT_EQ(s.ContainerCount, 2);
    EXPECT_FALSE(s.Containers[0].SkinMesh); // no bones: drawn from the base mesh
    EXPECT_TRUE(s.Containers[0].DrawableMesh);
    EXPECT_EQ(s.Containers[0].BoneCount, 0);
    // Subsets run on across containers: First's two materials are 0 and 1, Second's four are 2 to
    // 5. Subset 3 lands at index 1 of Second's list, and -1 changes nothing.
    m.SetTexture(Texture8{5}, -1); // names no subset
    m.SetTexture(Texture8{5}, 3);
    EXPECT_EQ(s.Containers[0].TextureIndices, (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(s.Containers[1].TextureIndices, (std::vector<int16_t>{0, 5, 0, 0, 0}));
    // Subset 6 is past 5, the last one, and is passed over without error, while -1 raises an
    // error.
    QXXfile::SetSubsetTexture(m.GetIndex(), 6, 7); // past the last subset: nothing
    EXPECT_EQ(errorCode([&] { QXXfile::SetSubsetTexture(m.GetIndex(), -1, 7); }), QX_ERR_SUBSCRIPT);
}

TEST_F(SkinTest, MalformedObjectsArePassedOverAndTheRestLoads)
{
    useRecordingDevice();
    const std::string good = "Frame Good { }\n";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {

        {"weight of a missing position", "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; SkinWeights { \"B\"; 1; 9; 1.0; "
                                         "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }\n"},
        {"face of a missing vertex", "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("bad.x", "xof 0303txt 0032\n" + c.body + good);
        Mesh8 m = createMeshInTable("bad");
        // The bad mesh is passed over; the frame after it must still load, be found and render.
        EXPECT_NO_THROW(MeshX::LoadSkinMesh(path, m));
        EXPECT_EQ(skin(m).Skinned, 1);
        const qxtest::TestLoad load;
        EXPECT_NE(QXXfile::FindFrameByName(m.GetIndex(), "Good"), 0);
        EXPECT_NO_THROW(QXXfile::RenderHierarchy(m.GetIndex()));
    }
    // Files the parser refuses whole: a truncated file, more weights or keys than written, a short frame matrix.
    Mesh8 cut = createMeshInTable("cut");
    const std::string mesh = "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; ";
    for (const std::string& body : {fixtureText(false).substr(0, 900),
             mesh + "SkinWeights { \"B\"; 4000000000; 0; 1.0; } }\n", mesh + "SkinWeights { \"B\"; 1; 0; } }\n",
             std::string("xof 0303txt 0032\nAnimationSet S { Animation { AnimationKey { 2; 99999999; 0;3;1,2,3;;; } } }\n"),
             std::string("xof 0303txt 0032\nFrame F { FrameTransformMatrix { 1.0, 2.0;; } }\n")}) {
        std::string refused = write("cut.x", body);
        // These files are refused whole: the load raises an error and the skin stays unloaded.
        EXPECT_EQ(errorCode([&] { MeshX::LoadSkinMesh(refused, cut); }), QX_ERR_BAD_RECORD_NUMBER);
        EXPECT_EQ(skin(cut).Skinned, 0);
    }
    std::string missing = folder() + "/none.x";
    // Outside debug mode a missing file raises an error; in debug mode a registered handler sees
    // number 9, cancels, and nothing is raised.
    EXPECT_EQ(errorCode([&] { MeshX::LoadSkinMesh(missing, cut); }), QX_ERR_FILE_NOT_FOUND);
    engineState().core.DebugMode = 1;
    int reports = 0;
    auto handler = std::make_shared<ErrorHandler8>();
    handler->OnError = [&](int32_t& number, std::string&, std::string&, bool& cancel) {
        EXPECT_EQ(number, 9);
        ++reports;
        cancel = true;
    };
    handler->Register();
    EXPECT_NO_THROW(MeshX::LoadSkinMesh(missing, cut));
    handler->Unregister();
    EXPECT_EQ(reports, 1);
}

TEST_F(SkinTest, AssimpSkinnedFilesLoadAndAnimate)
{
    useRecordingDevice();
    for (const char* file : {"anim_test.x", "BCN_Epileptic.X", "Testwuson.X"}) {
        SCOPED_TRACE(file);
        std::string name = qxtest::sampleFile(std::string("assimp/models/X/") + file);
        // sampleFile gives an empty name when the sample is absent.
        ASSERT_FALSE(name.empty());
        Mesh8 m = createMeshInTable(file);
        ASSERT_NO_THROW(MeshX::LoadSkinMesh(name, m));
        SkinPart& s = skin(m);
        EXPECT_EQ(s.Skinned, 1);
        EXPECT_GT(s.FrameCount, 1);
        ASSERT_GT(s.ContainerCount, 0);
        ASSERT_GE(s.AnimationSetCount, 1);
        int bones = 0, linked = 0;
        for (int16_t c = 0; c < s.ContainerCount; ++c) {
            const MeshContainer& mc = s.Containers[size_t(c)];
            EXPECT_TRUE(mc.DrawableMesh);
            bones += mc.BoneCount;
            // anim_test.x names bones that are no frame of it: those follow the root
            for (int16_t b = 0; b < mc.BoneCount; ++b) linked += mc.BoneFrames[size_t(b)] != 0 ? 1 : 0;
        }
        EXPECT_GT(bones, 0);
        EXPECT_GT(linked, 0);
        s.Playing = 1;
        s.AnimationSpeed = 30;
        // Forty renders of 370 ms at speed 30 move each set 11.1 key units a render. Every
        // combined matrix must stay finite throughout.
        engineState().core.TimeElapsed = 370;
        for (int frame = 0; frame < 40; ++frame) ASSERT_NO_THROW(QXXfile::RenderHierarchy(m.GetIndex()));
        for (int16_t f = 0; f < s.FrameCount; ++f)
            for (const auto& row : s.Frames[size_t(f)].Combined.m)
                for (float v : row) ASSERT_TRUE(std::isfinite(v)) << s.Frames[size_t(f)].Name;
    }
}

TEST_F(SkinTest, OffscreenFrameShowsThePosedBone)
{
    auto dev = useGlDevice(128, 96);
    Mesh8 m = loadFixture();
    const int16_t slot = m.GetIndex();
    dev->SetRenderState(gfx::RS_LIGHTING, 0);
    dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    dev->SetTransform(gfx::TS_VIEW, QX_MATRIX{});
    // The view covers x from -1 to 21 and y from -2 to 14, and at() maps such a point to a pixel.
    // For example, (5.5, 4.5) gives column 37 and row 57.
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixOrthoOffCenterLH(-1, 21, -2, 14, 0, 10));
    float t = 5;
    QXXfile::AnimateFrame(slot, 0, t);
    // Cleared to black, so unlit white triangles stand out.
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->BeginScene();
    QXXfile::RenderHierarchy(slot);
    dev->EndScene();
    const gfx::SurfaceData frame = dev->ReadBackBuffer();
    const auto at = [&](float x, float y) {
        return scenetest::pixel(frame, int((x + 1) / 22 * 128), int((14 - y) / 16 * 96));
    };
    // At time 5 Bone05 lifts corners 0 and 1 of triangle 5 to y = 5. Corner 2, at half weight,
    // reaches y = 3.5, so (5.5, 4.5) lies inside.
    EXPECT_TRUE(scenetest::near(at(5.5f, 4.5f), 0xFFFFFF)); // Bone05's triangle, raised by 5
    EXPECT_TRUE(scenetest::near(at(5.5f, 0.3f), 0x000000)); // its place in the bind pose
    EXPECT_TRUE(scenetest::near(at(10.5f, 0.3f), 0xFFFFFF)); // a bone at rest
}

} // namespace skintest

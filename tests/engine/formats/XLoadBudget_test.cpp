// Tests of the X loaders' budget: files whose records multiply are bounded, real files load with their counts.
#include "engine/core/AreaLinks.h"
#include "engine/formats/MeshX.h"
#include "engine/mesh/DxMesh.h"
#include "engine/platform/xfile/XFile.h"
#include "support/SampleData.h"
#include "support/FileBytes.h"
#include "support/XFileFixtures.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include <fstream>
#include <string>

namespace xloadtest {

using namespace qx;

class XLoadBudgetTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        linkAreas();
        engineState().core.DebugFileName = folder() + "/debug.txt";
        useRecordingDevice();
    }

    void TearDown() override
    {
        engineState().core.DebugFileName.clear();
        SceneTest::TearDown();
    }

    // Writes "xof 0303txt 0032" and the body; the path, and the most the file's load may build.
    std::string write(const std::string& name, const std::string& body, uint64_t* limit = nullptr) const
    {
        const std::string text = "xof 0303txt 0032\n" + body;
        const std::string path = folder() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        if (limit != nullptr) {
            const rt::ExpansionBound bound = xfile::XFile::expansionBound(qxtest::textBytes(text));
            *limit = text.size() * bound.factor + bound.allowance;
        }
        return path;
    }
};

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

TEST_F(XLoadBudgetTest, AnimationSetsKeepKeySetsPerFrameOnlyAsFarAsTheFileAllows)
{
    // 2000 frames and 400 sets in 24 KB: every set keeps a key set per frame, 90 MB together.
    uint64_t limit = 0;
    std::string path = write("sets.x", repeated("Frame{}", 2000) + repeated("AnimationSet{Animation{}}", 400), &limit);
    Mesh8 m = createMeshInTable("sets");
    ASSERT_NO_THROW(MeshX::LoadSkinMesh(path, m));
    const SkinPart& s = m.record().SkinPart;
    EXPECT_EQ(s.FrameCount, 2001);
    EXPECT_EQ(s.AnimationSetCount, 400);
    EXPECT_EQ(s.AnimationSets.at(1).Frames.size(), 2002u);
    uint64_t keySets = 0;
    for (const AnimationSet& set : s.AnimationSets) keySets += set.Frames.size();
    EXPECT_LT(keySets * sizeof(FrameKeys), limit);
    EXPECT_GT(keySets, 10u * 2001u);
}

TEST_F(XLoadBudgetTest, BonesTheSpentBudgetCannotLinkLeaveTheirMeshUnlinkedAndTheLoadSkinned)
{
    // A mesh of two bones, then 1000 frames and 200 sets in 12 KB: the sets spend what the file may build
    // (every set keeps a key set per frame), so linking the bones (a search of the frames for each)
    // finds the budget spent.
    const std::string weights = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;";
    const std::string skin = "Frame Body {\n Mesh Skin {\n  3; 0;0;0;, 1;0;0;, 0;1;0;;\n  1; 3;0,2,1;;\n"
                             "  MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n"
                             "  XSkinMeshHeader { 2; 2; 2; }\n"
                             "  SkinWeights { \"BoneA\"; 3; 0,1,2; 1.0,0.5,1.0; " + weights + " }\n"
                             "  SkinWeights { \"BoneB\"; 1; 1; 0.5; " + weights + " }\n"
                             " }\n Frame BoneA {}\n Frame BoneB {}\n}\n";
    std::string path =
        write("spent.x", skin + repeated("Frame{}", 1000) + repeated("AnimationSet{Animation{}}", 200));
    Mesh8 m = createMeshInTable("spent");
    ASSERT_NO_THROW(MeshX::LoadSkinMesh(path, m));
    const SkinPart& s = m.record().SkinPart;
    EXPECT_EQ(s.Skinned, 1);
    ASSERT_EQ(s.ContainerCount, 1);
    const MeshContainer& c = s.Containers.at(0);
    ASSERT_EQ(c.BoneCount, 2);
    EXPECT_EQ(c.BoneFrames.at(0), 0) << "the mesh is passed over: its bones stay on the root frame";
    EXPECT_EQ(c.BoneFrames.at(1), 0);
    const std::string log = qxtest::fileBytes(folder() + "/debug.txt");
    EXPECT_NE(log.find("MESH MANAGER : bones of Skin not linked"), std::string::npos) << log;
    // With the sets the budget can afford, the same bones are linked to their frames.
    std::string few = write("few.x", skin + repeated("AnimationSet{Animation{}}", 2));
    Mesh8 linked = createMeshInTable("linked");
    ASSERT_NO_THROW(MeshX::LoadSkinMesh(few, linked));
    const MeshContainer& l = linked.record().SkinPart.Containers.at(0);
    EXPECT_EQ(l.BoneFrames.at(0), 2);
    EXPECT_EQ(l.BoneFrames.at(1), 3);
}

TEST_F(XLoadBudgetTest, AHierarchyOfMoreFramesThanItsFileAllowsIsRefused)
{
    // 12,000 empty frames in 84 KB would be as many meshes of the table, 20 MB.
    uint64_t limit = 0;
    std::string path = write("frames.x", repeated("Frame{}", 12000), &limit);
    Mesh8 root = createMeshInTable("root");
    EXPECT_EQ(errorCode([&] { MeshX::LoadXFileHierarchy(path, root); }), QX_ERR_BAD_RECORD_NUMBER);
    const int32_t made = engineState().mesh.MeshCount - 1;
    EXPECT_LT(made, 12000);
    EXPECT_LT(uint64_t(made) * sizeof(MeshRecord), limit);
    // The same frames in a file of their size's worth load whole.
    Mesh8 small = createMeshInTable("small");
    std::string few = write("few.x", repeated("Frame{}", 300));
    ASSERT_NO_THROW(MeshX::LoadXFileHierarchy(few, small));
    EXPECT_EQ(small.record().ChildCount, 300);
}

TEST_F(XLoadBudgetTest, AnimationsThatSearchTheHierarchyOverAndOverAreRefused)
{
    // 1000 frames, then Last; the first animation names F0, the 3000 after it name Last, each search going
    // through every frame: 3 million visits from 180 KB.
    std::string frames, animations = "Animation{{F0}AnimationKey{2;1;0;3;1.0,2.0,3.0;;;}}\n";
    for (int k = 0; k < 1000; ++k) frames += "Frame F" + std::to_string(k) + "{}\n";
    for (int k = 1; k <= 3000; ++k)
        animations += "Animation{{Last}AnimationKey{2;1;0;3;" + std::to_string(k) + ".0,0.0,0.0;;;}}\n";
    std::string path = write("searches.x", frames + "Frame Last{}\nAnimationSet Walk{\n" + animations + "}\n");
    Mesh8 root = createMeshInTable("root");
    EXPECT_EQ(errorCode([&] { MeshX::LoadXFileHierarchy(path, root); }), QX_ERR_BAD_RECORD_NUMBER);
    // What was finished before the refusal stays: the frames, and the keys of the animations read in time.
    ASSERT_EQ(root.record().ChildCount, 1001);
    const KeyFrames& first = engineState().mesh.MeshTable.at(size_t(root.record().Children.at(1))).KeyFrames;
    ASSERT_EQ(first.PositionKeyCount, 1);
    EXPECT_EQ(first.PositionKeys[0].Position.x, 1.0f);
    const KeyFrames& last = engineState().mesh.MeshTable.at(size_t(root.record().Children.at(1001))).KeyFrames;
    ASSERT_EQ(last.PositionKeyCount, 1);
    EXPECT_LT(last.PositionKeys[0].Position.x, 3000.0f) << "every animation was read";
}

TEST_F(XLoadBudgetTest, AnAnimationSetNamingOneLongTrackOverAndOverIsRefused)
{
    // One animation of 2000 keys, named by its set 20000 times: 40 million keys read from 230 KB. Ten names of
    // it load, the track read each time.
    std::string keys;
    for (int k = 0; k < 2000; ++k) keys += (k ? ", " : "") + std::to_string(k) + ";3;1.0,2.0,3.0;;";
    const std::string shared = "Frame Hip{}\nAnimation Shared{{Hip}AnimationKey{2;2000;" + keys + ";}}\n";
    Mesh8 few = createMeshInTable("few");
    std::string ten = write("ten.x", shared + "AnimationSet Walk{" + repeated("{Shared}", 10) + "}\n");
    ASSERT_NO_THROW(MeshX::LoadXFileHierarchy(ten, few));
    ASSERT_EQ(few.record().ChildCount, 1);
    const KeyFrames& hip = engineState().mesh.MeshTable.at(size_t(few.record().Children.at(1))).KeyFrames;
    EXPECT_EQ(hip.PositionKeyCount, 2000);
    EXPECT_EQ(hip.PositionKeys.at(1999).Frame, 1999);
    Mesh8 many = createMeshInTable("many");
    std::string path = write("tracks.x", shared + "AnimationSet Walk{" + repeated("{Shared}", 20000) + "}\n");
    EXPECT_EQ(errorCode([&] { MeshX::LoadXFileHierarchy(path, many); }), QX_ERR_BAD_RECORD_NUMBER);
}

TEST_F(XLoadBudgetTest, ARefusedStaticLoadLeavesTheMeshAndTheMaterialsAsTheyWere)
{
    std::string good = write("good.x", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n");
    Mesh8 m = createMeshInTable("static");
    MeshX::LoadXFile(good, m);
    const std::shared_ptr<DxMesh> before = m.record().OptimizedMesh;
    ASSERT_TRUE(before);
    const int16_t groups = m.record().Geometry.GroupCount;
    const int16_t materials = engineState().scene.MaterialCount;
    // A triangle whose material list names one material 2000 times: 2000 engine materials from 6 KB.
    const std::string triangle = "Material M { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
                                 "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { ";
    std::string many = write("materials.x", triangle + "2000; 1; 0;; " + repeated("{M}", 2000) + " } }\n");
    EXPECT_EQ(errorCode([&] { MeshX::LoadXFile(many, m); }), QX_ERR_BAD_RECORD_NUMBER);
    EXPECT_EQ(m.record().OptimizedMesh, before);
    EXPECT_EQ(m.record().Geometry.GroupCount, groups);
    EXPECT_EQ(engineState().scene.MaterialCount, materials);
    // Twenty names of it load, a group each.
    std::string twenty = write("twenty.x", triangle + "20; 1; 0;; " + repeated("{M}", 20) + " } }\n");
    ASSERT_NO_THROW(MeshX::LoadXFile(twenty, m));
    EXPECT_EQ(m.record().Geometry.GroupCount, 20);
}

TEST_F(XLoadBudgetTest, RealFilesLoadWithTheirCountsByEveryPath)
{
    const struct {
        const char* file;
        int32_t vertices, faces, children, frames, containers, bones, sets;
    } cases[] = {
        {"BCN_Epileptic.X", 3014, 5126, 60, 58, 3, 54, 1},
        {"anim_test.x", 1720, 840, 5, 5, 1, 4, 1},
        {"Testwuson.X", 3205, 3732, 40, 40, 1, 37, 3},
        {"fromtruespace_bin32.x", 4132, 6656, 2, 2, 1, 0, 0},
        {"test_cube_compressed.x", 24, 12, 3, 3, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = qxtest::sampleFile(std::string("assimp/models/X/") + c.file);
        ASSERT_FALSE(path.empty());
        std::string a = path, b = path, d = path;
        Mesh8 whole = createMeshInTable("whole");
        ASSERT_NO_THROW(MeshX::LoadXFile(a, whole));
        EXPECT_EQ(whole.record().Geometry.VertexCount, c.vertices);
        EXPECT_EQ(whole.record().OptimizedMesh->GetNumFaces(), c.faces);
        Mesh8 tree = createMeshInTable("tree");
        const int32_t count = engineState().mesh.MeshCount;
        ASSERT_NO_THROW(MeshX::LoadXFileHierarchy(b, tree));
        EXPECT_EQ(engineState().mesh.MeshCount - count, c.children);
        Mesh8 skinned = createMeshInTable("skin");
        ASSERT_NO_THROW(MeshX::LoadSkinMesh(d, skinned));
        const SkinPart& s = skinned.record().SkinPart;
        EXPECT_EQ(s.FrameCount, c.frames);
        EXPECT_EQ(s.ContainerCount, c.containers);
        EXPECT_EQ(s.AnimationSetCount, c.sets);
        int32_t bones = 0, faces = 0;
        for (int16_t k = 0; k < s.ContainerCount; ++k) {
            bones += s.Containers[size_t(k)].BoneCount;
            ASSERT_TRUE(s.Containers[size_t(k)].DrawableMesh);
            faces += s.Containers[size_t(k)].DrawableMesh->GetNumFaces();
        }
        EXPECT_EQ(bones, c.bones);
        EXPECT_EQ(faces, c.faces);
    }
}

} // namespace xloadtest

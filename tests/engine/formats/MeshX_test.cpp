// Tests of the X file readers: the whole file as one mesh, and the frame hierarchy with its animation keys.
#include "engine/formats/MeshX.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/FrameSearch.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/names/PakArchive.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/overlay/OverlayState.h"
#include "support/NamedFiles.h"
#include "support/PakBytes.h"
#include "support/SampleData.h"
#include "support/XFileFixtures.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace qx;
using qxtest::XBytes;

namespace {

// Fixture for the X readers. Each test runs with its scratch folder as the working directory, a
// debug log inside that folder and a recording device, so relative names in a model and the
// loaders' log messages resolve there.
class MeshXTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The old working directory is kept so TearDown can return to it; a test that must not
        // find files through the working folder switches back early.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
        // With a debug file named, the loaders' messages go to debug.txt in the scratch folder,
        // which debugLog reads back.
        engineState().core.DebugFileName = folder() + "/debug.txt";
        useRecordingDevice();
    }

    void TearDown() override
    {
        // Both are reset after each test, so the error-report mode that the missing-file test
        // turns on does not carry over into later tests.
        engineState().core.DebugFileName.clear();
        engineState().core.DebugMode = 0;
        // The error_code overload keeps a vanished previous directory from throwing here, so the
        // base TearDown still runs.
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        SceneTest::TearDown();
    }

    std::string writeFile(const std::string& name, const XBytes& bytes) const
    {
        const std::string path = folder() + "/" + name;
        // Truncation matters where one name is reused within a test, as bad.x is in the
        // malformed-mesh loop: each load sees only the newest bytes.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Bytes go out raw in binary mode, so binary and compressed X data reach the reader
        // unchanged.
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string writeText(const std::string& name, const std::string& body) const
    {
        // Bodies hold only templates; the text header is put in front here, so kThreeMaterials,
        // for example, starts with a newline right after it.
        return writeFile(name, qxtest::textBytes("xof 0303txt 0032\n" + body));
    }

    static std::string debugLog()
    {
        // If no log has been written yet, the stream fails and the result is empty, so any find on
        // it returns npos.
        std::ifstream in(engineState().core.DebugFileName);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // at() throws on a slot past the table, so a bad MaterialSlot fails the test instead of
    // reading out of range.
    static const MaterialRecord& material(int16_t slot) { return engineState().scene.MaterialTable.at(size_t(slot)); }

    // Every vertex position of the device mesh.
    static std::vector<QX_VECTOR3> positions(const Mesh8& m)
    {
        // OptimizedMesh is dereferenced unchecked, so this helper is only called after a
        // successful load.
        const DxMesh& dx = *m.record().OptimizedMesh;
        std::vector<QX_VECTOR3> out;
        for (int32_t v = 0; v < dx.GetNumVertices(); ++v) out.push_back(dx.position(v));
        return out;
    }

    static Mesh8 child(const Mesh8& m, int32_t k)
    {
        // Children are counted from 1 in these tests (child(root, 1) is the first). Each entry is
        // a MeshTable slot, and the slot's Owner is the handle returned.
        return slot(m.record().Children.at(size_t(k))).Owner;
    }

    static MeshRecord& slot(int16_t s) { return engineState().mesh.MeshTable.at(size_t(s)); }

    std::filesystem::path previous_;
};

// Three materials, the second with a texture in the file's folder, the third with a texture that does not exist.
const char* kThreeMaterials = R"(
Mesh Strip {
 6;
 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 2.0;0.0;0.0;, 2.0;1.0;0.0;;
 3;
 3;0,1,2;, 3;0,2,3;, 4;1,4,5,2;;
 MeshMaterialList {
  3; 3; 2, 0, 1;;
  Material { 0.2;0.4;0.6;0.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  Material { 1.0;1.0;1.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "tex.bmp"; } }
  Material { 0.0;1.0;0.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "missing.bmp"; } }
 }
}
)";

} // namespace

TEST_F(MeshXTest, ThreeMaterialsGiveThreeGroupsWithXfilematMaterialsAndTexturesFromTheFilesFolder)
{
    std::filesystem::create_directory(folder() + "/models");
    writeBmp("models/tex.bmp", 4, 4, 0xFF0000);
    // The path is absolute, so it stays valid after the working directory changes back below.
    const std::string path = writeText("models/three.x", kThreeMaterials);
    std::filesystem::current_path(previous_); // the texture is found only through the file's folder
    std::string name = path;
    Mesh8 m = createMeshInTable("three");
    MeshX::LoadXFile(name, m);
    const MeshGeometry& g = m.record().Geometry;
    ASSERT_EQ(g.GroupCount, 3);
    // Groups holds GroupCount + 1 entries and the groups are read from index 1, so three materials
    // give a size of 4.
    ASSERT_EQ(g.Groups.size(), 4u);
    // A successful load leaves -1 here, unlike the 0 left by the cancelled missing-file load
    // further down.
    EXPECT_EQ(g.Optimized, -1);
    // The rows follow the order of the Material blocks in the file, which is the order of groups 1
    // to 3.
    const float diffuse[3][3] = {{0.2f, 0.4f, 0.6f}, {1, 1, 1}, {0, 1, 0}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const FaceGroup& fg = g.Groups[size_t(k)];
        EXPECT_EQ(fg.Count, 3);
        const MaterialRecord& mr = material(fg.MaterialSlot);
        EXPECT_EQ(mr.Name, "Xfilemat");
        EXPECT_FLOAT_EQ(mr.Material.Diffuse.r, diffuse[k - 1][0]);
        EXPECT_FLOAT_EQ(mr.Material.Diffuse.g, diffuse[k - 1][1]);
        EXPECT_FLOAT_EQ(mr.Material.Diffuse.b, diffuse[k - 1][2]);
        EXPECT_FLOAT_EQ(mr.Material.Diffuse.a, 1.0f); // a transparent diffuse colour still gets alpha 1
    }
    EXPECT_EQ(g.Groups[1].TextureSlot, 0);
    // Only the second material's texture exists. The missing.bmp material ends with slot 0, as the
    // untextured first one does.
    EXPECT_GT(g.Groups[2].TextureSlot, 0);
    EXPECT_EQ(g.Groups[3].TextureSlot, 0);
    const DxMesh& dx = *m.record().OptimizedMesh;
    EXPECT_EQ(g.VertexCount, dx.GetNumVertices());
    EXPECT_EQ(dx.GetNumFaces(), 4); // the quad is a fan of two triangles
    std::vector<int> perAttribute(3);
    // The face list 2, 0, 1 gives triangle one material 2, triangle two material 0, and both
    // triangles of the quad's fan material 1, hence {1, 2, 1}.
    for (uint32_t a : dx.attributeData()) perAttribute.at(a)++;
    EXPECT_EQ(perAttribute, (std::vector<int>{1, 2, 1}));
    // A second load makes three new materials and shares the texture.
    std::string again = path;
    Mesh8 other = createMeshInTable("other");
    MeshX::LoadXFile(again, other);
    // A second load of the same file gets materials in new slots, but the texture is looked up
    // again and its slot is shared.
    EXPECT_NE(other.record().Geometry.Groups[2].MaterialSlot, g.Groups[2].MaterialSlot);
    EXPECT_EQ(other.record().Geometry.Groups[2].TextureSlot, g.Groups[2].TextureSlot);
}

TEST_F(MeshXTest, TheWholeFileIsOneMeshPlacedByItsFrameMatrices)
{
    std::string name = writeFile("bodyarm.x", qxtest::textBytes(qxtest::kBodyArmText));
    Mesh8 m = createMeshInTable("whole");
    MeshX::LoadXFile(name, m);
    const MeshGeometry& g = m.record().Geometry;
    EXPECT_EQ(g.GroupCount, 2); // Red, then a white one for the arm mesh without a list
    EXPECT_EQ(m.record().OptimizedMesh->GetNumFaces(), 3);
    EXPECT_EQ(g.VertexCount, 7);
    // The bounds start outside any expected height so the first position sets both of them.
    float minY = 1e9f, maxY = -1e9f;
    for (const QX_VECTOR3& p : positions(m)) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Both meshes lie under Body, raised by 10.
    EXPECT_FLOAT_EQ(minY, 10.0f);
    EXPECT_FLOAT_EQ(maxY, 11.0f);
}

TEST_F(MeshXTest, AssimpCubeLoadsTheSameFromTextBinaryAndCompressedFiles)
{
    std::vector<int32_t> faces, vertices;
    for (const char* file : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
        SCOPED_TRACE(file);
        std::string name = qxtest::sampleFile(std::string("assimp/models/X/") + file);
        // A missing sample ends this test, whereas the character test in the other file skips a
        // missing sample.
        ASSERT_FALSE(name.empty());
        Mesh8 m = createMeshInTable(file);
        MeshX::LoadXFile(name, m);
        faces.push_back(m.record().OptimizedMesh->GetNumFaces());
        vertices.push_back(m.record().Geometry.VertexCount);
        EXPECT_EQ(m.record().Geometry.GroupCount, 1);
    }
    // All three encodings of one cube must agree: 12 faces, 24 vertices and one group each.
    EXPECT_EQ(faces, (std::vector<int32_t>{12, 12, 12}));
    EXPECT_EQ(vertices[0], 24);
    EXPECT_EQ(vertices[1], 24);
    EXPECT_EQ(vertices[2], 24);
}

TEST_F(MeshXTest, BodyArmHierarchyFromTextBinaryAndCompressedFiles)
{
    const XBytes binary = qxtest::bodyArmBinary(4);
    // One file tree is fed through four encodings; the loop below asserts the same frames, meshes
    // and keys for every one of them.
    const std::pair<const char*, XBytes> files[] = {{"text.x", qxtest::textBytes(qxtest::kBodyArmText)},
        {"binary.x", binary}, {"binary64.x", qxtest::bodyArmBinary(8)},
        {"compressed.x", qxtest::compressStored(binary, "bzip", 64)}};
    for (const auto& [file, bytes] : files) {
        SCOPED_TRACE(file);
        std::string name = writeFile(file, bytes);
        Mesh8 root = createMeshInTable(file);
        MeshX::LoadXFileHierarchy(name, root);
        // The node passed in becomes a frame without a mesh, and the file's top frame Body hangs
        // from it as child 1.
        EXPECT_EQ(root.record().ObjectType, QX_ANIMATION_FRAME_NOMESH);
        ASSERT_EQ(root.record().ChildCount, 1);
        Mesh8 body = child(root, 1);
        EXPECT_EQ(body.record().FrameName, "Body");
        EXPECT_EQ(body.record().ObjectType, QX_ANIMATION_FRAME_NOMESH);
        // Body's matrices arrive ready: there is no local matrix left to build and nothing is
        // marked dirty. Both the local and the world transform carry the raise of 10 in row 3.
        EXPECT_EQ(body.record().Geometry.BuildLocalMatrix, 0);
        EXPECT_EQ(body.record().MatrixDirty, 0);
        EXPECT_FLOAT_EQ(body.record().LocalTransform.m[3][1], 10.0f);
        EXPECT_FLOAT_EQ(body.record().WorldTransform.m[3][1], 10.0f);
        ASSERT_EQ(body.record().ChildCount, 2);
        Mesh8 bodyMesh = child(body, 1);
        Mesh8 arm = child(body, 2);
        EXPECT_EQ(bodyMesh.record().ObjectType, QX_NORMAL_MESH);
        EXPECT_EQ(bodyMesh.record().FrameName, "BodyMesh");
        // A mesh inside a frame keeps its default name.
        EXPECT_EQ(bodyMesh.GetMeshName(), "Mesh" + std::to_string(bodyMesh.GetIndex()));
        EXPECT_EQ(bodyMesh.record().Geometry.GroupCount, 1);
        EXPECT_EQ(bodyMesh.record().OptimizedMesh->GetNumFaces(), 2);
        EXPECT_EQ(arm.record().FrameName, "Arm");
        EXPECT_EQ(arm.record().ObjectType, QX_ANIMATION_FRAME_NOMESH);
        ASSERT_EQ(arm.record().ChildCount, 1);
        EXPECT_EQ(child(arm, 1).record().FrameName, "ArmMesh");
        EXPECT_EQ(child(arm, 1).record().ObjectType, QX_NORMAL_MESH);
        // The frame search compares names case-sensitively: "Arm" finds the arm's index, while
        // "arm" finds nothing and gives 0.
        EXPECT_EQ(QuillmarenGlobal::FindChildByFrameName(root.GetIndex(), "Arm"), arm.GetIndex());
        EXPECT_EQ(QuillmarenGlobal::FindChildByFrameName(root.GetIndex(), "arm"), 0);
        EXPECT_TRUE(root.GetChildFrame("Arm") == arm);
        // The rotation key (w, x, y, z) = (0.7071, 0.7071, 0, 0) becomes (x, y, z, w) = (0.7071, 0, 0, -0.7071).
        const KeyFrames& keys = arm.record().KeyFrames;
        ASSERT_EQ(keys.RotationKeyCount, 1);
        // The key vector holds one entry more than the count; the key that was read sits at index
        // 0.
        ASSERT_EQ(keys.RotationKeys.size(), 2u);
        EXPECT_EQ(keys.RotationKeys[0].Frame, 5);
        EXPECT_FLOAT_EQ(keys.RotationKeys[0].Rotation.x, 0.7071f);
        EXPECT_FLOAT_EQ(keys.RotationKeys[0].Rotation.y, 0.0f);
        EXPECT_FLOAT_EQ(keys.RotationKeys[0].Rotation.z, 0.0f);
        EXPECT_FLOAT_EQ(keys.RotationKeys[0].Rotation.w, -0.7071f);
        // Only Arm is animated, so Body's rotation track stays empty.
        EXPECT_EQ(body.record().KeyFrames.RotationKeyCount, 0);
    }
}

TEST_F(MeshXTest, ATopLevelMeshIsNamedAfterItsXName)
{
    std::string name = writeText("top.x", kThreeMaterials);
    Mesh8 root = createMeshInTable("root");
    MeshX::LoadXFileHierarchy(name, root, true, false);
    ASSERT_EQ(root.record().ChildCount, 1);
    Mesh8 strip = child(root, 1);
    // A mesh at the top of the file takes its X name as both its mesh name and its frame name,
    // unlike the mesh inside a frame above, which keeps its default name.
    EXPECT_EQ(strip.GetMeshName(), "Strip");
    EXPECT_EQ(strip.record().FrameName, "Strip");
    EXPECT_EQ(strip.record().Geometry.GroupCount, 3); // materials are read whatever the option says
}

TEST_F(MeshXTest, ASecondPositionTrackReplacesTheFirstAndOtherKeyTypesFillTheirTracks)
{
    std::string name = writeText("tracks.x", R"(
Frame Hip { }
AnimationSet Walk {
 Animation {
  { Hip }
  AnimationKey { 2; 2; 0;3;1.0,2.0,3.0;;, 10;3;4.0,5.0,6.0;;; }
  AnimationKey { 2; 1; 7;3;9.0,8.0,7.0;;; }
  AnimationKey { 1; 1; 3;3;2.0,2.0,2.0;;; }
  AnimationKey { 3; 1; 3;3;2.0,2.0,2.0;;; }
  AnimationKey { 4; 1; 1;16;1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,5.0,6.0,7.0,1.0;;; }
 }
}
)");
    Mesh8 root = createMeshInTable("root");
    MeshX::LoadXFileHierarchy(name, root);
    const KeyFrames& keys = child(root, 1).record().KeyFrames;
    // The first position track, with keys at frames 0 and 10, is dropped in full; only the later
    // one-key track remains (frame 7, x = 9).
    ASSERT_EQ(keys.PositionKeyCount, 1);
    ASSERT_EQ(keys.PositionKeys.size(), 2u);
    EXPECT_EQ(keys.PositionKeys[0].Frame, 7);
    EXPECT_FLOAT_EQ(keys.PositionKeys[0].Position.x, 9.0f);
    ASSERT_EQ(keys.ScaleKeyCount, 1);
    EXPECT_FLOAT_EQ(keys.ScaleKeys[0].Scale.z, 2.0f);
    ASSERT_EQ(keys.MatrixKeyCount, 1);
    EXPECT_EQ(keys.MatrixKeys[0].Frame, 1);
    // The matrix key's values are laid out row by row, so row 3 holds 5, 6, 7 and m[3][2] is 7.
    EXPECT_FLOAT_EQ(keys.MatrixKeys[0].Matrix.m[3][2], 7.0f);
    // The file has no rotation key, so that track stays empty.
    EXPECT_EQ(keys.RotationKeyCount, 0);
}

TEST_F(MeshXTest, TheAnimationTargetDoesNotOutliveItsLoad)
{
    std::string first = writeText("first.x", "Frame Hip { }\nAnimationSet A { Animation { { Hip } } }\n");
    Mesh8 rootA = createMeshInTable("a");
    MeshX::LoadXFileHierarchy(first, rootA);
    // A later file whose animation names no frame: its keys belong to no mesh.
    std::string second = writeText("second.x", "Frame Leg { }\n"
                                               "AnimationSet B { Animation { AnimationKey { 2; 1; 1;3;5.0,5.0,5.0;;; } } }\n"
                                               "AnimationSet C { Animation { { Nowhere } AnimationKey { 2; 1; 1;3;5.0,5.0,5.0;;; } } }\n");
    Mesh8 rootB = createMeshInTable("b");
    MeshX::LoadXFileHierarchy(second, rootB);
    // Every mesh in the table is checked, including Hip from the first load. B's animation names
    // no frame and C's names a missing one, so none of their keys may reach any mesh.
    for (const MeshRecord& rec : engineState().mesh.MeshTable) EXPECT_EQ(rec.KeyFrames.PositionKeyCount, 0);
}

TEST_F(MeshXTest, AFrameInsideAnAnimationHangsFromTheLoadingMesh)
{
    std::string name = writeText("animframe.x", "Frame Hip { }\n"
                                                "AnimationSet A { Animation { { Hip } Frame Extra { } } }\n");
    Mesh8 root = createMeshInTable("root");
    MeshX::LoadXFileHierarchy(name, root);
    // Hip is child 1; the frame declared inside the animation is added to the loading root as
    // child 2.
    ASSERT_EQ(root.record().ChildCount, 2);
    EXPECT_EQ(child(root, 2).record().FrameName, "Extra");
}

TEST_F(MeshXTest, AMissingFileIsLoggedAndFailsUnlessTheErrorReportIsOn)
{
    std::string name = "nothing.x";
    Mesh8 m = createMeshInTable("m");
    // With DebugMode 0, the missing file is raised as an error and errorCode returns its code.
    // Both readers behave this way, each logging its own message.
    EXPECT_EQ(errorCode([&] { MeshX::LoadXFile(name, m); }), QX_ERR_FILE_NOT_FOUND);
    EXPECT_NE(debugLog().find("MESH MANAGER : Can't find the X mesh file : nothing.x"), std::string::npos);
    EXPECT_EQ(errorCode([&] { MeshX::LoadXFileHierarchy(name, m); }), QX_ERR_FILE_NOT_FOUND);
    EXPECT_NE(debugLog().find("MESH MANAGER : Can't find the X mesh hierarchy file : nothing.x"), std::string::npos);
    // With DebugMode 1, the error goes to the registered handler instead of being raised straight
    // away.
    engineState().core.DebugMode = 1;
    std::string reported;
    auto handler = std::make_shared<ErrorHandler8>();
    handler->OnError = [&](int32_t& number, std::string&, std::string& description, bool& cancel) {
        EXPECT_EQ(number, 9);
        reported = description;
        // Cancelling in the handler makes the load return without raising, leaving the mesh's
        // Optimized at 0.
        cancel = true;
    };
    handler->Register();
    MeshX::LoadXFile(name, m);
    handler->Unregister();
    EXPECT_EQ(reported, "Can't find the X mesh file nothing.x. File not found\r\nTODO : Check your path to this file and "
                        "check the filename");
    EXPECT_EQ(m.record().Geometry.Optimized, 0);
}

namespace {

// A case whose body is null writes a file that is not X text at all.
struct BadMesh {
    const char* name;
    const char* body;
};

} // namespace

TEST_F(MeshXTest, MalformedMeshesFailCleanlyAndLeaveTheMeshAsItWas)
{
    // Cases: a vertex index of 7 with three vertices; material index 4 with one material; no
    // faces; a two-index face, which makes no triangle; a frame matrix template redefined as a
    // single float; and plain text.
    const BadMesh cases[] = {
        {"vertex out of range", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }"},
        {"material out of range",
            "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 4;; "
            "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"},
        {"no faces", "Mesh { 0;; 0;; }"},
        {"only lines", "Mesh { 2; 0;0;0;, 1;0;0;; 1; 2;0,1;; }"},
        {"short frame matrix", "template FrameTransformMatrix { FLOAT a; } Frame F { FrameTransformMatrix { 1.0;; } "
                               "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }"},
        {"not an x file", nullptr},
    };
    for (const BadMesh& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.body ? writeText("bad.x", c.body) : writeFile("bad.x", qxtest::textBytes("hello"));
        Mesh8 m = createMeshInTable("m");
        // The group count before the load is kept, so a partly read mesh would show up as a
        // changed count.
        const int16_t groups = m.record().Geometry.GroupCount;
        EXPECT_NE(errorCode([&] { MeshX::LoadXFile(name, m); }), 0);
        EXPECT_EQ(m.record().Geometry.GroupCount, groups);
        // No device mesh may be left behind by a failed load.
        EXPECT_FALSE(m.record().OptimizedMesh);
    }
}

TEST_F(MeshXTest, AKeyTrackShorterThanItsCountIsPassedOverAndReadingGoesOn)
{
    // The rotation key holds three values where four belong: its 20 bytes are short of one 24-byte key.
    std::string name = writeText("keys.x", R"(
Frame Hip { }
AnimationSet A {
 Animation {
  { Hip }
  AnimationKey { 2; 1; 1;3;1.0,2.0,3.0;;; }
  AnimationKey { 0; 1; 1;3;1.0,0.0,0.0;;; }
  AnimationKey { 1; 1; 1;3;4.0,4.0,4.0;;; }
 }
}
)");
    Mesh8 root = createMeshInTable("root");
    MeshX::LoadXFileHierarchy(name, root);
    const KeyFrames& keys = child(root, 1).record().KeyFrames;
    // Reading goes on past the short rotation track: the position key before it and the scale key
    // after it both load, and the rotation track stays empty.
    EXPECT_EQ(keys.PositionKeyCount, 1);
    EXPECT_EQ(keys.RotationKeyCount, 0);
    EXPECT_TRUE(keys.RotationKeys.empty());
    EXPECT_EQ(keys.ScaleKeyCount, 1);
}

TEST_F(MeshXTest, EveryAssimpXFileLoadsOrFailsCleanly)
{
    // test.x is used only to find the samples folder; the invalid empty.x lives in another folder
    // and is added by name.
    const std::string any = qxtest::sampleFile("assimp/models/X/test.x");
    ASSERT_FALSE(any.empty());
    std::vector<std::string> files{qxtest::sampleFile("assimp/models/invalid/empty.x")};
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(any).parent_path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        char head[4] = {};
        // Only files that open with the xof magic are counted. A file shorter than four bytes
        // fails the read and is left out.
        if (in.read(head, 4) && std::memcmp(head, "xof ", 4) == 0) files.push_back(entry.path().string());
    }
    // The list holds the X files of the folder plus empty.x.
    EXPECT_EQ(files.size(), 12u);
    int loaded = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string a = file, b = file;
        Mesh8 whole = createMeshInTable("whole");
        Mesh8 tree = createMeshInTable("tree");
        const int32_t e1 = errorCode([&] { MeshX::LoadXFile(a, whole); });
        const int32_t e2 = errorCode([&] { MeshX::LoadXFileHierarchy(b, tree); });
        if (e1 == 0) {
            EXPECT_GT(whole.record().Geometry.VertexCount, 0);
            ++loaded;
        }
        // Whichever reader is used, one file must either load in both or fail in both.
        EXPECT_EQ(e1 == 0, e2 == 0);
    }
    EXPECT_EQ(loaded, 10); // not empty.x, not the damaged OV_GetNextToken
}

namespace {

// One triangle whose material list holds one textured material per map name.
std::string xMaterialsNaming(const std::vector<std::string>& maps)
{
    // The text has no header, since writeText adds it. It describes a single triangle.
    std::string text = "Mesh One {\n 3;\n 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n";
    // The material count follows the names, while the one face uses material 0. Even so, the tests
    // expect one group for every listed material.
    text += " MeshMaterialList {\n  " + std::to_string(maps.size()) + "; 1; 0;;\n";
    for (const std::string& m : maps)
        text += "  Material { 1.0;1.0;1.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"" + m + "\"; } }\n";
    return text + " }\n}\n";
}

int timesIn(const std::string& text, const std::string& part)
{
    int n = 0;
    // Each search resumes after the previous match, so occurrences are counted without overlap.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

} // namespace

TEST_F(MeshXTest, MaterialsNamingOneImageLoadOneTextureAndNothingOutsideTheirFolders)
{
    // The image beside the file under six spellings; a name leading out and a missing one, each named thrice.
    std::filesystem::create_directories(folder() + "/models/tex");
    writeBmp("models/tex/skin.bmp", 4, 2, 0xFF0000);
    writeBmp("outside.bmp", 4, 2, 0x00FF00);
    // spellingsOf gives six spellings of tex/skin.bmp beside the model; a name leading out of the
    // folder and a missing name are then added three times each.
    std::vector<std::string> maps = qxtest::spellingsOf("tex", "skin.bmp");
    for (int i = 0; i < 3; ++i) maps.insert(maps.end(), {"../outside.bmp", "missing.bmp"});
    std::string name = writeText("models/named.x", xMaterialsNaming(maps));
    Mesh8 m = createMeshInTable("named");
    MeshX::LoadXFile(name, m);
    EXPECT_EQ(m.record().Geometry.GroupCount, int16_t(maps.size()));
    // Six spellings of one image must share one texture and one device texture.
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    const std::string log = debugLog();
    // Each bad name is logged only once, although each is named three times.
    EXPECT_EQ(timesIn(log, "FILE NAMES : ../outside.bmp leads outside the load's folders; not opened"), 1);
    EXPECT_EQ(timesIn(log, "TEXTURE FACTORY : ERROR " + folder() + "/models/missing.bmp texture NOT FOUND ! "), 1);
}

TEST_F(MeshXTest, ATextureNameOfAnotherMachineInAnyCaseOfItsTemplateFindsTheImageBesideTheFile)
{
    std::filesystem::create_directories(folder() + "/models");
    writeBmp("models/bottom.bmp", 4, 2, 0x0000FF);
    // A path from another machine: only its last part, bottom.bmp, matches a file, and that file
    // sits beside the model.
    std::string text = xMaterialsNaming({"C:\\\\code\\\\kwxport\\\\bottom.bmp"});
    // The template name is respelled with a capital N, so the reader must match TextureFileName
    // whatever its case.
    text.replace(text.find("TextureFilename"), 15, "TextureFileName");
    std::string name = writeText("models/foreign.x", text);
    Mesh8 m = createMeshInTable("foreign");
    MeshX::LoadXFile(name, m);
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
}

TEST_F(MeshXTest, TextureNamesWithoutAnExtensionOrWithOneNamingNoFileFindTheImageOfAnotherKind)
{
    std::filesystem::create_directories(folder() + "/models");
    writeBmp("models/skin.png", 6, 3, 0x0000FF);
    writeBmp("models/body.jpg", 3, 5, 0x00FF00);
    // "skin" has no extension and finds skin.png; "body.tga" names no file and finds body.jpg;
    // "missing" finds nothing, which leaves two textures.
    std::string name = writeText("models/kinds.x", xMaterialsNaming({"skin", "body.tga", "missing"}));
    Mesh8 m = createMeshInTable("kinds");
    MeshX::LoadXFile(name, m);
    EXPECT_EQ(qxtest::texturesInUse(), 2);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 2u);
    EXPECT_EQ(timesIn(debugLog(), "TEXTURE FACTORY : ERROR " + folder() + "/models/missing texture NOT FOUND ! "), 1);
}


TEST_F(MeshXTest, AMaterialNamingAnImageWithoutItsExtensionGetsTheImageNotAFileOfThatName)
{
    std::filesystem::create_directories(folder() + "/models");
    writeBmp("models/red.bmp", 5, 3, 0xFF0000);
    // A file named exactly "red" exists but holds no image; the 5 x 3 size below shows the loader
    // took red.bmp instead.
    std::ofstream(folder() + "/models/red") << "no picture";
    std::string name = writeText("models/red.x", xMaterialsNaming({"red"}));
    Mesh8 m = createMeshInTable("red");
    MeshX::LoadXFile(name, m);
    EXPECT_EQ(qxtest::groupTexture(m, 0), std::make_pair(5, 3));
}

TEST_F(MeshXTest, OneModelGetsTheSameTexturesHoweverTheClientSpellsItsPath)
{
    std::filesystem::create_directories(folder() + "/dir/models");
    writeBmp("dir/models/red.bmp", 5, 3, 0xFF0000);
    // The model's folder lies in the working folder: the archive holds it as dir/models.
    writeBmp("blue.bmp", 3, 7, 0x0000FF);
    std::ifstream in(folder() + "/blue.bmp", std::ios::binary);
    const std::string blue((std::istreambuf_iterator<char>(in)), {});
    // The blue image's bytes are kept and the disk file removed, so the picture can be found only
    // in the archive under dir/models.
    std::filesystem::remove(folder() + "/blue.bmp");
    std::ofstream(folder() + "/test.pak", std::ios::binary) << qxtest::pakBytes({{"dir/models/blue.bmp", blue}});
    PakArchive::open("test.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    writeText("dir/models/body.x", xMaterialsNaming({"red.bmp", "blue.bmp"}));
    // An absolute path, a relative one and a drive-letter path with backslashes must all find
    // red.bmp on disk (5 x 3) and blue.bmp in the archive (3 x 7).
    for (std::string spelling : {folder() + "/dir/models/body.x", std::string("dir/models/body.x"),
                                 std::string("c:\\dir\\models\\body.x")}) {
        SCOPED_TRACE(spelling);
        Mesh8 m = createMeshInTable("body " + spelling);
        MeshX::LoadXFile(spelling, m);
        EXPECT_EQ(qxtest::groupTexture(m, 0), std::make_pair(5, 3));
        EXPECT_EQ(qxtest::groupTexture(m, 1), std::make_pair(3, 7));
    }
    PakArchive::close();
}

TEST_F(MeshXTest, AModelOutsideTheWorkingFolderTakesNoPictureFromTheArchive)
{
    std::filesystem::create_directories(folder() + "/elsewhere/models");
    std::filesystem::create_directories(folder() + "/game");
    writeBmp("game/red.bmp", 5, 3, 0xFF0000);
    std::ifstream in(folder() + "/game/red.bmp", std::ios::binary);
    const std::string red((std::istreambuf_iterator<char>(in)), {});
    // The picture is left only in the archive under models/, which is not the folder the model
    // sits in.
    std::filesystem::remove(folder() + "/game/red.bmp");
    std::ofstream(folder() + "/game/test.pak", std::ios::binary) << qxtest::pakBytes({{"models/red.bmp", red}});
    std::string name = writeText("elsewhere/models/body.x", xMaterialsNaming({"red.bmp"}));
    // The archive is opened from game/, while the model lies in elsewhere/models, outside the
    // working folder, so its textures cannot come from the archive.
    std::filesystem::current_path(folder() + "/game");
    PakArchive::open("test.pak");
    ASSERT_TRUE(engineState().core.Pak.PakOpen);
    Mesh8 m = createMeshInTable("outside");
    MeshX::LoadXFile(name, m);
    EXPECT_EQ(qxtest::groupTexture(m, 0), std::make_pair(0, 0)) << "the archive's models folder is not the model's";
    PakArchive::close();
}

TEST_F(MeshXTest, AssimpFilesNamingTexturesOfAnotherMachineOrTemplateSpellingLoadThem)
{
    for (const auto& [file, textures] : std::vector<std::pair<std::string, int>>{
             {"kwxport_test_cubewithvcolors.x", 3}, {"test.x", 1}}) {
        SCOPED_TRACE(file);
        // Textures are counted as a difference, since those of earlier samples may still be in
        // use.
        const int before = qxtest::texturesInUse();
        const std::string name = qxtest::sampleFile("assimp/models/X/" + file);
        ASSERT_FALSE(name.empty());
        std::string path = name;
        Mesh8 m = createMeshInTable(file);
        MeshX::LoadXFile(path, m);
        EXPECT_EQ(qxtest::texturesInUse() - before, textures);
    }
}

TEST_F(MeshXTest, KeysAfterAReferenceToNoFrameLandNowhere)
{
    std::string name = writeText("dangling.x", R"(
Frame Leg { }
AnimationSet Walk {
 Animation { { Leg } AnimationKey { 2; 1; 1;3;1.0,2.0,3.0;;; } }
 Animation { { Nowhere } AnimationKey { 2; 1; 4;3;7.0,8.0,9.0;;; } }
}
)");
    Mesh8 root = createMeshInTable("root");
    MeshX::LoadXFileHierarchy(name, root);
    const KeyFrames& keys = child(root, 1).record().KeyFrames;
    ASSERT_EQ(keys.PositionKeyCount, 1);
    // Only Leg's key, at frame 1 with x = 1, arrives. The key after the reference to the missing
    // frame, at frame 4 with x = 7, reaches no mesh.
    EXPECT_EQ(keys.PositionKeys[0].Frame, 1);
    EXPECT_FLOAT_EQ(keys.PositionKeys[0].Position.x, 1.0f);
}

// The whole X file as one mesh: each mesh placed by its nested frames, a skinned one by its bones at rest.
#include "engine/core/Math3D.h"
#include "engine/formats/MeshX.h"
#include "engine/mesh/DxMesh.h"
#include "support/SampleData.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

using namespace qx;

namespace {

// Outer turns x into y (a quarter turn about Z) and moves by +5 in x; Inner, under it, moves by +2 in y.
// The two do not commute, so a frame combined as parent x own puts InnerMesh elsewhere. Other scales by 2 and
// moves by -7 in z.
const char* kNested = R"(xof 0303txt 0032
Frame Outer {
 FrameTransformMatrix { 0.0,1.0,0.0,0.0, -1.0,0.0,0.0,0.0, 0.0,0.0,1.0,0.0, 5.0,0.0,0.0,1.0;; }
 Frame Inner {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,2.0,0.0,1.0;; }
  Mesh InnerMesh { 3; 1.0;0.0;0.0;, 0.0;0.0;3.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }
 }
}
Frame Other {
 FrameTransformMatrix { 2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 0.0,0.0,-7.0,1.0;; }
 Mesh OtherMesh { 3; 1.0;1.0;1.0;, 2.0;1.0;1.0;, 1.0;2.0;1.0;; 1; 3;0,2,1;; }
}
)";

// A skinned arm as exporters write one: the mesh's own frame turns y into z, but its positions are in the
// model's space and its bones place them. Hip moves by +4 in y and its offset undoes that, so the positions it
// holds stay where they are; Elbow, under Hip, turns a quarter about Z and moves by +3 in x, with no offset,
// so position 3 (0, 2, 0) goes to (-2, 0, 0), then (1, 0, 0), then (1, 4, 0). Position 4 belongs to a bone whose
// frame is missing, so its mesh's frame places it: (0, 0, 5) becomes (0, -5, 0).
const char* kSkinnedArm = R"(xof 0303txt 0032
Frame Body {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,-1.0,0.0,0.0, 0.0,0.0,0.0,1.0;; }
 Mesh Arm {
  5; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;2.0;0.0;, 0.0;0.0;5.0;;
  3; 3;0,1,2;, 3;1,3,2;, 3;0,4,1;;
  SkinWeights { "Hip"; 3; 0,1,2; 1.0,1.0,1.0;
   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,-4.0,0.0,1.0;; }
  SkinWeights { "Elbow"; 1; 3; 1.0;
   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
  SkinWeights { "Nowhere"; 1; 4; 1.0;
   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 9.0,9.0,9.0,1.0;; }
 }
}
Frame Hip {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,4.0,0.0,1.0;; }
 Frame Elbow {
  FrameTransformMatrix { 0.0,1.0,0.0,0.0, -1.0,0.0,0.0,0.0, 0.0,0.0,1.0,0.0, 3.0,0.0,0.0,1.0;; }
 }
}
)";

class MeshXFrames : public scenetest::LoggedSceneTest {
protected:

    // The device mesh's positions, sorted, so that the optimiser's vertex order does not matter.
    static std::vector<std::array<float, 3>> sortedPositions(const Mesh8& m)
    {
        const DxMesh& dx = *m.record().OptimizedMesh;
        std::vector<std::array<float, 3>> out;
        for (int32_t v = 0; v < dx.GetNumVertices(); ++v) {
            const QX_VECTOR3 p = dx.position(v);
            out.push_back({p.x, p.y, p.z});
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    static void expectPositions(const Mesh8& m, std::vector<std::array<float, 3>> expected)
    {
        std::sort(expected.begin(), expected.end());
        const auto got = sortedPositions(m);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k)
            for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[k][a], expected[k][a], 1e-5f) << "vertex " << k;
    }
};

TEST_F(MeshXFrames, EachMeshIsPlacedByItsFramesOrASkinnedOneByItsBones)
{
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::array<float, 3>> positions;
    };
    const Case cases[] = {
        {"nested.x", kNested,
         {// InnerMesh: moved by Inner, then turned and moved by Outer
          {3, 1, 0}, {3, 0, 3}, {2, 0, 0},
          // OtherMesh: scaled and moved by Other alone
          {2, 2, -5}, {4, 2, -5}, {2, 4, -5}}},
        {"arm.x", kSkinnedArm, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 4, 0}, {0, -5, 0}}},
    };
    useRecordingDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name = writeInFolder(c.file, c.text);
        Mesh8 m = createMeshInTable(c.file);
        MeshX::LoadXFile(name, m);
        ASSERT_TRUE(m.record().OptimizedMesh);
        expectPositions(m, c.positions);
    }
}

// Drawn from the front with an orthographic view, the assimp figure of three meshes (legs, torso and head,
// each in a frame of its own that turns it on its back, and skinned to one skeleton) stands upright and whole:
// taller than wide, with no empty row between its feet and the top of its head.
TEST_F(MeshXFrames, TheSampleFigureStandsWhole)
{
    std::string name = qxtest::sampleFile("assimp/models/X/BCN_Epileptic.X");
    if (name.empty()) GTEST_SKIP() << "no sample data";
    constexpr int32_t kWidth = 96, kHeight = 160;
    auto dev = useGlDevice(kWidth, kHeight);
    Mesh8 m = createMeshInTable("figure");
    MeshX::LoadXFile(name, m);
    ASSERT_TRUE(m.record().OptimizedMesh);
    dev->SetRenderState(gfx::RS_LIGHTING, 0);
    dev->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    dev->SetTransform(gfx::TS_VIEW, QX_MATRIX{});
    // 1.8 units wide and 3 high around the origin: the figure is about 0.6 wide and 1.8 high.
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixOrthoOffCenterLH(-0.9f, 0.9f, -1.5f, 1.5f, -5, 5));
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->BeginScene();
    m.Render();
    dev->EndScene();
    const gfx::SurfaceData frame = dev->ReadBackBuffer();
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);
    int top = -1, bottom = -1, left = kWidth, right = -1;
    std::vector<bool> rowCovered(size_t(kHeight), false);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            if (scenetest::pixel(frame, x, y) == 0) continue;
            rowCovered[size_t(y)] = true;
            if (top < 0) top = y;
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    ASSERT_GE(top, 0) << "nothing drawn";
    const int tall = bottom - top + 1, wide = right - left + 1;
    EXPECT_GT(tall, 2 * wide) << "the figure does not stand: " << wide << " x " << tall;
    // About 1.8 of the view's 3 units.
    EXPECT_GT(tall, kHeight / 2);
    for (int y = top; y <= bottom; ++y) EXPECT_TRUE(rowCovered[size_t(y)]) << "a gap in the figure at row " << y;
}

} // namespace

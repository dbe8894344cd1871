// Mouse picking over block meshes: the block under the pointer, the nearest of several, rays, filters, results.
#include "PickingTestSupport.h"

#include "engine/core/QuillmarenGlobal.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace picktest {
namespace {

class MousePicking : public PickingTest {
protected:
    // Camera above and in front of the point, looking at it.
    void lookAt(Scene8& scene, QX_VECTOR3 at, float height = 600, float back = 300)
    {
        scene.SetViewFrustum(60, 5000);
        // The eye sits height above and back units towards −z from the point.
        scene.SetCamera(at.x, at.y + height, at.z - back, at.x, at.y, at.z);
    }

    // The pixel that shows a world point, through the device's viewport.
    static POINTAPI pixelOf(QX_VECTOR3 p)
    {
        const CoreState& core = engineState().core;
        // The device's viewport and the engine's three matrices are the ones the pick uses, so the
        // projected pixel, rounded to the nearest, shows that point.
        const gfx::Viewport d = engineState().device.Device3D->GetViewport();
        const QX_VIEWPORT vp{d.X, d.Y, d.Width, d.Height, d.MinZ, d.MaxZ};
        const QX_VECTOR3 s = Math3D::Vec3Project(p, vp, core.ProjectionMatrix, core.ViewMatrix, core.WorldMatrix);
        return {int32_t(std::nearbyint(s.x)), int32_t(std::nearbyint(s.y))};
    }

    static int16_t picked(Scene8& scene, POINTAPI at, int32_t filter = QX_COLLIDE_MESH,
        int32_t type = QX_TESTTYPE_BOUNDINGBOX)
    {
        const auto r = scene.MousePicking(at.X, at.Y, filter, type);
        // A miss returns 0. The tests expecting 0 rely on no test mesh ending up in slot 0.
        return r->IsCollision() ? r->GetCollisionMesh().GetIndex() : int16_t(0);
    }
};

TEST_F(MousePicking, TheViewCentreOverATerrainPicksTheBlockUnderIt)
{
    // The view is 128 by 96, so (64, 48) is its centre.
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    const std::vector<Mesh8> blocks = terrain();
    const struct {
        int col, row;
    } targets[] = {{5, 7}, {0, 0}, {15, 15}, {8, 2}};
    for (const auto& t : targets) {
        SCOPED_TRACE(testing::Message() << "block " << t.col << ", " << t.row);
        lookAt(*scene, {float(t.col) * kCell + 32, 0, float(t.row) * kCell + 32});
        // terrain() fills row by row, so block (col, row) sits at row × 16 + col.
        const Mesh8& expected = blocks[size_t(t.row * kBlocksPerRow + t.col)];
        const auto r = scene->MousePicking(64, 48, QX_COLLIDE_MESH, QX_TESTTYPE_BOUNDINGBOX);
        ASSERT_TRUE(r->IsCollision());
        EXPECT_TRUE(r->GetCollisionMesh() == expected);
    }
}

TEST_F(MousePicking, EveryPixelOverABlockCentrePicksThatBlock)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    const std::vector<Mesh8> blocks = terrain();
    // The camera centres on the 16 × 16 terrain at (512, 512) and stands higher and farther back,
    // so that many blocks are on screen.
    lookAt(*scene, {8 * kCell, 0, 8 * kCell}, 900, 500);
    int tested = 0;
    // Every seventh of the 256 blocks is sampled, 37 in all. Off-screen ones are skipped, and at
    // least 10 must remain for the test to mean anything.
    for (size_t i = 0; i < blocks.size(); i += 7) {
        const float x = float(i % kBlocksPerRow) * kCell + 32, z = float(i / kBlocksPerRow) * kCell + 32;
        const POINTAPI p = pixelOf({x, 0, z});
        if (p.X < 0 || p.Y < 0 || p.X >= 128 || p.Y >= 96) continue;
        ++tested;
        EXPECT_EQ(picked(*scene, p), blocks[i].GetIndex()) << "block " << i << " at pixel " << p.X << ", " << p.Y;
    }
    EXPECT_GT(tested, 10);
}

TEST_F(MousePicking, TheNearerOfTwoOverlappingMeshesWinsWhateverTheSlotOrder)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    // From the camera 600 above, the block at y 100 is nearer even though it was made second.
    const Mesh8 low = block(0, 0, 0);     // lower slot, farther from the camera
    const Mesh8 high = block(0, 0, 100);  // higher slot, nearer
    lookAt(*scene, {32, 0, 32}, 600, 10);
    EXPECT_EQ(picked(*scene, {64, 48}), high.GetIndex());
    // The sphere test too.
    EXPECT_EQ(picked(*scene, {64, 48}, 0, QX_TESTTYPE_BOUNDINGSPHERE), high.GetIndex());
}

TEST_F(MousePicking, TwoIdenticalMeshesGiveTheLowerSlotUnderEveryTest)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    // A precision of 5000 lets the exact test reach blocks about 600 below the camera.
    scene->SetCollisionPrecision(5000);
    const Mesh8 first = block(0, 0, 0);
    const Mesh8 second = block(0, 0, 0);
    // Slots grow in creation order, so first has the lower slot.
    ASSERT_LT(first.GetIndex(), second.GetIndex());
    lookAt(*scene, {32, 0, 32}, 600, 10);
    for (int32_t type : {int32_t(QX_TESTTYPE_BOUNDINGBOX), int32_t(QX_TESTTYPE_BOUNDINGSPHERE),
             int32_t(QX_TESTTYPE_ACCURATETESTING)}) {
        EXPECT_EQ(picked(*scene, {64, 48}, QX_COLLIDE_MESH, type), first.GetIndex()) << "test type " << type;
    }
}

// A flat block and one sloping down from the edge they share: their boxes have the same top face, so the
// box test meets both at the same distance, whichever was made first.
TEST_F(MousePicking, BlocksWhoseBoxesMeetTheRayTogetherGiveTheLowerSlot)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    lookAt(*scene, {32, 0, 32}, 600, 10);
    // The slope shares the edge at x 0 with the flat block and drops to −50 at x 64, so its box
    // top is also y 0.
    const auto sloping = [] { return quad({0, 0, 0}, {0, 0, kCell}, {kCell, -50, 0}, {kCell, -50, kCell}); };
    Mesh8 flat = block(0, 0, 0);
    Mesh8 slope = sloping();
    EXPECT_EQ(picked(*scene, {64, 48}), flat.GetIndex());
    // The same pair made the other way round.
    flat.Enable(false);
    slope.Enable(false);
    const Mesh8 slopeFirst = sloping();
    const Mesh8 flatSecond = block(0, 0, 0);
    EXPECT_EQ(picked(*scene, {64, 48}), slopeFirst.GetIndex());
}

TEST_F(MousePicking, ABlockBehindAHillIsNotPicked)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    const Mesh8 behind = block(0, 128);                                  // the lower slot
    // The hill stands between the camera at (32, 300, −240) and the block at z 128 to 192. It is
    // picked even though the block has the lower slot.
    const Mesh8 hill = quad({0, 0, -64}, {0, 400, 0}, {64, 0, -64}, {64, 400, 0}); // rises towards +z
    lookAt(*scene, {32, 0, 160}, 300, 400);
    EXPECT_EQ(picked(*scene, {64, 48}), hill.GetIndex());
    // The copy refers to the same slot, so disabling it disables the hill itself.
    Mesh8(hill).Enable(false);
    EXPECT_EQ(picked(*scene, {64, 48}), behind.GetIndex());
}

TEST_F(MousePicking, TheExactTestAlsoTakesTheNearestWithinThePrecision)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    scene->SetCollisionPrecision(5000);
    const Mesh8 low = block(0, 0, 0);
    const Mesh8 high = block(0, 0, 100);
    lookAt(*scene, {32, 0, 32}, 600, 10);
    EXPECT_EQ(picked(*scene, {64, 48}, QX_COLLIDE_MESH, QX_TESTTYPE_ACCURATETESTING), high.GetIndex());
    // Clearing Enabled in the record directly is enough to skip the mesh.
    high.record().Enabled = 0;
    EXPECT_EQ(picked(*scene, {64, 48}, QX_COLLIDE_MESH, QX_TESTTYPE_ACCURATETESTING), low.GetIndex());
    // Beyond the precision nothing is hit.
    scene->SetCollisionPrecision(30);
    EXPECT_EQ(picked(*scene, {64, 48}, QX_COLLIDE_MESH, QX_TESTTYPE_ACCURATETESTING), 0);
}

TEST_F(MousePicking, AMeshBehindTheRaysOriginIsNotPicked)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    // The camera at height 600 looks down; this block lies above and behind it, on the pick line's extension.
    const Mesh8 above = block(-32, -632, 1200);
    (void)above;
    lookAt(*scene, {0, 0, 0});
    const auto r = scene->MousePicking(64, 48, QX_COLLIDE_MESH, QX_TESTTYPE_BOUNDINGBOX);
    EXPECT_FALSE(r->IsCollision());
    EXPECT_EQ(r->GetCollisionObjectType(), 0);
    EXPECT_TRUE(r->GetCollisionMesh().isNothing());
    // The same block in front of the camera is found, so the miss above is the origin's doing.
    const Mesh8 below = block(-32, -32, 0);
    EXPECT_EQ(picked(*scene, {64, 48}), below.GetIndex());
}

TEST_F(MousePicking, AFlatMeshIsPickableByBoxAndSphere)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    const Mesh8 flat = block(0, 0, 0);
    QX_VECTOR3 lo, hi;
    // The box of a flat block has no height; both tests must still pick it.
    Mesh8(flat).GetBoundingBox(lo, hi, true);
    ASSERT_EQ(lo.y, hi.y);
    lookAt(*scene, {32, 0, 32});
    EXPECT_EQ(picked(*scene, {64, 48}, QX_COLLIDE_MESH, QX_TESTTYPE_BOUNDINGBOX), flat.GetIndex());
    EXPECT_EQ(picked(*scene, {64, 48}, QX_COLLIDE_MESH, QX_TESTTYPE_BOUNDINGSPHERE), flat.GetIndex());
}

TEST_F(MousePicking, AMeshHitReportsItsSlotAndTheEnginesLastNormalAndImpact)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    // A far block at (500, 500) means the target is not the only mesh in the table.
    block(500, 500);
    const Mesh8 target = block(0, 0);
    lookAt(*scene, {32, 0, 32});
    engineState().core.CollisionNormal = {1, 2, 3};
    engineState().core.CollisionImpactPoint = {4, 5, 6};
    const auto r = scene->MousePicking(64, 48);
    ASSERT_TRUE(r->IsCollision());
    // A box hit reports a distance of 0 and UV of 0. The object code is the slot as a float, and
    // the terrain ID is 0.
    EXPECT_FLOAT_EQ(r->GetCollisionDistance(), 0);
    float u = -1, v = -1;
    r->GetCollisionTriangleUV(u, v);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(r->GetCollisionObjectType(), QX_COLLIDE_MESH);
    EXPECT_FLOAT_EQ(r->GetObjectCode(), float(target.GetIndex()));
    EXPECT_TRUE(r->GetCollisionMesh() == target);
    EXPECT_FLOAT_EQ(r->GetCollisionNormal().y, 2);
    EXPECT_FLOAT_EQ(r->GetImpactPoint().z, 6);
    EXPECT_EQ(r->GetImpactTerrainID(), 0);
    // The normal is the engine's, read at every call.
    engineState().core.CollisionNormal = {7, 8, 9};
    EXPECT_FLOAT_EQ(r->GetCollisionNormal().x, 7);
}

TEST_F(MousePicking, DisabledAndNonCollidingMeshesAreNeverPicked)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    Mesh8 top = block(0, 0, 100);
    Mesh8 middle = block(0, 0, 50);
    const Mesh8 bottom = block(0, 0, 0);
    lookAt(*scene, {32, 0, 32}, 600, 10);
    top.Enable(false);
    middle.SetCollisionEnable(false);
    EXPECT_EQ(picked(*scene, {64, 48}), bottom.GetIndex());
    // A slot marked free is passed over as well.
    markMeshSlotFree(bottom.GetIndex());
    EXPECT_EQ(picked(*scene, {64, 48}), 0);
}

TEST_F(MousePicking, FiltersWithoutATestFindNothing)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    block(0, 0);
    lookAt(*scene, {32, 0, 32});
    for (int32_t filter : {int32_t(QX_COLLIDE_TERRAIN), int32_t(QX_COLLIDE_BSPTREE), int32_t(QX_COLLIDE_ACTOR),
             int32_t(QX_COLLIDE_LANDSCAPE), int32_t(QX_COLLIDE_OCTREE | QX_COLLIDE_PHYSICOBJECT)}) {
        const auto r = scene->MousePicking(64, 48, filter, QX_TESTTYPE_BOUNDINGBOX);
        EXPECT_FALSE(r->IsCollision()) << filter;
        // Each of these filters lacks the mesh test, so nothing is found and the object code stays
        // 0.
        EXPECT_FLOAT_EQ(r->GetObjectCode(), 0) << filter;
    }
}

TEST_F(MousePicking, AskingForTheMissingLandscapeWritesTheLog)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    const std::string log = folder() + "/debug.txt";
    engineState().core.DebugFileName = log;
    lookAt(*scene, {32, 0, 32});
    scene->MousePicking(64, 48, QX_COLLIDE_MESH);
    // Of the three calls, the landscape request and the default filter write the line, giving the
    // count of 2. The mesh-only call does not.
    scene->MousePicking(64, 48, QX_COLLIDE_LANDSCAPE | QX_COLLIDE_MESH);
    scene->MousePicking(64, 48);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    size_t count = 0;
    for (size_t at = text.str().find("local Land nothing"); at != std::string::npos;
         at = text.str().find("local Land nothing", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << text.str();
}

TEST_F(MousePicking, TheEnginesViewportTakesPrecedenceOverTheDevices)
{
    useGlDevice(128, 96);
    auto scene = Scene8::create();
    block(0, 0);
    lookAt(*scene, {32, 0, 32});
    EXPECT_TRUE(scene->MousePicking(64, 48, QX_COLLIDE_MESH)->IsCollision());
    // A window twice as large: its centre is (128, 96), and (64, 48) now looks beside the block.
    engineState().core.Viewport = {0, 0, 256, 192, 0, 1};
    EXPECT_TRUE(scene->MousePicking(128, 96, QX_COLLIDE_MESH)->IsCollision());
    EXPECT_FALSE(scene->MousePicking(10, 10, QX_COLLIDE_MESH)->IsCollision());
}

TEST_F(MousePicking, APickingWithoutMeshesOrDeviceFindsNothingAndDoesNotFail)
{
    auto scene = Scene8::create();
    // With no device and no meshes, the pick returns an empty result rather than an error.
    const auto r = scene->MousePicking(10, 10);
    EXPECT_FALSE(r->IsCollision());
    EXPECT_EQ(r->GetCollisionObjectType(), 0);
}

TEST_F(MousePicking, ObjectTypesAndMeshesFollowTheObjectCode)
{
    const Mesh8 m = block(0, 0);
    const struct {
        float code;
        int32_t type;
    } cases[] = {{-2, QX_COLLIDE_LANDSCAPE}, {-1, QX_COLLIDE_BSPTREE}, {0, 0}, {0.5f, QX_COLLIDE_MESH},
        {32, QX_COLLIDE_MESH}, {-3, 0}, {-1.5f, 0}};
    for (const auto& c : cases) {
        CollisionResult8 r;
        r.SetResult(true, 0, 0, 0, {}, c.code, {}, 0, 0);
        EXPECT_EQ(r.GetCollisionObjectType(), c.type) << c.code;
    }
    CollisionResult8 r;
    // The fraction of slot + 0.4 is dropped, so mesh m is found. SetResult also writes the normal
    // into the engine's CollisionNormal, and the last argument is the terrain ID.
    r.SetResult(true, 3, 0.25f, 0.75f, {0, 1, 0}, float(m.GetIndex()) + 0.4f, {1, 2, 3}, 0, 7);
    EXPECT_TRUE(r.GetCollisionMesh() == m);
    EXPECT_FLOAT_EQ(engineState().core.CollisionNormal.y, 1);
    EXPECT_EQ(r.GetImpactTerrainID(), 7);
    EXPECT_FLOAT_EQ(r.GetCollisionDistance(), 3);
    // Code 30000 lies beyond the mesh table, so looking up its mesh raises a subscript error.
    r.SetResult(true, 0, 0, 0, {}, 30000, {}, 0, 0);
    EXPECT_EQ(scenetest::SceneTest::errorCode([&] { (void)r.GetCollisionMesh(); }), QX_ERR_SUBSCRIPT);
    // Without a collision no mesh is returned, whatever the code.
    r.SetResult(false, 0, 0, 0, {}, -1, {}, 0, 0);
    EXPECT_TRUE(r.GetCollisionMesh().isNothing());
}

TEST_F(MousePicking, PrecisionsAreSetAndANewSceneResetsThem)
{
    auto scene = Scene8::create();
    scene->SetCollisionPrecision(1.0f);
    scene->SetPickingPrecision(16384.0f);
    EXPECT_FLOAT_EQ(engineState().mesh.CollisionPrecision, 1.0f);
    EXPECT_FLOAT_EQ(engineState().scene.PickingPrecision, 16384.0f);
    // A new scene puts the collision precision back to 30 and the picking precision back to 1000.
    auto next = Scene8::create();
    EXPECT_FLOAT_EQ(engineState().mesh.CollisionPrecision, 30.0f);
    EXPECT_FLOAT_EQ(engineState().scene.PickingPrecision, 1000.0f);
}

} // namespace
} // namespace picktest

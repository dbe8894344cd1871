// Drawing actors offscreen, picking and colliding with their hit boxes, followers, and the sample models.
#include "ActorTestSupport.h"

#include "engine/core/Globals8.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Math3D.h"
#include "engine/scene/CollisionResult8.h"

#include <cmath>
#include <filesystem>

namespace actortest {
namespace {

// Opaque blue in ARGB; pixels are compared with its RGB part, kBlue & 0xFFFFFF.
constexpr uint32_t kBlue = 0xFF0000FF;

class ActorRender : public ActorTest {
protected:
    std::shared_ptr<Actor8> load(const std::vector<uint8_t>& bytes, const std::string& name = "m.mdl")
    {
        auto a = Actor8::create();
        // The bytes go through a file because Load takes a path.
        a->Load(writeFile(name, bytes));
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        return a;
    }

    // Camera in front of the arm's quad (bone 1 sits at (18, 0, 0) at frame 1), looking along +z.
    std::shared_ptr<Scene8> lookAtArm()
    {
        auto scene = Scene8::create();
        scene->SetViewFrustum(60, 1000);
        // The camera stands 40 units in front of the arm and looks along +z at (18, 0, 0), so the
        // arm sits at the centre of the view.
        scene->SetCamera(18, 0, -40, 18, 0, 0);
        return scene;
    }

    gfx::SurfaceData draw(gfx::Device& dev, const std::vector<std::shared_ptr<Actor8>>& actors)
    {
        // Clearing to blue means that any pixel still blue afterwards was not drawn.
        dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kBlue, 1.0f, 0);
        dev.BeginScene();
        for (const auto& a : actors) a->Render();
        dev.EndScene();
        return dev.ReadBackBuffer();
    }

    // Projects a world point with the engine's current projection, view and world matrices and the
    // device viewport, then rounds to the nearest pixel. It reads the matrices left by the last
    // render, so it must run after a draw.
    static POINTAPI pixelOf(QX_VECTOR3 p)
    {
        const CoreState& core = engineState().core;
        const gfx::Viewport d = engineState().device.Device3D->GetViewport();
        const QX_VIEWPORT vp{d.X, d.Y, d.Width, d.Height, d.MinZ, d.MaxZ};
        const QX_VECTOR3 s = Math3D::Vec3Project(p, vp, core.ProjectionMatrix, core.ViewMatrix, core.WorldMatrix);
        return {int32_t(std::nearbyint(s.x)), int32_t(std::nearbyint(s.y))};
    }
};

TEST_F(ActorRender, TheSkinnedQuadIsDrawnWhereItsBonePutsIt)
{
    auto dev = useGlDevice(128, 96);
    auto scene = lookAtArm();
    auto a = load(MdlBuilder{}.build());
    const gfx::SurfaceData s = draw(*dev, {a});
    // The centre pixel (64, 48) of the 128 by 96 target shows the quad, while the corner (2, 2)
    // keeps the clear colour.
    EXPECT_NE(qxtest::rgb32(s, 64, 48), kBlue & 0xFFFFFF);
    EXPECT_EQ(qxtest::rgb32(s, 2, 2), kBlue & 0xFFFFFF);
    // BoundsReady is -1 once drawing has computed the box.
    EXPECT_EQ(a->StudioModel().BoundsReady, -1);
    // The first pose's box: the quad of +-4 around (18, 0, 0), turned by one radian.
    EXPECT_NEAR(a->StudioModel().BoxMin.z, 0.0f, 1e-4);
    EXPECT_GT(a->StudioModel().BoxMax.x, 18.0f);
    EXPECT_LT(a->StudioModel().BoxMin.x, 18.0f);
}

TEST_F(ActorRender, UpdatingOnlyDrawsNothingAndAnActorOutOfViewIsNotPosed)
{
    auto dev = useRecordingDevice();
    auto a = load(MdlBuilder{}.build());
    // Render(true) only updates the actor: no draw call follows, while a plain Render draws once.
    a->Render(true);
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitiveUP").empty());
    a->Render();
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP").size(), 1u);
    // A frustum whose left plane keeps everything at x >= 1000 out of view.
    engineState().core.FrustumPlanes = {};
    engineState().core.FrustumPlanes[0] = QX_PLANE{1, 0, 0, -1000};
    // Zeroing bone 1's transform shows whether SetupBones ran, since posing would put its
    // translation back.
    a->StudioModel().BoneTable.Entries[1].Transform = QX_MATRIX{};
    dev->clearCalls();
    a->Render();
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitiveUP").empty());
    EXPECT_EQ(a->StudioModel().BoneTable.Entries[1].Transform.m[3][0], 0.0f); // SetupBones did not run
    // At x = 1100 the actor is inside the plane again, so it draws.
    a->SetPosition(1100, 0, 0);
    a->Render();
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP").size(), 1u);
    engineState().core.FrustumPlanes = {};
}

TEST_F(ActorRender, ChromeSkinsAreSphereMappedAndOthersKeepTheirCoordinates)
{
    // Only flags value 3 is expected to set stage 0's state 11 to a nonzero value; value 2 keeps
    // 0. Both values draw once with the same vertex shader.
    for (int32_t flags : {2, 3}) {
        SCOPED_TRACE(flags);
        auto dev = useRecordingDevice();
        MdlBuilder b;
        b.textureFlags = flags;
        auto a = load(b.build());
        dev->clearCalls();
        a->Render();
        const auto coords = dev->callsStartingWith("SetTextureStageState(0, 11, ");
        ASSERT_EQ(coords.size(), 1u);
        EXPECT_EQ(coords[0], flags == 3 ? "SetTextureStageState(0, 11, 65536)" : "SetTextureStageState(0, 11, 0)");
        EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP(4, 2, 32)").size(), 1u);
        EXPECT_EQ(dev->callsStartingWith("SetVertexShader(274)").size(), 1u);
    }
}

TEST_F(ActorRender, MousePickingFindsTheHitBoxOfAnActorAndItsBone)
{
    auto dev = useGlDevice(128, 96);
    auto scene = lookAtArm();
    auto a = load(MdlBuilder{}.build());
    draw(*dev, {a});
    const POINTAPI on = pixelOf({18, 0, 0});
    const auto hit = scene->MousePicking(on.X, on.Y, QX_COLLIDE_ACTOR);
    ASSERT_TRUE(hit->IsCollision());
    EXPECT_EQ(hit->GetObjectCode(), 32.0f);
    EXPECT_EQ(hit->GetCollisionDistance(), 1.0f); // the bone touched
    // The corner (2, 2) stays clear, so a pick there finds no actor.
    const auto miss = scene->MousePicking(2, 2, QX_COLLIDE_ACTOR);
    EXPECT_FALSE(miss->IsCollision());

    EXPECT_TRUE(scene->Collide({18, 0, -40}, {18, 0, 40}));
    EXPECT_FALSE(scene->Collide({60, 0, -40}, {60, 0, 40}));
    // A segment that stops before the box does not reach it.
    EXPECT_FALSE(scene->Collide({18, 0, -40}, {18, 0, -20}));
}

TEST_F(ActorRender, ActorPickingNamesTheBoneUnderTheMouse)
{
    auto dev = useGlDevice(128, 96);
    auto scene = lookAtArm();
    auto a = load(MdlBuilder{}.build());
    draw(*dev, {a});
    // The pick ray goes through the engine's viewport, which a started engine keeps.
    const gfx::Viewport d = dev->GetViewport();
    engineState().core.Viewport = QX_VIEWPORT{d.X, d.Y, d.Width, d.Height, d.MinZ, d.MaxZ};
    // An input engine without devices: the picking reads only its absolute mouse position.
    auto input = InputEngine8::Create();
    engineState().core.CurrentInputEngine = input;
    POINTAPI on = pixelOf({18, 0, 0});
    // Puts the mouse on the pixel where the arm's bone projects.
    input->SetMousePosition(on.X, on.Y);
    std::string bone;
    EXPECT_TRUE(globals().ActorPicking(a, bone));
    // The bone name comes back as a fixed 32-byte field: the 9 characters of "Bip01 Arm" followed
    // by 23 NULs.
    EXPECT_EQ(bone, std::string("Bip01 Arm").append(23, '\0'));
    int32_t x = 2, y = 2;
    input->SetMousePosition(x, y);
    // A miss returns false and clears the bone name to "".
    EXPECT_FALSE(globals().ActorPicking(a, bone));
    EXPECT_EQ(bone, "");
    // Puts back the input engine, the mouse position and the viewport that this test changed in
    // the shared engine state.
    engineState().core.CurrentInputEngine.reset();
    input.reset();
    engineState().input.AbsoluteMouse = {};
    engineState().core.Viewport = QX_VIEWPORT{};
}

TEST_F(ActorRender, ActorsThatCannotAnswerAHitBoxTestArePassedOver)
{
    auto dev = useGlDevice(128, 96);
    auto scene = lookAtArm();
    std::vector<uint8_t> bare = MdlBuilder{}.build();
    MdlBuilder::put(bare, 156, 0); // no hit boxes
    auto empty = Actor8::create(); // no model at all
    auto noBoxes = load(bare, "bare.mdl");
    auto a = load(MdlBuilder{}.build());
    // The actor without boxes is drawn first, yet the scene's tests pass over it and still reach
    // a's box.
    draw(*dev, {noBoxes, a});
    EXPECT_TRUE(scene->Collide({18, 0, -40}, {18, 0, 40}));
    const POINTAPI on = pixelOf({18, 0, 0});
    EXPECT_TRUE(scene->MousePicking(on.X, on.Y, QX_COLLIDE_ACTOR)->IsCollision());
    // Asked directly, the actor without boxes raises QX_ERR_SUBSCRIPT, which Collide and
    // MousePicking above did not pass on.
    EXPECT_EQ(errorCode([&] { (void)noBoxes->Collide({18, 0, -40}, {18, 0, 40}); }), QX_ERR_SUBSCRIPT);
}

TEST_F(ActorRender, AFollowerRidesItsLeadersAttachmentAlsoAfterTheClientReleasesTheLeader)
{
    useRecordingDevice();
    auto leader = load(MdlBuilder{}.build(), "leader.mdl");
    auto follower = load(MdlBuilder{}.build(), "follower.mdl");
    // Attachment index 1 is refused with QX_ERR_SUBSCRIPT, while index 0 is accepted.
    EXPECT_EQ(errorCode([&] { follower->AttachTo(leader, 1); }), QX_ERR_SUBSCRIPT);
    follower->AttachTo(leader, 0);
    // Attaching stores the follower's slot in the leader's attachment.
    EXPECT_EQ(leader->StudioModel().Attachments[0].LinkedSlot, follower->GetIndex());
    // The leader is drawn before the follower, so its bones are posed when the follower reads the
    // attachment.
    leader->Render();
    follower->Render();
    // The attachment's origin (0, 0, 2) in the arm's space: the arm sits at (18, 0, 0).
    const QX_MATRIX& w = follower->StudioModel().WorldMatrix;
    EXPECT_NEAR(w.m[3][0], 18.0f, 1e-4);
    EXPECT_NEAR(w.m[3][2], 2.0f, 1e-4);
    // The list still holds the leader.
    leader.reset();
    follower->Render();
    EXPECT_NEAR(follower->StudioModel().WorldMatrix.m[3][0], 18.0f, 1e-4);
}

TEST_F(ActorRender, PlacementFollowsTheSettersAndScaleSwapsTheModelAxes)
{
    useRecordingDevice();
    auto a = load(MdlBuilder{}.build());
    a->SetPosition(1, 2, 3);
    // Position and rotation are read back exactly as they were set.
    a->SetRotation(0, 90, 0);
    EXPECT_EQ(a->GetPosition().z, 3.0f);
    EXPECT_EQ(a->GetRotation().y, 90.0f);
    a->SetRotation(0, 0, 0);
    // Scale 1 on each axis is stored with x as -1, the same sign as a new actor's.
    a->SetScale(Variant{1.0f}, Variant{1.0f}, Variant{1.0f});
    EXPECT_EQ(a->StudioModel().Geometry.Scale.x, -1.0f);
    // A Variant holding a string is refused with QX_ERR_TYPE_MISMATCH.
    EXPECT_EQ(errorCode([&] { a->SetScale(Variant{std::string("x")}, Variant{1.0f}, Variant{1.0f}); }),
              QX_ERR_TYPE_MISMATCH);
    a->Render();
    // A model point (x, y, z) lands on (-x, z, -y) before the move.
    const QX_VECTOR3 p = Math3D::Vec3TransformCoord({4, 5, 6}, a->StudioModel().WorldMatrix);
    // (4, 5, 6) maps to (-4, 6, -5), and the move by (1, 2, 3) gives (-3, 8, -2).
    EXPECT_NEAR(p.x, -4 + 1, 1e-5);
    EXPECT_NEAR(p.y, 6 + 2, 1e-5);
    EXPECT_NEAR(p.z, -5 + 3, 1e-5);
}

TEST_F(ActorRender, EverySampleStudioModelLoadsPosesAndDraws)
{
    // The test stops here if the path for man.mdl comes back empty.
    const std::string man = qxtest::sampleFile(manFolder() + "man.mdl");
    ASSERT_FALSE(man.empty());
    auto dev = useGlDevice(128, 96);
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 5000);
    scene->SetCamera(0, 40, -150, 0, 30, 0);
    int drawn = 0;
    // Walks every file under the folder that holds man.mdl, subfolders included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(man).parent_path())) {
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        // Companion texture and sequence-group files are read with their models.
        if (!entry.is_regular_file() || name.ends_with("T.mdl") || std::isdigit(static_cast<unsigned char>(name[name.size() - 5])))
            continue;
        SCOPED_TRACE(path);
        auto a = Actor8::create();
        a->Load(path);
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL) << log();
        // tick_ advances by 40 before each of the three draws, so the model is posed and drawn at
        // three different ticks.
        a->SetSpeed(1.0f);
        for (int frame = 0; frame < 3; ++frame) {
            tick_ += 40;
            EXPECT_NO_THROW(draw(*dev, {a}));
        }
        // Only models with body parts are expected to have computed their box.
        if (!a->StudioModel().BodyParts.empty()) {
            EXPECT_EQ(a->StudioModel().BoundsReady, -1);
        }
        ++drawn;
    }
    // At least 12 models must have loaded and drawn, so a folder with too few samples fails.
    EXPECT_GE(drawn, 12);
}

} // namespace
} // namespace actortest

// Bones and animation: decoded channels at known frames against values worked out by hand, controllers,
// the frame advance and damaged runs.
#include "ActorTestSupport.h"

#include <cmath>

namespace actortest {
namespace {

class StudioAnimation : public ActorTest {
protected:
    std::shared_ptr<Actor8> load(const std::vector<uint8_t>& bytes)
    {
        auto a = Actor8::create();
        a->Load(writeFile("m.mdl", bytes));
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        return a;
    }

    // Bone 1 of the built model: rotated about z by `angle`, placed at (x, 0, 0) under an unmoved root.
    static void expectArm(const QX_MATRIX& m, float angle, float x)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        const float want[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.m[r][k], want[r][k], 1e-5) << "row " << r << " column " << k;
    }
};

TEST_F(StudioAnimation, BonesAtKnownFramesMatchTheRunsWorkedOutByHand)
{
    auto a = load(MdlBuilder{}.build());
    // Position x runs: (valid 2, total 3) 4 8 | (1, 1) 20; default 10, scale 1. Rotation z: 100 x 0.01.
    const struct {
        float frame, x;
    } cases[] = {
        {1.0f, 18},  // the run's last valid value alone
        {0.5f, 16},  // halfway between 4 and 8
        {2.0f, 18},  // the repeated part of the run
        {2.5f, 24},  // the run's last frame blends into the next run's first value
        {3.0f, 30},  // the next run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        a->SetupBones(c.frame);
        const BoneTable& t = a->StudioModel().BoneTable;
        expectArm(t.Entries[1].Transform, 1.0f, c.x);
        const QX_MATRIX& root = t.Entries[0].Transform;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(root.m[r][k], r == k ? 1.0f : 0.0f, 1e-6);
    }
}

TEST_F(StudioAnimation, AChildCarriesItsParentsTransform)
{
    MdlBuilder b;
    std::vector<uint8_t> bytes = b.build();
    // The root turned a quarter about z and moved to (0, 5, 0).
    MdlBuilder::put(bytes, b.bones + 32 + 8 + 24 + 4, 0x40000000); // value 1 (position y) = 2.0
    const float quarter = 1.5707963f;
    uint32_t bits;
    std::memcpy(&bits, &quarter, 4);
    MdlBuilder::put(bytes, b.bones + 32 + 8 + 24 + 20, int32_t(bits)); // value 5 (rotation z)
    auto a = load(bytes);
    a->SetupBones(1.0f);
    const QX_MATRIX& arm = a->StudioModel().BoneTable.Entries[1].Transform;
    // The arm's own (rotation 1.0, position 18) followed by the root's quarter turn and lift.
    const float angle = 1.0f + quarter;
    EXPECT_NEAR(arm.m[0][0], std::cos(angle), 1e-5);
    EXPECT_NEAR(arm.m[0][1], std::sin(angle), 1e-5);
    EXPECT_NEAR(arm.m[3][0], 0.0f, 1e-4);
    EXPECT_NEAR(arm.m[3][1], 18.0f + 2.0f, 1e-4);
}

TEST_F(StudioAnimation, ARunCoveringNoFrameKeepsTheDefault)
{
    MdlBuilder b;
    std::vector<uint8_t> bytes = b.build();
    bytes[b.animation + 36 + 1] = 0; // total count of the first position run
    auto a = load(bytes);
    a->SetupBones(2.0f);
    expectArm(a->StudioModel().BoneTable.Entries[1].Transform, 1.0f, 10.0f);
}

TEST_F(StudioAnimation, ControllersAddTheirSettingToTheChannelTheyDrive)
{
    auto a = load(MdlBuilder{}.build());
    MDLBlock& m = a->StudioModel();
    m.BoneControllers = {MDLBoneController{1, 32, -30.0f, 30.0f, 0, 0}};
    m.ControllerValues = {128.0f};
    m.ControllerAdjustments = {0.0f};
    m.Bones[1].BoneController[5] = 0;
    m.Header.NumBoneControllers = 1;
    a->SetupBones(1.0f);
    const float v = (1.0f - 128.0f / 255.0f) * -30.0f + 128.0f / 255.0f * 30.0f;
    EXPECT_NEAR(v, 0.1176f, 1e-4);
    // The rotation adjustment is the value in degrees turned into radians.
    expectArm(m.BoneTable.Entries[1].Transform, 1.0f + v * 3.141592653f / 180.0f, 18.0f);
    a->SetProgrammicController(5, 0.0f); // beyond the last controller: ignored
    EXPECT_EQ(m.ControllerValues[0], 128.0f);
    EXPECT_EQ(errorCode([&] { a->SetProgrammicController(-1, 0.0f); }), QX_ERR_SUBSCRIPT);
}

TEST_F(StudioAnimation, TheFrameAdvancesByTimeAndWrapsOrHolds)
{
    auto a = load(MdlBuilder{}.build()); // 3 frames at 10 per second
    a->SetSpeed(1.0f);
    a->AdvanceFrame(100.0f);
    EXPECT_FLOAT_EQ(a->GetFrame(), 2.0f);
    a->AdvanceFrame(50.0f);
    EXPECT_FLOAT_EQ(a->GetFrame(), 0.5f);
    a->SetAnimationLoop(1);
    a->SetFrame(1.5f);
    a->AdvanceFrame(100.0f);
    EXPECT_FLOAT_EQ(a->GetFrame(), 2.0f);
    a->SetAnimation(0);
    EXPECT_FLOAT_EQ(a->GetFrame(), 1.0f);
}

TEST_F(StudioAnimation, TheDrawTimerStepsAtMostATenthOfASecondAndNeverBackwards)
{
    useRecordingDevice();
    auto a = load(MdlBuilder{}.build());
    a->SetSpeed(1.0f);
    tick_ += 500;
    a->Render(true);
    EXPECT_FLOAT_EQ(a->GetFrame(), 2.0f);
    tick_ += 50;
    a->Render(true);
    EXPECT_FLOAT_EQ(a->GetFrame(), 0.5f);
}

} // namespace
} // namespace actortest

// Native skinned actors: the table and its names, loading a model written by the test writer, the bind pose,
// animation by time and by name, drawing, and damaged files.
#include "ActorTestSupport.h"

#include "engine/actors/ActorQXMRecord.h"
#include "engine/actors/ActorT8.h"
#include "engine/core/Globals8.h"
#include "tests/support/QxmWriter.h"

namespace actortest {
namespace {

// A strip of two quads along x: vertices at x = 0 on the root bone, x = 1 and 2 on bone 1 (bound at x = 1),
// which moves up 5 from time 0 to 10.
qxtest::QxmModel twoBoneStrip()
{
    // Six vertices, two at each x (y = 0 and 1), with u = x / 2 so that u runs from 0 to 1 along
    // the strip.
    qxtest::QxmModel m;
    for (float x : {0.0f, 1.0f, 2.0f})
        for (float y : {0.0f, 1.0f}) m.vertices.push_back({x, y, 0, 0, 0, -1, x / 2, y});
    // Four triangles, two per quad: vertices 0 to 3 make the first quad and vertices 2 to 5 the
    // second.
    m.indices = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    m.materials.push_back({{1, 1, 1, 1}, {1, 0, 0, 1}, {}, {}, ""});
    // The first number is the material: the far group's -1 leaves it with material index 0 after
    // loading, while the near group gets a real material.
    m.groups = {{0, 0, 1, "near"}, {-1, 1, 4, "far"}};
    // walk spans times 0 to 10 and idle spans 20 to 30; choosing idle by name starts the time at
    // 20.
    m.animations = {{"walk", 0, 10}, {"idle", 20, 30}};
    qxtest::QxmBone root;
    // id is the parent bone: -1 marks the root, and the arm's 0 hangs it on the root.
    root.id = -1;
    root.name = "root";
    qxtest::QxmBone arm;
    arm.id = 0;
    arm.position = {1, 0, 0};
    // Two keys lift the arm from y 0 at time 0 to y 5 at time 10, so at time 5 the lift is 2.5.
    arm.positionKeys = {{0, {0, 0, 0}}, {10, {0, 5, 0}}};
    arm.name = "arm";
    m.bones = {root, arm};
    // The two x = 0 vertices ride the root and the four at x = 1 and x = 2 ride the arm, which is
    // why expectLift sorts the vertices by x > 0.5.
    m.vertexBones = {0, 0, 1, 1, 1, 1};
    return m;
}

class ActorQXM : public ActorTest {
protected:
    std::shared_ptr<ActorT8> loaded(const qxtest::QxmModel& m = twoBoneStrip())
    {
        // A device is set only if none exists, so a test that has already chosen the GL device
        // keeps it.
        if (!engineState().device.Device3D) useRecordingDevice();
        auto scene = Scene8::create();
        auto a = scene->CreateActorQXM("strip");
        a->Load(writeFile("strip.qxm", qxtest::writeQxm(m)));
        return a;
    }
    // Each call reads the engine's table at the actor's slot rather than keeping the record.
    static ActorQXMRecord& rec(const ActorT8& a) { return engineState().actors.ActorQXMTable[size_t(a.GetIndex())]; }
    // How far each vertex stands above its loaded place, checked against its bone.
    static void expectLift(const ActorT8& a, float lift)
    {
        const ActorQXMRecord& r = rec(a);
        ASSERT_EQ(r.Vertices.size(), 6u);
        for (size_t v = 0; v < r.Vertices.size(); ++v) {
            // Arm vertices (source x above 0.5) should have risen by lift and root vertices not at
            // all; x never changes because the keys move only along y.
            const float want = r.SourcePositions[v].x > 0.5f ? lift : 0.0f;
            EXPECT_NEAR(r.Vertices[v].y - r.SourcePositions[v].y, want, 1e-4) << v;
            EXPECT_NEAR(r.Vertices[v].x, r.SourcePositions[v].x, 1e-4) << v;
        }
    }
    void update(ActorT8& a, int32_t ms)
    {
        // Update advances by TimeElapsed, so setting it first makes each call one step of exactly
        // ms.
        engineState().core.TimeElapsed = ms;
        a.Update();
    }
};

TEST_F(ActorQXM, UnnamedActorsAreNamedBySlotAndFoundIgnoringCase)
{
    auto scene = Scene8::create();
    auto first = scene->CreateActorQXM("Hero");
    auto second = scene->CreateActorQXM();
    EXPECT_EQ(first->GetIndex(), 1);
    EXPECT_EQ(second->GetIndex(), 2);
    // The unnamed actor in slot 2 is named "2ActorQXM", and a created entry is marked with InUse
    // -1.
    EXPECT_EQ(rec(*second).Name, "2ActorQXM");
    EXPECT_EQ(rec(*second).InUse, -1);
    Globals8 g;
    // Lookup ignores case, and an unknown name returns null rather than throwing.
    auto found = g.GetActorQXM("2actorqxm");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetIndex(), 2);
    EXPECT_EQ(g.GetActorQXM("HERO")->GetIndex(), 1);
    EXPECT_EQ(g.GetActorQXM("nobody"), nullptr);
}

TEST_F(ActorQXM, ALoadedModelStandsInItsBindPose)
{
    auto dev = useRecordingDevice();
    auto a = loaded();
    const ActorQXMRecord& r = rec(*a);
    EXPECT_EQ(r.BoneCount, 2);
    EXPECT_EQ(r.AnimationCount, 2);
    EXPECT_EQ(r.GroupCount, 2);
    EXPECT_EQ(r.BonePoses[1].Parent, 0);
    EXPECT_GT(r.Groups[0].MaterialIndex, 0);
    EXPECT_EQ(r.Groups[1].MaterialIndex, 0);
    // Without ChangeAnimation the time stays at 0 however much time elapses, so the mesh keeps its
    // bind pose.
    update(*a, 500); // no animation chosen: the time stands
    EXPECT_FLOAT_EQ(r.CurrentTime, 0);
    expectLift(*a, 0);
}

TEST_F(ActorQXM, TheChosenAnimationAdvancesAndLoops)
{
    auto dev = useRecordingDevice();
    auto a = loaded();
    // Animation 0 is walk, whose keys run from time 0 to 10.
    a->ChangeAnimation(0);
    update(*a, 5);
    // 5 ms into the 0 to 10 range lies halfway between the keys, so the lift is 2.5.
    expectLift(*a, 2.5f);
    update(*a, 5);
    expectLift(*a, 5); // the last key's time holds its value
    // A third step of 5 ms reaches 15, past walk's end at 10, so the time wraps to 5 and the lift
    // is 2.5 again.
    update(*a, 5);
    EXPECT_FLOAT_EQ(rec(*a).CurrentTime, 5);
    expectLift(*a, 2.5f);
}

TEST_F(ActorQXM, AnimationsAreChosenByExactName)
{
    auto a = loaded();
    // Names must match exactly: "IDLE" finds nothing and leaves CurrentAnimation at 0.
    a->ChangeAnimationByName("IDLE");
    EXPECT_EQ(rec(*a).CurrentAnimation, 0);
    a->ChangeAnimationByName("idle");
    EXPECT_EQ(rec(*a).CurrentAnimation, 1);
    EXPECT_FLOAT_EQ(rec(*a).CurrentTime, 20);
    // An empty name selects index 2, which equals AnimationCount, with the time at 0.
    a->ChangeAnimationByName("");
    EXPECT_EQ(rec(*a).CurrentAnimation, 2);
    EXPECT_FLOAT_EQ(rec(*a).CurrentTime, 0);
    // Index 3 lies past the two animations plus the empty choice, so it throws.
    EXPECT_THROW(a->ChangeAnimation(3), Error);
}

TEST_F(ActorQXM, BonesAndTheMethodsWithoutEffect)
{
    auto a = loaded();
    // A bone number past the two bones is stored as -1, while a negative number is kept as given.
    a->Anim_SetCurrentBone(5);
    EXPECT_EQ(a->CurrentBone(), -1);
    a->Anim_SetCurrentBone(-5);
    EXPECT_EQ(a->CurrentBone(), -5);
    // Adding a key, reading the position of bone 40, setting the speed and playing all have no
    // effect: nothing throws, the vector is zero and Started stays 0.
    EXPECT_NO_THROW(a->Anim_AddPositionKey(0, {1, 1, 1}));
    const QX_VECTOR3 p = a->GetBonePosition(40, true);
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
    a->SetSpeed(3);
    a->PlayAnimation();
    EXPECT_EQ(rec(*a).Started, 0);
}

TEST_F(ActorQXM, DrawingTheGroupsWithTheirMaterials)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    // An actor with no model still sets its transform but issues no draw call.
    auto empty = scene->CreateActorQXM();
    empty->Render();
    EXPECT_TRUE(dev->callsStartingWith("DrawIndexedPrimitive").empty());
    EXPECT_FALSE(dev->callsStartingWith("SetTransform").empty());
    auto a = loaded();
    a->ChangeAnimation(0);
    update(*a, 10);
    a->Render();
    // There is one draw per group, and only the near group carries a material, so SetMaterial is
    // called once.
    EXPECT_EQ(dev->callsStartingWith("DrawIndexedPrimitive").size(), 2u);
    EXPECT_EQ(dev->callsStartingWith("SetMaterial").size(), 1u);
}

TEST_F(ActorQXM, TheDrawnModelFollowsItsBonesOffscreen)
{
    auto dev = useGlDevice(128, 96);
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 1000);
    // The camera looks along +z at height 5.5, above the bind-pose strip (y 0 to 1). The centre
    // pixel sees the arm only once the arm is lifted by 5 to y 5 to 6.
    scene->SetCamera(1.5f, 5.5f, -8, 1.5f, 5.5f, 0);
    auto a = loaded();
    const auto draw = [&] {
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        a->Render();
        dev->EndScene();
        return dev->ReadBackBuffer();
    };
    engineState().device.Device3D->SetRenderState(gfx::RS_LIGHTING, 0);
    engineState().device.Device3D->SetRenderState(gfx::RS_CULLMODE, 1);
    // In the bind pose the strip lies below the centre of view; lifted by 5 its arm fills the middle.
    const uint32_t before = qxtest::rgb32(draw(), 64, 48);
    a->ChangeAnimation(0);
    update(*a, 10);
    const uint32_t after = qxtest::rgb32(draw(), 64, 48);
    // The clear colour's RGB part is 0, so 0 means nothing covered the centre pixel.
    EXPECT_EQ(before, 0u);
    EXPECT_NE(after, 0u);
}

TEST_F(ActorQXM, DamagedFilesAreRefusedAndTheSlotKeepsItsModel)
{
    struct Case {
        const char* what;
        std::function<void(qxtest::QxmModel&)> damage;
    };
    // Each case damages the model before it is written, so the writer itself produces the bad
    // bytes.
    const std::vector<Case> cases = {
        {"a parent beyond the bones", [](qxtest::QxmModel& m) { m.bones[1].id = 2; }},
        {"a parent below -1", [](qxtest::QxmModel& m) { m.bones[0].id = -7; }},
        {"a vertex on no bone", [](qxtest::QxmModel& m) { m.vertexBones[3] = 9; }},
        {"a vertex bone table too short", [](qxtest::QxmModel& m) { m.vertexBones.resize(2); }},
    };
    auto a = loaded();
    for (const Case& c : cases) {
        qxtest::QxmModel m = twoBoneStrip();
        c.damage(m);
        std::vector<uint8_t> bytes = qxtest::writeQxm(m);
        // With only two vertex bones for six vertices, the final byte is dropped as well, so the
        // file ends short of the data it announces.
        if (m.vertexBones.size() == 2) bytes.resize(bytes.size() - 1);
        EXPECT_ANY_THROW(a->Load(writeFile("bad.qxm", bytes))) << c.what;
        // Each refused load must leave the slot with the two bones from the first good load.
        EXPECT_EQ(rec(*a).BoneCount, 2) << c.what;
    }
    struct Field {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const std::vector<uint8_t> good = qxtest::writeQxm(twoBoneStrip());
    // Each field is a header word at a byte offset of the written file; counts and offsets that
    // are huge, negative or past the end must all be refused.
    for (const Field f : {Field{"huge bone count", 48, 0x7FFFFFFF}, Field{"bone offset past the end", 52, 1 << 30},
                          Field{"negative bone count", 48, -3}, Field{"huge animation count", 16, 1 << 28},
                          Field{"animation offset past the end", 20, 1 << 30},
                          Field{"vertex bones past the end", 56, 1 << 30}}) {
        std::vector<uint8_t> bytes = good;
        qxtest::qxmdetail::putI32(bytes, f.offset, f.value);
        EXPECT_ANY_THROW(a->Load(writeFile("bad.qxm", bytes))) << f.what;
        EXPECT_EQ(rec(*a).BoneCount, 2) << f.what;
    }
    // A key count far past the data.
    std::vector<uint8_t> bytes = good;
    int32_t boneOffset = 0;
    // Reads the bone offset from the header at byte 52, then writes a huge key count 36 bytes into
    // the first bone.
    std::memcpy(&boneOffset, bytes.data() + 52, 4);
    qxtest::qxmdetail::putI32(bytes, size_t(boneOffset) + 36, 0x10000000);
    EXPECT_ANY_THROW(a->Load(writeFile("bad.qxm", bytes)));
}

} // namespace
} // namespace actortest

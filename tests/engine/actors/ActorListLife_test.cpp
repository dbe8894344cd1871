// The actor list keeps its actors: a released actor stays listed, collided with and followed, until the
// thread's engine state is released with the list.
#include "ActorTestSupport.h"

#include <thread>

namespace actortest {
namespace {

class ActorListLife : public ActorTest {
protected:
    std::shared_ptr<Actor8> loadedAndPosed(const std::string& name)
    {
        auto a = Actor8::create();
        a->Load(writeFile(name, MdlBuilder{}.build()));
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        a->Render(); // poses the bones the hit boxes hang on
        return a;
    }
};

TEST_F(ActorListLife, AnActorTheClientReleasesIsStillTestedByTheScene)
{
    useRecordingDevice();
    auto scene = Scene8::create();
    std::weak_ptr<Actor8> watch;
    int16_t meshSlot = 0;
    {
        auto a = loadedAndPosed("m.mdl");
        watch = a;
        meshSlot = a->MeshSlot();
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(engineState().actors.ActorList[1], watch.lock());
    EXPECT_NE(engineState().mesh.MeshTable[size_t(meshSlot)].InUse, 0);
    // The hit box about the arm at (18, 0, 0).
    EXPECT_TRUE(scene->Collide({18, 0, -40}, {18, 0, 40}));
    EXPECT_FALSE(scene->Collide({60, 0, -40}, {60, 0, 40}));

    // Releasing the list (as the state's release does) ends the actor: its mesh slot is free again.
    engineState().actors = ActorState{};
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(engineState().mesh.MeshTable[size_t(meshSlot)].InUse, 0);
    EXPECT_FALSE(scene->Collide({18, 0, -40}, {18, 0, 40}));
}

TEST_F(ActorListLife, AFollowerOfAReleasedLeaderKeepsRidingIt)
{
    useRecordingDevice();
    auto follower = loadedAndPosed("follower.mdl");
    std::weak_ptr<Actor8> watch;
    QX_MATRIX held;
    {
        auto leader = loadedAndPosed("leader.mdl");
        follower->AttachTo(leader, 0);
        leader->SetPosition(5, 7, 11);
        leader->Render();
        follower->Render();
        held = follower->StudioModel().WorldMatrix;
        watch = leader;
    }
    // The attachment (0, 0, 2) of the arm at (18, 0, 0), moved with the leader to (5, 7, 11).
    EXPECT_NEAR(held.m[3][0], 23.0f, 1e-3);
    EXPECT_NEAR(held.m[3][1], 7.0f, 1e-3);
    EXPECT_NEAR(held.m[3][2], 13.0f, 1e-3);
    ASSERT_FALSE(watch.expired());
    watch.lock()->Render();
    follower->Render();
    const QX_MATRIX& w = follower->StudioModel().WorldMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(w.m[r][c], held.m[r][c], 1e-5) << r << "," << c;
}

// A thread's engine state ends with the thread: the list goes with it and every actor is destroyed.
TEST_F(ActorListLife, TheListsActorsEndWithTheThreadsEngineState)
{
    std::weak_ptr<Actor8> watch;
    int16_t slot = 0;
    std::thread([&] {
        linkAreas();
        engineState().core.DebugFileName = "/dev/null";
        auto a = Actor8::create();
        (void)Actor8::create();
        slot = a->GetIndex();
        watch = a;
    }).join();
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace actortest

// The actor object and the actor list: slots, the hidden mesh, released actors, loading by magic, copies.
#include "ActorTestSupport.h"

namespace actortest {
namespace {

using ActorList = ActorTest;

// Each create takes the next slot after ActorCount, starting at 1, so ActorList[0] stays null.
// Each actor also gets its own mesh table entry, named "MDL" and marked in use, which is the
// hidden mesh.
TEST_F(ActorList, ActorsTakeSlotsInOrderAndAHiddenMeshEach)
{
    auto a = Actor8::create(), b = Actor8::create(), c = Actor8::create();
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_EQ(c->GetIndex(), 3);
    const ActorState& as = engineState().actors;
    EXPECT_EQ(as.ActorCount, 3);
    EXPECT_EQ(as.ActorList[0], nullptr);
    EXPECT_EQ(as.ActorList[2], b);
    const MeshRecord& mesh = engineState().mesh.MeshTable[size_t(a->MeshSlot())];
    EXPECT_EQ(mesh.Name, "MDL");
    EXPECT_NE(mesh.InUse, 0);
    EXPECT_NE(a->MeshSlot(), b->MeshSlot());
    // A new actor's hidden mesh starts with scale (-1, 0, -1) before any model is loaded or any
    // SetScale call is made.
    const QX_VECTOR3 scale = a->StudioModel().Geometry.Scale;
    EXPECT_EQ(scale.x, -1.0f);
    EXPECT_EQ(scale.y, 0.0f);
    EXPECT_EQ(scale.z, -1.0f);
}

// After a.reset() the list still holds a shared pointer to the actor, so the object and its mesh
// slot live on. The next create then takes slot 2 rather than reusing slot 1.
TEST_F(ActorList, AReleasedActorKeepsItsEntryAndMeshSlotAndSlotsAreNeverReused)
{
    auto a = Actor8::create();
    const int16_t meshSlot = a->MeshSlot();
    Actor8* const listed = a.get();
    a.reset();
    const ActorState& as = engineState().actors;
    EXPECT_EQ(as.ActorList[1].get(), listed);
    EXPECT_NE(engineState().mesh.MeshTable[size_t(meshSlot)].InUse, 0);
    auto b = Actor8::create();
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_EQ(as.ActorCount, 2);
}

TEST_F(ActorList, TheListStopsWithAClearErrorAtItsLimit)
{
    // 32767 is the largest int16_t, the type of a slot, so the next create has no slot left and
    // must fail with QX_ERR_OVERFLOW.
    engineState().actors.ActorCount = 32767;
    EXPECT_EQ(errorCode([] { (void)Actor8::create(); }), QX_ERR_OVERFLOW);
}

TEST_F(ActorList, SetIndexChangesOnlyTheReportedSlot)
{
    auto a = Actor8::create();
    // SetIndex takes a Variant and returns 0. Only what GetIndex reports changes: the list entry
    // at slot 1 still holds this actor.
    EXPECT_EQ(a->SetIndex(Variant{int32_t(7)}), 0);
    EXPECT_EQ(a->GetIndex(), 7);
    Actor8* const listed = a.get();
    a.reset();
    EXPECT_EQ(engineState().actors.ActorList[1].get(), listed);
}

TEST_F(ActorList, AnUnknownMagicLogsAndLeavesTheActorAsItWas)
{
    auto a = Actor8::create();
    const std::string model = writeFile("m.mdl", MdlBuilder{}.build());
    a->Load(model);
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    const size_t bones = a->StudioModel().Bones.size();
    // Neither text is a model; the second carries the magic in lower case, so it is refused only
    // if the check matches case exactly.
    for (const std::string text : {"just some text, not a model", "idst lower-case magic"}) {
        SCOPED_TRACE(text);
        const std::string path = writeFile("t.txt", std::vector<uint8_t>(text.begin(), text.end()));
        a->Load(path);
        EXPECT_NE(log().find(path + "he file isn't a Half-Life model file. STATE : ERROR (Level 3/5)"),
                  std::string::npos);
        // A refused load keeps the model kind and bones of the last good load, but FileName
        // already holds the refused path.
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        EXPECT_EQ(a->StudioModel().Bones.size(), bones);
        EXPECT_EQ(a->StudioModel().FileName, path);
    }
    // Loading the good file again after the refusals shows the actor can still load and that
    // FileName follows the new path.
    a->Load(model);
    EXPECT_EQ(a->StudioModel().FileName, model);
}

TEST_F(ActorList, AnyVersionLoadsWhenTheMagicIsRight)
{
    std::vector<uint8_t> bytes = MdlBuilder{}.build();
    // Overwrites the version at byte 4 with 99; the load still succeeds because only the magic
    // decides.
    MdlBuilder::put(bytes, 4, 99);
    auto a = Actor8::create();
    a->Load(writeFile("v.mdl", bytes), false);
    EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    EXPECT_EQ(a->StudioModel().Textures.size(), 1u); // textures are read whatever LoadTextures says
}

TEST_F(ActorList, ADuplicateHasItsOwnSlotsAndArrays)
{
    auto a = Actor8::create();
    a->Load(writeFile("m.mdl", MdlBuilder{}.build()));
    a->SetFrame(2.0f);
    // The duplicate is created like any new actor, so it takes its own list slot and mesh slot,
    // but it copies the frame and the sequence.
    auto copy = a->DuplicateActor();
    EXPECT_EQ(copy->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    EXPECT_NE(copy->GetIndex(), a->GetIndex());
    EXPECT_NE(copy->MeshSlot(), a->MeshSlot());
    EXPECT_EQ(copy->GetFrame(), 2.0f);
    EXPECT_EQ(copy->StudioModel().Sequence, a->StudioModel().Sequence);
    // Renaming a bone in the copy must leave the original's bone name unchanged, which shows the
    // bone arrays are separate.
    copy->StudioModel().Bones[0].Name = "changed";
    EXPECT_NE(a->GetBoneNameFromID(0), "changed");
}

TEST_F(ActorList, GetModelMeshCarriesThePlacementOnlyWhenAsked)
{
    auto a = Actor8::create();
    a->SetPosition(1, 2, 3);
    // The returned mesh is a handle on the actor's hidden mesh slot. The position set before the
    // call is in the record, but a later SetPosition does not reach it.
    Mesh8 mesh = a->GetModelMesh();
    EXPECT_EQ(mesh.GetIndex(), a->MeshSlot());
    const MeshRecord& rec = engineState().mesh.MeshTable[size_t(a->MeshSlot())];
    EXPECT_EQ(rec.Geometry.Position.y, 2.0f);
    a->SetPosition(5, 5, 5);
    EXPECT_EQ(rec.Geometry.Position.y, 2.0f);
}

} // namespace
} // namespace actortest

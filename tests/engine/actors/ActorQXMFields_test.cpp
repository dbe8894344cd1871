// Native actor fields: the vertices as read, each bone's bind pose and keys in their order, the animations,
// the bone of each vertex and the groups' textures and materials.
#include "FieldTestSupport.h"

#include "engine/actors/ActorQXMRecord.h"
#include "engine/actors/ActorT8.h"
#include "engine/scene/SceneState.h"
#include "tests/support/QxmDistinct.h"


namespace actortest {
namespace {

using ActorQXMFields = FolderActorTest;

// Compares each component with EXPECT_FLOAT_EQ and tags any failure with where, so the message
// names the bone or key that failed.
void expectQuaternion(const QX_QUATERNION& q, float x, float y, float z, float w, const std::string& where)
{
    EXPECT_FLOAT_EQ(q.x, x) << where;
    EXPECT_FLOAT_EQ(q.y, y) << where;
    EXPECT_FLOAT_EQ(q.z, z) << where;
    EXPECT_FLOAT_EQ(q.w, w) << where;
}

TEST_F(ActorQXMFields, EveryFieldLandsInTheRecord)
{
    useRecordingDevice();
    // These are the two textures the distinct model's materials name, each filled with its own
    // colour.
    writeBmp("zero.bmp", 8, 4, 0x102030);
    writeBmp("one.bmp", 8, 4, 0x405060);
    auto scene = Scene8::create();
    auto actor = scene->CreateActorQXM("distinct");
    actor->Load(writeFile("distinct.qxm", qxtest::distinctQxmBytes()));
    // The native record lives in the engine's table at the actor's slot, not in the actor object;
    // at() throws on a bad slot instead of reading past the table.
    const ActorQXMRecord& r = engineState().actors.ActorQXMTable.at(size_t(actor->GetIndex()));
    // distinctQxm is the model the bytes were written from, so each field read back is checked
    // against its source value.
    const qxtest::QxmModel m = qxtest::distinctQxm();

    ASSERT_EQ(r.VertexCount, 4);
    for (size_t v = 0; v < 4; ++v) {
        const auto& got = r.Vertices.at(v);
        const auto& want = m.vertices[v];
        expectPoint({got.x, got.y, got.z}, want.x, want.y, want.z, "vertex " + std::to_string(v));
        expectPoint({got.nx, got.ny, got.nz}, want.nx, want.ny, want.nz, "normal " + std::to_string(v));
        EXPECT_FLOAT_EQ(got.u, want.u) << v;
        EXPECT_FLOAT_EQ(got.v, want.v) << v;
    }
    // Vertex bones are kept in vertex order: vertices 0 and 2 ride bone 1, and vertices 1 and 3
    // ride bone 0.
    EXPECT_EQ(r.VertexBones, (std::vector<int32_t>{1, 0, 1, 0}));

    ASSERT_EQ(r.AnimationCount, 2);
    EXPECT_EQ(r.Animations[1].Name, "wave");
    // The start and end times are read as written, so "wave" runs from 21 to 40, and animation 0
    // keeps its own start of 3.
    EXPECT_EQ(r.Animations[1].StartTime, 21);
    EXPECT_EQ(r.Animations[1].EndTime, 40);
    EXPECT_EQ(r.Animations[0].StartTime, 3);

    ASSERT_EQ(r.BoneCount, 2);
    const ActorQXMBone& root = r.Bones[0];
    expectPoint(root.BindPosition, 1.5f, 2.5f, 3.5f, "root bind position");
    expectQuaternion(root.BindRotation, 0.1f, 0.2f, 0.3f, 0.9f, "root bind rotation");
    // Keys stay in file order, so the root's second position key has frame 8 and position (7, 8,
    // 9).
    ASSERT_EQ(root.PositionKeyCount, 2);
    EXPECT_EQ(root.PositionKeys[1].Frame, 8);
    expectPoint(root.PositionKeys[1].Position, 7, 8, 9, "root position key 1");
    ASSERT_EQ(root.RotationKeyCount, 1);
    EXPECT_EQ(root.RotationKeys[0].Frame, 5);
    expectQuaternion(root.RotationKeys[0].Rotation, 0.11f, 0.22f, 0.33f, 0.44f, "root rotation key");
    const ActorQXMBone& child = r.Bones[1];
    // The key counts of a bone are independent: the child has no position keys but does have two
    // rotation keys.
    EXPECT_EQ(child.PositionKeyCount, 0);
    ASSERT_EQ(child.RotationKeyCount, 2);
    EXPECT_EQ(child.RotationKeys[1].Frame, 9);
    expectQuaternion(child.RotationKeys[1].Rotation, 0.9f, 0.1f, 0.2f, 0.3f, "child rotation key 1");
    expectPoint(child.BindPosition, -1, -2, -3, "child bind position");
    // The bind matrix carries the bind position as its translation.
    EXPECT_FLOAT_EQ(r.BonePoses[0].Bind.m[3][0], 1.5f);
    EXPECT_FLOAT_EQ(r.BonePoses[0].Bind.m[3][2], 3.5f);
    // In the computed poses, bone 1 hangs on bone 0.
    EXPECT_EQ(r.BonePoses[1].Parent, 0);

    // Each group takes the texture and the material of its material number.
    ASSERT_EQ(r.GroupCount, 2);
    const auto& textures = engineState().scene.TextureTable;
    // Both indexes must be above 0 before they are used to look up the texture table.
    ASSERT_GT(r.Groups[0].TextureIndex, 0);
    ASSERT_GT(r.Groups[1].TextureIndex, 0);
    // Group 0 gets one.bmp and group 1 gets zero.bmp, so each group follows its own material
    // number and not its place in the list.
    EXPECT_EQ(textures.at(size_t(r.Groups[0].TextureIndex)).Name, "one.bmp");
    EXPECT_EQ(textures.at(size_t(r.Groups[1].TextureIndex)).Name, "zero.bmp");
    // Group 0's material index is one past group 1's, in the same crossed order as the textures
    // above.
    EXPECT_EQ(r.Groups[0].MaterialIndex, r.Groups[1].MaterialIndex + 1);
    const auto& materials = engineState().scene.MaterialTable;
    // Each material has a distinct value (specular green 0.55, emissive blue 0.65), and checking
    // it shows the right material landed in each slot.
    EXPECT_FLOAT_EQ(materials.at(size_t(r.Groups[0].MaterialIndex)).Material.Specular.g, 0.55f);
    EXPECT_FLOAT_EQ(materials.at(size_t(r.Groups[1].MaterialIndex)).Material.Emissive.b, 0.65f);
}

} // namespace
} // namespace actortest

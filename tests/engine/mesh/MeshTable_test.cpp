// Tests of the mesh table: creation, default names, slot reuse, destroying, handle counts and limits.
#include "MeshTestSupport.h"

#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/MeshGlobals.h"
#include "engine/mesh/QuillmarenGlobalTypes.h"

#include <thread>

using namespace qx;
using qxtest::MeshTest;

TEST_F(MeshTest, CreationTakesSlotsFromOneAndNamesByDefault)
{
    struct Case {
        std::string given;
        int16_t slot;
        std::string name;
    };
    const Case cases[] = {{"", 1, "Mesh1"}, {"Tree", 2, "Tree"}, {"", 3, "Mesh3"}, {"Tree", 4, "Tree"}};
    std::vector<Mesh8> keep;
    for (const Case& c : cases) {
        keep.push_back(createMeshInTable(c.given));
        EXPECT_EQ(keep.back().GetIndex(), c.slot);
        EXPECT_EQ(keep.back().GetMeshName(), c.name);
        EXPECT_EQ(table().MeshCount, c.slot);
    }
    // Slot 0 is where Mesh8::construct puts a mesh, as DirectlyConstructedMeshWorksOnSlotZero
    // shows, so createMeshInTable starts counting at 1 and leaves slot 0 unused.
    EXPECT_EQ(slot(0).InUse, 0) << "slot 0 is never handed out";
}

// Flags in a record hold -1 for set and 0 for clear. A new mesh starts with one empty group,
// numbered 1, whose First points at the end of the vertex arrays. It has identity world, local and
// rotation matrices and unit scale, and its bounding sphere is not yet valid.
TEST_F(MeshTest, NewMeshHasTheCreationDefaults)
{
    Mesh8 m = createMeshInTable();
    const MeshRecord& r = slot(1);
    EXPECT_EQ(r.InUse, -1);
    EXPECT_EQ(r.Enabled, -1);
    EXPECT_EQ(r.MatrixDirty, -1);
    EXPECT_EQ(r.Geometry.GroupCount, 1);
    // Groups holds GroupCount + 1 entries and group numbers start at 1: one group gives size 2,
    // and a cleared slot with GroupCount 0 keeps size 1.
    ASSERT_EQ(r.Geometry.Groups.size(), 2u);
    EXPECT_EQ(r.Geometry.Groups[1].Count, 0);
    EXPECT_EQ(r.Geometry.Groups[1].First, r.Geometry.VertexCount);
    EXPECT_EQ(m.CurrentGroup(), 1);
    EXPECT_EQ(r.Geometry.PrimitiveType, QX_TRIANGLELIST);
    EXPECT_EQ(r.Geometry.VertexType, QX_NORMAL_VERTEX);
    EXPECT_EQ(r.CullMode, QX_DOUBLESIDED);
    EXPECT_EQ(r.Geometry.BuildLocalMatrix, -1);
    EXPECT_EQ(r.Geometry.SphereValid, 0);
    qxtest::expectVector(r.Geometry.Scale, 1, 1, 1);
    for (const QX_MATRIX* mat : {&r.WorldTransform, &r.LocalTransform, &r.RotationMatrix}) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(mat->m[i][j], i == j ? 1.0f : 0.0f);
            }
        }
    }
    // The table's Owner handle keeps the mesh alive after the caller drops its own handle, as
    // DroppedWithoutDestroyTheMeshStaysInTheTable checks.
    EXPECT_EQ(m.referenceCount(), 2) << "the caller's reference and the table's Owner";
    EXPECT_TRUE(r.Owner == m);
    // The key-frame animator is made with the mesh and is bound to its slot number.
    ASSERT_TRUE(m.GetKeyFrameClass());
    EXPECT_EQ(m.GetKeyFrameClass()->GetMeshIndex(), 1);
}

// blockMesh fills each slot with one quad of 4 vertices. After b's slot 2 is freed, the next
// creation takes slot 2 rather than 4, so MeshCount stays 3. The default name is built from the
// reused slot number.
TEST_F(MeshTest, DestroyedSlotIsReusedBeforeTheTableGrowsAndStartsCleared)
{
    Mesh8 a = blockMesh(), b = blockMesh(), c = blockMesh();
    // The 4 vertices are checked before the destroy so that the count of 0 afterwards shows the
    // slot was cleared, not merely never filled.
    ASSERT_EQ(slot(2).Geometry.VertexCount, 4);
    destroyMesh(b);
    EXPECT_TRUE(b.isNothing());
    EXPECT_EQ(slot(2).InUse, 0);
    EXPECT_EQ(slot(2).Name, "");

    Mesh8 d = createMeshInTable();
    EXPECT_EQ(d.GetIndex(), 2);
    EXPECT_EQ(table().MeshCount, 3);
    EXPECT_EQ(d.GetMeshName(), "Mesh2");
    EXPECT_EQ(slot(2).Geometry.VertexCount, 0) << "a reused slot keeps nothing of the former mesh";
    // AddVertex returns the new vertex's number. A 0 here shows that numbering restarted in the
    // reused slot.
    EXPECT_EQ(d.AddVertex(1, 2, 3, -1, 0, 0), 0);

    // Slots 1 to 3 are taken again (a, d, c), so the table now grows to slot 4.
    Mesh8 e = createMeshInTable();
    EXPECT_EQ(e.GetIndex(), 4);
}

// a and b are two client handles and the table's Owner is the third. destroyMesh clears the
// variable passed to it and releases the Owner. The record stays in use until the last client
// handle is dropped.
TEST_F(MeshTest, DestroyingOneOfTwoReferencesKeepsTheMeshUntilTheOtherGoes)
{
    Mesh8 a = blockMesh("Block");
    Mesh8 b = a;
    EXPECT_EQ(a.referenceCount(), 3);
    destroyMesh(a);
    EXPECT_TRUE(a.isNothing());
    EXPECT_EQ(b.referenceCount(), 1);
    EXPECT_EQ(slot(1).InUse, -1) << "still in use and drawn while the client holds it";
    EXPECT_TRUE(slot(1).Owner.isNothing());
    EXPECT_EQ(b.GetMeshName(), "Block");

    // No second destroyMesh call is made: dropping the last handle is what empties slot 1 back to
    // a record with no groups.
    b = Mesh8();
    EXPECT_EQ(slot(1).InUse, 0);
    EXPECT_EQ(slot(1).Enabled, 0);
    EXPECT_EQ(slot(1).Name, "");
    EXPECT_EQ(slot(1).Geometry.GroupCount, 0);
    EXPECT_EQ(slot(1).Geometry.Groups.size(), 1u);
    // The emptied slot 1 is again the lowest free slot.
    EXPECT_EQ(createMeshInTable().GetIndex(), 1);
}

// Without destroyMesh the Owner stays as the only reference, so the slot stays in use and the next
// creation skips it.
TEST_F(MeshTest, DroppedWithoutDestroyTheMeshStaysInTheTable)
{
    { Mesh8 m = blockMesh(); }
    EXPECT_EQ(slot(1).InUse, -1);
    EXPECT_EQ(slot(1).Owner.referenceCount(), 1);
    EXPECT_EQ(createMeshInTable().GetIndex(), 2);
}

TEST_F(MeshTest, DestroyMeshOnNothingOnlyClearsTheVariable)
{
    Mesh8 none;
    EXPECT_NO_THROW(destroyMesh(none));
    EXPECT_TRUE(none.isNothing());
}

// markMeshSlotFree frees slot 1 while old still carries index 1, and Fresh then takes that slot.
// destroyMesh(old) only clears old and leaves every field of Fresh's record as it was.
TEST_F(MeshTest, StaleHandleNeverTearsDownTheMeshThatTookItsSlot)
{
    Mesh8 old = blockMesh("Old");
    markMeshSlotFree(1); // as an actor does for the mesh it made
    Mesh8 fresh = createMeshInTable("Fresh");
    ASSERT_EQ(fresh.GetIndex(), 1);
    destroyMesh(old);
    EXPECT_TRUE(old.isNothing());
    EXPECT_EQ(slot(1).InUse, -1);
    EXPECT_EQ(slot(1).Name, "Fresh");
    EXPECT_TRUE(slot(1).Owner == fresh);
    EXPECT_EQ(slot(1).Geometry.GroupCount, 1);
}

// ResetMesh keeps the 4 vertices but restarts with one empty group whose First is 4, just past
// them. It clears Optimized, replaces the animator with a new one bound to slot 1 and keeps the
// name.
TEST_F(MeshTest, ResetMeshKeepsVerticesAndRestartsGroups)
{
    Mesh8 m = blockMesh();
    const auto animator = m.GetKeyFrameClass();
    // Optimized is set by hand so that its return to 0 can be seen.
    slot(1).Geometry.Optimized = -1;
    m.ResetMesh();
    const MeshGeometry& g = slot(1).Geometry;
    EXPECT_EQ(g.VertexCount, 4);
    EXPECT_EQ(g.GroupCount, 1);
    EXPECT_EQ(g.Groups[1].First, 4);
    EXPECT_EQ(g.Groups[1].Count, 0);
    EXPECT_EQ(g.Optimized, 0);
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLELIST);
    EXPECT_NE(m.GetKeyFrameClass(), animator);
    EXPECT_EQ(m.GetKeyFrameClass()->GetMeshIndex(), 1);
    EXPECT_EQ(m.GetMeshName(), "Mesh1");
}

// kMaxMeshSlots creations fill slots 1 to 32767. The next creation throws an Error whose
// description names the limit, and MeshCount is left unchanged.
TEST_F(MeshTest, TableHoldsTheLargestTerrainAndRefusesSlotsPastTheLimit)
{
    std::vector<Mesh8> meshes;
    meshes.reserve(kMaxMeshSlots);
    for (int i = 0; i < kMaxMeshSlots; ++i) {
        meshes.push_back(createMeshInTable());
    }
    EXPECT_EQ(table().MeshCount, 32767);
    EXPECT_EQ(meshes.back().GetMeshName(), "Mesh32767");
    try {
        createMeshInTable();
        FAIL() << "a slot past 32767 was handed out";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6);
        EXPECT_NE(e.description().find("32767"), std::string::npos);
    }
    EXPECT_EQ(table().MeshCount, 32767);
    // Slots start at 1, so meshes[20000] holds slot 20001. Once it is freed, the full table hands
    // that slot out again.
    destroyMesh(meshes[20000]);
    EXPECT_EQ(createMeshInTable().GetIndex(), 20001);
}

// Calls on an empty handle throw QX_ERR_OBJECT_MISSING. Calls on an index past the table throw
// QX_ERR_SUBSCRIPT. Collision reports false instead of throwing.
TEST_F(MeshTest, CallsOnNothingOrOnASlotOutsideTheTableFail)
{
    Mesh8 none;
    EXPECT_EQ(errorCode([&] { none.GetMeshName(); }), QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(errorCode([&] { none.AddVertex(0, 0, 0, 0, 0, 0); }), QX_ERR_OBJECT_MISSING);
    Mesh8 m = createMeshInTable();
    m.SetIndex(500);
    EXPECT_EQ(errorCode([&] { m.GetMeshName(); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(errorCode([&] { m.MoveVertex(0, 1, 1, 1); }), QX_ERR_SUBSCRIPT);
    EXPECT_FALSE(m.Collision({0, 0, 0}, {1, 1, 1}, QX_TESTTYPE_BOUNDINGBOX)) << "collision passes over failures";
    // The index is set back so that m matches its own record again before it goes out of scope.
    m.SetIndex(1);
}

// A constructed mesh sits on slot 0 with group 0 current. SetGroupPointer(1) selects a group
// before the vertex is added to slot 0's geometry, and table creation still begins at 1.
TEST_F(MeshTest, DirectlyConstructedMeshWorksOnSlotZero)
{
    Mesh8 sky = Mesh8::construct();
    EXPECT_EQ(sky.GetIndex(), 0);
    EXPECT_EQ(sky.CurrentGroup(), 0);
    sky.SetGroupPointer(1);
    sky.AddVertex(1, 2, 3, -1, 0, 0);
    EXPECT_EQ(slot(0).Geometry.VertexCount, 1);
    EXPECT_EQ(createMeshInTable().GetIndex(), 1);
}

// CutAtNul keeps only what comes before the first NUL: "ab\0cd" gives "ab", a leading NUL gives
// "", and a string without one is unchanged.
TEST(QuillmarenGlobalTypes, CutAtNul)
{
    using QuillmarenGlobalTypes::CutAtNul;
    EXPECT_EQ(CutAtNul(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(CutAtNul(std::string("\0ab", 3)), "");
    EXPECT_EQ(CutAtNul("abc"), "abc");
}

// Each thread has its own mesh table. The worker's table ends with the thread, so the copied
// handle is the only reference left and dropping it touches neither table.
TEST_F(MeshTest, HandlesOutlivingTheirThreadsTableTouchNothing)
{
    Mesh8 fromThread;
    std::thread worker([&fromThread] {
        Mesh8 kept = blockMesh("Kept");
        // This mesh is dropped without destroyMesh, so only the worker's table holds it.
        blockMesh("Left in the table");
        fromThread = kept;
    });
    worker.join(); // the worker's table is gone; its meshes went with it
    EXPECT_EQ(fromThread.referenceCount(), 1);
    EXPECT_NO_THROW(fromThread = Mesh8());
    EXPECT_EQ(table().MeshCount, 0) << "this thread's table was never touched";
}

// A separate MeshState going out of scope leaves the engine's table intact, and destroying m still
// frees slot 1.
TEST_F(MeshTest, AnotherMeshStateGoingAwayLeavesThisTableWorking)
{
    Mesh8 m = blockMesh();
    { MeshState other; }
    destroyMesh(m);
    EXPECT_EQ(slot(1).InUse, 0);
}

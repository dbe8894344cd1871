// Cell subsets and landscape modes: triangle ids of a cell, hidden cells, the subset textures and the mode.
#include "LandscapeTestSupport.h"

#include "engine/mesh/DxMesh.h"

namespace landtest {
namespace {

// A flat 2 x 1 grid of cell size 32 (8 x 8 cells a chunk); each chunk has a mesh of its 128 faces.
class SubsetTest : public LandscapeTest {
protected:
    // Creates a 2 x 1 empty terrain whose chunks sit at indices 1 and 2, then gives each chunk a
    // 128-face, 81-vertex mesh: 8 x 8 cells of two triangles, over a 9 x 9 vertex grid.
    void SetUp() override
    {
        LandscapeTest::SetUp();
        newLandscape().CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
        for (int c = 1; c <= 2; ++c)
            land->state().Chunks[static_cast<size_t>(c)].Mesh =
                std::make_shared<DxMesh>(engineState().device.Device3D, 128, 81, 0, gfx::FVF_NORMALVERTEX);
    }

    // Returns a copy of the chunk's Subsets, indexed by triangle. The cell at row r and column c
    // owns entries 2 * (8r + c) and the one after it, and the vector has 129 entries.
    std::vector<int32_t> ids(int c) const { return chunkOf(*land, c).Subsets; }

    // Copies the mesh's attribute buffer into a vector while it is locked, then unlocks it. The
    // copy is needed because the span is only read between the lock and the unlock.
    std::vector<uint32_t> attributes(int c) const
    {
        DxMesh& m = *chunkOf(*land, c).Mesh;
        std::span<uint32_t> a = m.LockAttributeBuffer();
        std::vector<uint32_t> out(a.begin(), a.end());
        m.UnlockAttributeBuffer();
        return out;
    }
};

TEST_F(SubsetTest, ACellsTwoTrianglesTakeTheIdInChunkAndMesh)
{
    // (40, 70) falls in column 40 / 32 = 1 and row 70 / 32 = 2, which is cell 2 * 8 + 1 = 17. Its
    // triangles are 34 and 35 in both the Subsets vector and the mesh attributes.
    land->SetCellAttribute(5, 40, 70);
    const std::vector<int32_t> s = ids(1);
    for (size_t i = 0; i < 128; ++i) EXPECT_EQ(s[i], i == 34 || i == 35 ? 5 : 1) << i;
    const std::vector<uint32_t> a = attributes(1);
    EXPECT_EQ(a[34], 5u);
    EXPECT_EQ(a[35], 5u);
    EXPECT_EQ(a[33], 1u);
    // The point lies in chunk 1 only, so chunk 2 keeps its starting id of 1 on all 129 entries.
    EXPECT_EQ(ids(2), std::vector<int32_t>(129, 1));
}

TEST_F(SubsetTest, HiddenCellsHaveTheirIdsNegated)
{
    land->SetCellAttribute(5, 40, 70);
    // Hiding stores the id negated, and the mesh's unsigned attribute takes the wrapped value of
    // -5.
    land->SetCellVisible(false, 40, 70);
    EXPECT_EQ(ids(1)[34], -5);
    EXPECT_EQ(ids(1)[35], -5);
    EXPECT_EQ(attributes(1)[35], static_cast<uint32_t>(-5));
    // Hiding a cell a second time keeps -5 rather than negating it back to 5.
    land->SetCellVisible(false, 40, 70);
    EXPECT_EQ(ids(1)[34], -5);
    land->SetCellVisible(true, 40, 70);
    EXPECT_EQ(ids(1)[34], 5);
    EXPECT_EQ(attributes(1)[34], 5u);
}

TEST_F(SubsetTest, APointOnTheFarEdgeAddressesTheLastCell)
{
    // x = 256 lies on both chunks: chunk 1's last column and chunk 2's first.
    land->SetCellAttribute(3, 256, 256);
    EXPECT_EQ(ids(1)[126], 3);
    EXPECT_EQ(ids(1)[127], 3);
    // Row 7, column 0 is cell 56, whose triangles are 112 and 113.
    EXPECT_EQ(ids(2)[112], 3); // row 7, column 0 of chunk 2
    EXPECT_EQ(ids(2)[113], 3);
    const std::vector<int32_t> first = ids(1);
    // Chunk 1 changes only that one cell's two triangles.
    EXPECT_EQ(std::count(first.begin(), first.end(), 3), 2);
    // Outside every chunk nothing changes.
    land->SetCellAttribute(9, 600, 10);
    const std::vector<int32_t> second = ids(2);
    EXPECT_EQ(std::count(second.begin(), second.end(), 9), 0);
}

TEST_F(SubsetTest, SimpleModeMakesEveryFaceSubsetZeroAndAdvancedModeCopiesTheIds)
{
    land->SetCellAttribute(5, 40, 70);
    // In advanced mode each face's attribute is copied from its id, so the untouched chunk 2
    // carries 1.
    land->SetLandscapeMode(QX_LANDMODE_ADVANCEDLAND);
    EXPECT_EQ(attributes(1)[34], 5u);
    EXPECT_EQ(attributes(2)[0], 1u);
    land->SetLandscapeMode(QX_LANDMODE_SIMPLELAND);
    EXPECT_EQ(land->state().LandscapeMode, QX_LANDMODE_SIMPLELAND);
    for (int c = 1; c <= 2; ++c) {
        // Simple mode zeroes the id vector (all 129 entries) and the mesh attributes (all 128
        // faces) of every chunk.
        EXPECT_EQ(ids(c), std::vector<int32_t>(129, 0));
        EXPECT_EQ(attributes(c), std::vector<uint32_t>(128, 0));
    }
}

TEST_F(SubsetTest, TheLargestSubsetTextureListTakesItsLastEntry)
{
    // 32767 is the largest count this test passes; entry 0 of the stored list stays unused, so the
    // list grows to 32768.
    std::vector<Texture8> textures(32767);
    textures.back() = Texture8{9};
    land->SetSubsetTextures(32767, textures);
    ASSERT_EQ(land->state().SubsetTextures.size(), 32768u);
    EXPECT_EQ(land->state().SubsetTextures[32767], 9);
    EXPECT_EQ(land->state().SubsetTextureCount, 32767);
}

TEST_F(SubsetTest, SubsetTexturesStartAtEntryOne)
{
    land->SetSubsetTextures(2, {Texture8{4}, Texture8{7}});
    // Entries are stored from index 1 and slot 0 holds 0, so two textures give a list of three.
    EXPECT_EQ(land->state().SubsetTextures, (std::vector<int16_t>{0, 4, 7}));
    EXPECT_EQ(land->state().SubsetTextureCount, 2);
    land->SetSubsetTextures(1, {Texture8{}});
    EXPECT_EQ(land->state().SubsetTextures, (std::vector<int16_t>{0, 0}));
    // A count larger than the list's length throws.
    EXPECT_THROW(land->SetSubsetTextures(3, {Texture8{4}}), qx::Error);
}

TEST_F(SubsetTest, AChunkWithoutMeshFailsAfterItsIdsChanged)
{
    // With chunk 1 lacking a mesh, SetLandscapeMode has already zeroed that chunk's ids when it
    // throws, and it stops before reaching chunk 2.
    land->state().Chunks[1].Mesh.reset();
    EXPECT_THROW(land->SetLandscapeMode(QX_LANDMODE_SIMPLELAND), qx::Error);
    EXPECT_EQ(ids(1)[0], 0);
    EXPECT_EQ(ids(2)[0], 1); // not visited after the failure
}

TEST_F(SubsetTest, VisibilityReadOutAndOptimize)
{
    land->state().Chunks[2].Visible = 1;
    EXPECT_EQ(land->IsChunkVisible(2), 1);
    EXPECT_EQ(land->IsChunkVisible(1), 0);
    // Chunk indices run from 1 to the chunk count, so 3 is refused on a 2-chunk grid.
    EXPECT_THROW(land->IsChunkVisible(3), qx::Error);
    const std::vector<int32_t> before = ids(1);
    // Optimize leaves chunk 1's subset ids unchanged.
    land->Optimize();
    EXPECT_EQ(ids(1), before);
}

} // namespace
} // namespace landtest

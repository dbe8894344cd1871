// The sector builder: faces find the first sector record of their number, looked up rather than searched.
#include "SectorTestSupport.h"

#include "engine/formats/Mesh3DG.h"

using namespace qx;
using namespace sectortest;

namespace sectorlookup {

// `sectors` sector records numbered 7, 8, 7, 8, ... and `walls` walls alternating between sectors 8 and 7.
Bytes twoNumbersFile(int32_t sectors, int32_t walls)
{
    FileBuilder f;
    f.list(walls);
    for (int32_t i = 0; i < walls; ++i) f.face(11, "", i % 2 == 0 ? 8 : 7, 4, float(i));
    for (int k = 0; k < 4; ++k) f.unsized();
    for (int32_t count : {walls, 0, 0, 0, 0}) f.i32(count);
    f.list(sectors + 1);
    f.sector(0, 0, 0, "", 0, 0, 0, 0, 0);
    for (int32_t i = 0; i < sectors; ++i) f.sector(float(i), 0, 0, "", 0, 0, 7 + i % 2, 1, 1);
    f.i32(sectors);
    f.unsized();
    f.i32(0);
    f.i32(0);
    f.unsized();
    return f.bytes();
}

class SectorLookup : public FormatsTest {};

TEST_F(SectorLookup, FacesGoToTheFirstSectorOfTheirNumber)
{
    writeBytes(file("two.3dg"), twoNumbersFile(5, 3));
    Mesh3DG b;
    b.OpenFromFile("two.3dg");
    b.Make3DMesh();
    ASSERT_EQ(b.sectorMeshes().size(), 6u);
    // Sector entry 1 is number 7, entry 2 number 8: walls 0 and 2 (sector 8) go to mesh 2, wall 1 to mesh 1.
    EXPECT_EQ(b.sectorMeshes()[2].GetGroupsNumber() - 1, 2);
    EXPECT_EQ(b.sectorMeshes()[1].GetGroupsNumber() - 1, 1);
    for (size_t m : {0u, 3u, 4u, 5u}) EXPECT_EQ(b.sectorMeshes()[m].GetGroupsNumber() - 1, 0) << m;
}

} // namespace sectorlookup

// The object container's load budget: a mesh run that repeats its face-group count, refused with no new mesh
// left in the table, and stored landscapes that load within their bound.
#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"
#include "engine/formats/MeshQXO.h"
#include "engine/formats/QxoWriter.h"
#include "engine/mesh/MeshRecord.h"

using namespace qx;

namespace qxobudget {

using qxotest::Bytes;

int meshesInUse()
{
    const MeshState& ms = engineState().mesh;
    int n = 0;
    for (int16_t slot = 1; slot <= ms.MeshCount; ++slot) n += ms.MeshTable[size_t(slot)].InUse != 0;
    return n;
}

// One mesh run whose chunk 5 comes `repeats` times, each making 32768 face groups (about 5 MB), and `vertices`
// vertices.
Bytes repeatedGroupCounts(int32_t repeats, int32_t vertices)
{
    QxoWriter w;
    w.beginChunk(CHUNK_MESH);
    w.beginChunk(CHUNK_MESHNAME);
    w.out().writeFixedString("Many", 32);
    w.beginChunk(CHUNK_NBVERTEX);
    w.out().writeI32(vertices);
    w.beginChunk(CHUNK_VERTEX);
    for (int32_t v = 0; v <= vertices; ++v)
        for (int k = 0; k < 10; ++k) w.out().writeF32(float(v * 10 + k));
    for (int32_t r = 0; r < repeats; ++r) {
        w.beginChunk(CHUNK_NBFACE);
        w.out().writeI16(r + 1 == repeats ? 1 : 32767);
    }
    w.beginChunk(CHUNK_ENDMESH);
    return w.finish(true);
}

class QxoBudget : public qxotest::QxoTest {};

TEST_F(QxoBudget, RepeatedGroupCountsPastTheBudgetAreRefusedAndLeaveNoMesh)
{
    struct Case {
        int32_t repeats;
        bool loads;
    };
    // One count of 32768 groups fits the 8 MB allowance; 300 of them (4 KB of chunks) would make 1.5 GB.
    for (const Case c : {Case{2, true}, Case{300, false}}) {
        SCOPED_TRACE(c.repeats);
        writeBytes(file("many.qxo"), repeatedGroupCounts(c.repeats, 3));
        FileQXO qxo;
        qxo.OpenQXO("many.qxo");
        const int before = meshesInUse();
        if (c.loads) {
            const Mesh8 mesh = qxo.LoadMesh("many");
            EXPECT_EQ(mesh.record().Geometry.GroupCount, 1);
            EXPECT_EQ(mesh.record().Geometry.VertexCount, 3);
            EXPECT_EQ(mesh.record().Geometry.Vertices.at(2).v, 27.0f);
            EXPECT_EQ(meshesInUse(), before + 1);
            continue;
        }
        try {
            (void)qxo.LoadMesh("many");
            ADD_FAILURE() << "the container was not refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), QX_ERR_OUT_OF_MEMORY);
            EXPECT_NE(std::string(e.what()).find("object container: a file of"), std::string::npos) << e.what();
        }
        EXPECT_EQ(meshesInUse(), before);
        // The single-mesh reader refuses it too, and the mesh keeps what it had.
        Mesh8 target = createMeshInTable("target");
        target.AddVertex(1, 2, 3, -1, 0, 0, 0, 1, 0, false);
        EXPECT_THROW(MeshQXO::ReadMeshQXO("many.qxo", target), Error);
        EXPECT_EQ(target.record().Geometry.VertexCount, 1);
        EXPECT_EQ(target.record().Name, "target");
    }
}

} // namespace qxobudget

// Meshes in the object container, field by field: a mesh whose every vertex field differs comes back with
// each value in its own field, through a container and through a single-mesh file.
#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"
#include "engine/formats/MeshQXO.h"
#include "engine/mesh/MeshTypes.h"

namespace meshqxofields {

using namespace qx;

class MeshQXOFields : public qxotest::QxoTest {};

// Two vertices; in both arrays no two fields of a vertex hold the same value.
Mesh8 distinctMesh(int16_t vertexType)
{
    Mesh8 m = createMeshInTable("Distinct");
    m.SetVertexType(vertexType);
    m.SetGroupPointer(1);
    for (int k = 0; k < 2; ++k) {
        // The base of 10 per vertex keeps the two vertices apart as well, so swapped vertices are
        // caught: vertex 1's x is 11 and its u 10.125.
        const float b = 10.0f * float(k);
        m.AddVertex(b + 1, b + 2, b + 3, 0, b + 0.125f, b + 0.25f, b + 0.375f, b + 0.5f, b + 0.625f, false);
        MeshGeometry& g = m.record().Geometry;
        g.Vertices[size_t(k)].u2 = b + 0.75f;
        g.Vertices[size_t(k)].v2 = b + 0.875f;
        // Diffuse and specular also differ per vertex, by the added k.
        g.colorVertices()[size_t(k)] =
            ColorVertex{b + 4, b + 5, b + 6, 0x11223344 + k, 0x55667788 + k, b + 0.0625f, b + 0.1875f, b + 0.3125f, b + 0.4375f};
    }
    return m;
}

void expectSameVertices(const Mesh8& got, const Mesh8& want)
{
    const MeshGeometry& a = got.record().Geometry;
    const MeshGeometry& b = want.record().Geometry;
    // ASSERT stops before the loop indexes vertices the loaded mesh may not have.
    ASSERT_EQ(a.VertexCount, 2);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("vertex " + std::to_string(k));
        // Only the array the original's vertex type fills is compared.
        if (b.VertexType == QX_COLOR_VERTEX) {
            const ColorVertex& x = a.colorVertices().at(k);
            const ColorVertex& y = b.colorVertices().at(k);
            // The floats must match exactly, so any rounding on the way through the file fails
            // too.
            const std::vector<float> gotF = {x.x, x.y, x.z, x.u, x.v, x.u2, x.v2}, wantF = {y.x, y.y, y.z, y.u, y.v, y.u2, y.v2};
            EXPECT_EQ(gotF, wantF);
            EXPECT_EQ(x.diffuse, y.diffuse);
            EXPECT_EQ(x.specular, y.specular);
        } else {
            const NormalVertex& x = a.Vertices.at(k);
            const NormalVertex& y = b.Vertices.at(k);
            const std::vector<float> gotF = {x.x, x.y, x.z, x.nx, x.ny, x.nz, x.u, x.v, x.u2, x.v2};
            const std::vector<float> wantF = {y.x, y.y, y.z, y.nx, y.ny, y.nz, y.u, y.v, y.u2, y.v2};
            EXPECT_EQ(gotF, wantF);
        }
    }
}

TEST_F(MeshQXOFields, EveryVertexFieldComesBackInItsOwnPlace)
{
    for (const int16_t type : {int16_t(QX_NORMAL_VERTEX), int16_t(QX_COLOR_VERTEX)}) {
        SCOPED_TRACE(type);
        const Mesh8 original = distinctMesh(type);
        {
            FileQXO qxo;
            qxo.OpenQXO("fields.qxo", false);
            qxo.AddMesh(original);
        }
        FileQXO qxo;
        qxo.OpenQXO("fields.qxo");
        // The lower-case "distinct" finds "Distinct": LoadMesh matches names without regard to
        // case.
        expectSameVertices(qxo.LoadMesh("distinct"), original);
        // The third argument is false here; the test that compares texture, material and light-map
        // slots passes true.
        MeshQXO::WriteMeshQXO("single.qxo", original, false);
        Mesh8 target = createMeshInTable("target");
        MeshQXO::ReadMeshQXO("single.qxo", target);
        expectSameVertices(target, original);
    }
}

} // namespace meshqxofields

// The 3D Studio reader's load budget: a file past it is refused before the mesh or the material table changes.
#include "ModelTestSupport.h"

#include "engine/core/Error.h"
#include "engine/formats/Mesh3DS.h"

#include "runtime/BinaryRecord.h"

using namespace qx;

namespace budget3ds {

using qxotest::Bytes;

// One chunk with its body already encoded.
Bytes chunk(uint16_t id, const Bytes& body)
{
    rt::BinaryWriter out;
    out.writeU16(id);
    out.writeU32(uint32_t(body.size() + 6));
    out.writeBytes(body);
    return out.bytes();
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// `materials` material chunks, then one triangle object of one face whose face list holds `searches` material
// groups naming a material none of them has, so that each searches them all.
Bytes searchingFile(int32_t materials, int32_t searches)
{
    Bytes editor;
    for (int32_t m = 0; m < materials; ++m) {
        const Bytes name = chunk(0xA000, {'m', uint8_t('a' + m % 26), 0});
        const Bytes material = chunk(0xAFFF, name);
        editor.insert(editor.end(), material.begin(), material.end());
    }
    rt::BinaryWriter vertices;
    vertices.writeU16(3);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 2.f}) vertices.writeF32(f);
    rt::BinaryWriter faces;
    faces.writeU16(1);
    for (uint16_t v : {0, 1, 2, 0}) faces.writeU16(v);
    for (int32_t s = 0; s < searches; ++s) {
        const Bytes group = chunk(0x4130, {'z', 0, 0, 0});
        faces.writeBytes(group);
    }
    const Bytes object = chunk(0x4000, join({{'o', 0}, chunk(0x4100, join({chunk(0x4110, vertices.bytes()),
                                                                            chunk(0x4120, faces.bytes())}))}));
    editor.insert(editor.end(), object.begin(), object.end());
    return chunk(0x4D4D, chunk(0x3D3D, editor));
}

class Mesh3DSBudget : public qxotest::ModelTest {};

TEST_F(Mesh3DSBudget, SearchesPastTheBudgetAreRefusedBeforeTheMeshOrTheMaterialsChange)
{
    struct Case {
        int32_t materials, searches;
        bool loads;
    };
    // 200 x 200 searches cost 1.3 MB; 3000 x 3000 cost 288 MB, past 64 times the 75 KB file and 8 MB.
    for (const Case c : {Case{200, 200, true}, Case{3000, 3000, false}}) {
        SCOPED_TRACE(c.materials);
        const Bytes bytes = searchingFile(c.materials, c.searches);
        writeBytes(file("search.3ds"), bytes);
        Mesh8 mesh = createMeshInTable("search");
        const int16_t materialsBefore = materialCount();
        std::string name = "search.3ds";
        if (c.loads) {
            Mesh3DS::Load3DsMesh(name, mesh);
            EXPECT_EQ(mesh.record().Geometry.VertexCount, 3);
            EXPECT_EQ(materialCount(), materialsBefore + c.materials);
            continue;
        }
        try {
            Mesh3DS::Load3DsMesh(name, mesh);
            ADD_FAILURE() << "the file was not refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), QX_ERR_OUT_OF_MEMORY);
            EXPECT_NE(std::string(e.what()).find("3D Studio: a file of " + std::to_string(bytes.size())),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(mesh.record().Geometry.VertexCount, 0);
        EXPECT_EQ(mesh.record().Geometry.GroupCount, 1);
        EXPECT_EQ(materialCount(), materialsBefore);
    }
}

// A file of nothing but `materials` material chunks, each empty.
Bytes emptyMaterials(int32_t materials)
{
    const Bytes material = chunk(0xAFFF, {});
    Bytes editor;
    for (int32_t m = 0; m < materials; ++m) editor.insert(editor.end(), material.begin(), material.end());
    return chunk(0x4D4D, chunk(0x3D3D, editor));
}

TEST_F(Mesh3DSBudget, MoreMaterialsThanTheTableHoldsEndWithTheTableFull)
{
    // 200 KB: within the budget, and 33 materials more than the table's 32767 slots.
    const Bytes bytes = emptyMaterials(32800);
    writeBytes(file("materials.3ds"), bytes);
    Mesh8 mesh = createMeshInTable("materials");
    std::string name = "materials.3ds";
    try {
        Mesh3DS::Load3DsMesh(name, mesh);
        ADD_FAILURE() << "the file was not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), QX_ERR_OVERFLOW);
        EXPECT_EQ(e.description(), "material table full");
    }
    EXPECT_EQ(materialCount(), 32767);
    EXPECT_EQ(mesh.record().Geometry.VertexCount, 0);
}

} // namespace budget3ds

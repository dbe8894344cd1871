// Tests of the native mesh file: the layout written, the atomic replacement and the tag-and-name reader.
#include "QxoTestSupport.h"

#include "engine/formats/MeshFileQX.h"
#include "engine/mesh/MeshTypes.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/StatSwap.h"

#include <cstring>
#include <sys/stat.h>

using namespace qx;
using namespace qxotest;

namespace {

class MeshFileQXTest : public QxoTest {
protected:
    // Assembles four bytes low byte first, so the value does not depend on the host's byte order.
    static int32_t i32At(const Bytes& b, size_t at)
    {
        return int32_t(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                       uint32_t(b.at(at + 3)) << 24);
    }
};

TEST_F(MeshFileQXTest, SaveMeshWritesTheTagTheNameAndTheGeometryInOrder)
{
    Mesh8 mesh = blockMesh("Mesh3");
    mesh.SetPosition(1, 2, 3);
    MeshGeometry& g = mesh.record().Geometry;
    g.Groups[1].GroupName = "top";
    g.Groups[1].MaterialSlot = 7;
    // The -1 flags make the 16-bit reads below check sign as well as value.
    g.SphereValid = -1;
    g.BuildLocalMatrix = -1;
    g.PrimitiveType = QX_TRIANGLESTRIP;
    MeshFileQX::SaveMesh("mesh3.qxm", mesh);
    const Bytes b = readBytes(file("mesh3.qxm"));
    ASSERT_GE(b.size(), 11u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 11), "QXMESHMesh3");
    const size_t block = 11;
    float x;
    std::memcpy(&x, b.data() + block + 4, 4);
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_EQ(i16At(b, block + 104), -1);
    EXPECT_EQ(i16At(b, block + 148), -1);
    // The vertex arrays, then the counts, then the face-group array header at 150 + arrays + 8.
    const size_t v = g.Vertices.size(), c = g.colorVertices().size();
    // An array header is 10 bytes: a 16-bit 1, a 32-bit element count and a 32-bit 0.
    ASSERT_EQ(i16At(b, block + 150), 1);
    EXPECT_EQ(i32At(b, block + 152), int32_t(v));
    EXPECT_EQ(i32At(b, block + 156), 0);
    // With v = c = 5 this is 11 + 150 + 210 + 190 = 561.
    const size_t counts = block + 150 + (10 + 40 * v) + (10 + 36 * c);
    // The counts take 8 bytes, a 32-bit vertex count then the 16-bit vertex type and group count,
    // so the group array follows at counts + 8.
    EXPECT_EQ(i32At(b, counts), g.VertexCount);
    EXPECT_EQ(i16At(b, counts + 4), g.VertexType);
    EXPECT_EQ(i16At(b, counts + 6), g.GroupCount);
    const size_t groups = counts + 8;
    EXPECT_EQ(i16At(b, groups), 1);
    EXPECT_EQ(i32At(b, groups + 2), int32_t(g.Groups.size()));
    // Group 1 follows group 0 (an index list of one element, 48 bytes, an empty name).
    const size_t group1 = groups + 10 + (10 + 4 * g.Groups[0].Indices.size()) + 48 + 2;
    const size_t fields = group1 + 10 + 4 * g.Groups[1].Indices.size();
    EXPECT_EQ(i32At(b, fields), g.Groups[1].Count);
    EXPECT_EQ(i16At(b, fields + 10), 7);
    // The group name is stored as a 16-bit length at offset 48 of the group's fields, followed by
    // its characters.
    EXPECT_EQ(i16At(b, fields + 48), 3);
    EXPECT_EQ(std::string(b.begin() + long(fields + 50), b.begin() + long(fields + 53)), "top");
    // The primitive type is the 16-bit value four bytes before the end, so two more bytes close
    // the file.
    EXPECT_EQ(i16At(b, b.size() - 4), QX_TRIANGLESTRIP);
}

TEST_F(MeshFileQXTest, SaveMeshReplacesALongerFileWholeAndKeepsItsPermissions)
{
    writeBytes(file("old.qxm"), Bytes(100000, 0xAB));
    ::chmod(file("old.qxm").c_str(), 0640);
    Mesh8 mesh = blockMesh("M");
    MeshFileQX::SaveMesh("old.qxm", mesh);
    const Bytes b = readBytes(file("old.qxm"));
    // A result shorter than the 100000 bytes there before shows no tail of the old content
    // survives.
    EXPECT_LT(b.size(), 100000u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 7), "QXMESHM");
    struct stat st {};
    ASSERT_EQ(::stat(file("old.qxm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(MeshFileQXTest, LoadMeshTakesAsManyCharactersAsTheCurrentName)
{
    Mesh8 saved = blockMesh("Mesh3");
    MeshFileQX::SaveMesh("mesh3.qxm", saved);
    struct Case {
        const char* current;
        std::string expected;
    };
    const Bytes b = readBytes(file("mesh3.qxm"));
    // The name read is as long as the mesh's current name: five characters give "Mesh3", two give
    // "Me", and six run one byte into the geometry block and take its first byte, b[11].
    const std::vector<Case> cases = {
        {"Other", "Mesh3"},
        {"Ab", "Me"},
        {"Longer", std::string("Mesh3") + char(b.at(11))},
    };
    for (const Case& c : cases) {
        Mesh8 mesh = blockMesh(c.current);
        const int32_t vertices = mesh.record().Geometry.VertexCount;
        MeshFileQX::LoadMesh("mesh3.qxm", mesh);
        EXPECT_EQ(mesh.record().Name, c.expected) << c.current;
        EXPECT_EQ(mesh.record().Geometry.VertexCount, vertices);
    }
}

TEST_F(MeshFileQXTest, LoadMeshLeavesTheMeshAloneWithoutTheTag)
{
    writeBytes(file("short.qxm"), Bytes{'Q', 'X', 'M'});
    writeBytes(file("other.qxm"), Bytes{'q', 'x', 'm', 'e', 's', 'h', 'N', 'e', 'w'});
    writeBytes(file("cut.qxm"), Bytes{'Q', 'X', 'M', 'E', 'S', 'H', 'N', 'e'});
    Mesh8 mesh = blockMesh("Old");
    for (const char* name : {"short.qxm", "other.qxm", "absent.qxm"}) {
        // A short file, a tag in lower case and a missing file all leave the name as it was and
        // raise no error.
        EXPECT_EQ(errorCode([&] { MeshFileQX::LoadMesh(name, mesh); }), 0) << name;
        EXPECT_EQ(mesh.record().Name, "Old") << name;
    }
    // "Old" asks for three characters but only two follow the tag, so the name becomes the two
    // there are.
    MeshFileQX::LoadMesh("cut.qxm", mesh);
    EXPECT_EQ(mesh.record().Name, "Ne");
}

TEST_F(MeshFileQXTest, LoadMeshNeverOpensAFifoEvenWhenItReplacesTheFileAfterALook)
{
    Mesh8 mesh = blockMesh("Other");
    {
        qxtest::FifoWatch fifo(file("pipe.qxm"));
        EXPECT_EQ(errorCode([&] { MeshFileQX::LoadMesh("pipe.qxm", mesh); }), 0);
        EXPECT_EQ(fifo.readsClosed(), 0) << "the FIFO was opened";
        EXPECT_EQ(mesh.record().Name, "Other");
    }
    MeshFileQX::SaveMesh("swap.qxm", blockMesh("Mesh3"));
    qxtest::StatSwap swap(file("swap.qxm"));
    EXPECT_EQ(errorCode([&] { MeshFileQX::LoadMesh("swap.qxm", mesh); }), 0);
    EXPECT_EQ(swap.readsClosed(), 0) << "the file became a FIFO after its look, and the FIFO was opened";
    // Whether the swap landed before the read depends on timing inside LoadMesh, so the expected
    // name follows swapped(): unchanged if the file was replaced, "Mesh3" if it was read.
    EXPECT_EQ(mesh.record().Name, swap.swapped() ? "Other" : "Mesh3");
}

} // namespace

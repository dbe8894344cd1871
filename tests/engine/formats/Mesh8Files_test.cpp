// The mesh's model-file methods reach the reader or writer of their format with the mesh itself.
#include "QxoTestSupport.h"

#include "engine/formats/Mesh3DS.h"
#include "engine/formats/MeshDXE.h"
#include "engine/formats/MeshX.h"
#include "engine/formats/MilkshapeText.h"
#include "engine/formats/ModelQXM.h"

#include <functional>

using namespace qx;
using namespace qxotest;

namespace {

// Fixture whose helper turns one load attempt into a single comparable string, so a Mesh8 method
// and the format reader behind it can be held to the same outcome for the same missing file.
class Mesh8FilesTest : public QxoTest {
protected:
    // What one load of a missing file leaves: its log line, or the error it raised.
    std::string missingFileTrace(const std::function<void()>& load)
    {
        try {
            load();
        } catch (const Error& e) {
            // A raised Error becomes "error " plus its message, so it never compares equal to a
            // log line with the same text.
            return std::string("error ") + e.what();
        }
        // Reached only when load returned normally; the trace is then the latest log line.
        return lastLog();
    }
};

TEST_F(Mesh8FilesTest, EachLoaderMethodTakesItsFormatsPath)
{
    // Both callables take the path by non-const reference, the shape the readers are called with
    // below.
    struct Loader {
        const char* name;
        std::function<void(Mesh8&, std::string&)> method, reader;
    };
    const std::vector<Loader> loaders = {
        {"x", [](Mesh8& m, std::string& f) { m.LoadXFile(f); },
            [](Mesh8& m, std::string& f) { MeshX::LoadXFile(f, m); }},
        {"x hierarchy", [](Mesh8& m, std::string& f) { m.LoadXFileHierarchy(f); },
            [](Mesh8& m, std::string& f) { MeshX::LoadXFileHierarchy(f, m); }},
        {"skinned x", [](Mesh8& m, std::string& f) { m.LoadSkinMesh(f); },
            [](Mesh8& m, std::string& f) { MeshX::LoadSkinMesh(f, m); }},
        {"native model", [](Mesh8& m, std::string& f) { m.LoadQXModel(f); },
            [](Mesh8& m, std::string& f) { ModelQXM::LoadQXModel(f, m); }},
        {"3ds", [](Mesh8& m, std::string& f) { m.Load3DsMesh(f); },
            [](Mesh8& m, std::string& f) { Mesh3DS::Load3DsMesh(f, m); }},
        {"dxe", [](Mesh8& m, std::string& f) { m.LoadDXE(f); },
            [](Mesh8& m, std::string& f) { MeshDXE::LoadDXE(f, m); }},
        {"milkshape", [](Mesh8& m, std::string& f) { m.LoadMilkshape3DAsciiFile(f); },
            [](Mesh8& m, std::string& f) { MilkshapeText::LoadMilkshape3DAsciiFile(f, m); }},
    };
    for (const Loader& l : loaders) {
        Mesh8 mesh = blockMesh("Target");
        // Each call gets its own copy of the path, so a call that changed its string could not
        // alter what the other one receives.
        std::string viaMethod = "missing-" + std::string(l.name), viaReader = viaMethod;
        const std::string byMethod = missingFileTrace([&] { l.method(mesh, viaMethod); });
        const std::string byReader = missingFileTrace([&] { l.reader(mesh, viaReader); });
        // A non-empty trace rules out a pass where both calls leave nothing to compare.
        EXPECT_FALSE(byMethod.empty()) << l.name;
        EXPECT_EQ(byMethod, byReader) << l.name;
    }
}

TEST_F(Mesh8FilesTest, SavedFilesReadBackThroughTheMethods)
{
    Mesh8 source = blockMesh("Mesh3");
    source.SaveMesh("mesh3.qxm");
    const Bytes saved = readBytes(file("mesh3.qxm"));
    ASSERT_GE(saved.size(), 11u);
    // The native file opens with the six-letter tag and then the name with no separator: 6 + 5 =
    // 11 bytes for "Mesh3".
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 11), "QXMESHMesh3");

    source.SaveToQXO("single.qxo");
    Mesh8 copy = blockMesh("Copy");
    // Only vertex counts are compared here; the field-by-field checks of this container are in
    // MeshQXOFields.
    copy.LoadFromQXO("single.qxo");
    EXPECT_EQ(copy.record().Geometry.VertexCount, source.record().Geometry.VertexCount);
    EXPECT_EQ(copy.record().Geometry.Vertices.size(), source.record().Geometry.Vertices.size());
}

} // namespace

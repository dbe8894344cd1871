// The 3D text generator: the mesh it leaves, bounds that follow the text, the form font and bad inputs.
#include "PrimitivesTestSupport.h"

#include "engine/mesh/TextShape.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace primtest {
namespace {

// Gives each 3D text test a TearDown that clears the shared form font and a box helper for the
// bounds of the device mesh behind a Mesh8.
class Text3D : public PrimitivesTest {
protected:
    // Create3DText writes the form font into shared state, and does so even when the call fails
    // (see BadInputsFailWithoutAMesh). Resetting it to a default TextFormFont before the base
    // TearDown keeps one test's font from reaching the next.
    void TearDown() override
    {
        textFormFont() = TextFormFont{};
        PrimitivesTest::TearDown();
    }

    // Returns the axis-aligned box of the device mesh, lo holding the minimum corner and hi the
    // maximum.
    static void box(const Mesh8& m, QX_VECTOR3& lo, QX_VECTOR3& hi) { dxMesh(m).ComputeBoundingBox(lo, hi); }
};

TEST_F(Text3D, KnownTextGivesASolidAndTheRecordDescribesIt)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    // Text "Hello" at size 12 with an extrusion depth of 0.25, which later sets the expected z
    // range of 0 to -0.25.
    m.Create3DText("Hello", "DejaVu Sans", 12.0f, 0.25f);
    const MeshRecord& rec = m.record();
    const DxMesh& d = dxMesh(m);
    EXPECT_GT(d.GetNumFaces(), 50);
    EXPECT_EQ(rec.Geometry.VertexCount, d.GetNumVertices());
    // Group 1 counts indices: three for every face of the device mesh.
    EXPECT_EQ(rec.Geometry.Groups[1].Count, 3 * d.GetNumFaces());
    EXPECT_EQ(rec.Generated, -1);
    EXPECT_EQ(rec.Geometry.Optimized, -1);
    EXPECT_EQ(rec.MatrixDirty, -1);
    // Unlike the teapot's scale of 4, text keeps a scale of 1, so the bounds below are in font
    // units.
    EXPECT_FLOAT_EQ(rec.Geometry.Scale.x, 1.0f);
    QX_VECTOR3 lo, hi;
    box(m, lo, hi);
    // One unit per em: capitals stand about 0.73 high on the baseline; the solid runs from z = 0 to -Extrude.
    EXPECT_NEAR(hi.y, 0.73f, 0.05f);
    EXPECT_NEAR(lo.y, 0.0f, 0.02f);
    EXPECT_NEAR(hi.z, 0.0f, 1e-6f);
    EXPECT_NEAR(lo.z, -0.25f, 1e-6f);
    // Five glyphs at one unit per em land between 2 and 4 units wide.
    EXPECT_GT(hi.x, 2.0f);
    EXPECT_LT(hi.x, 4.0f);
}

TEST_F(Text3D, BoundsGrowWithTheText)
{
    useRecordingDevice();
    // Both trackers start at zero, so even the single "I" must have a positive width and at least
    // one face.
    float last = 0;
    int32_t lastFaces = 0;
    for (const char* text : {"I", "II", "IIII", "IIIIIIII"}) {
        Mesh8 m = createMeshInTable("");
        m.Create3DText(text, "DejaVu Sans", 10.0f);
        QX_VECTOR3 lo, hi;
        box(m, lo, hi);
        // Each longer run of I's must be strictly wider and have strictly more faces than the one
        // before.
        EXPECT_GT(hi.x - lo.x, last) << text;
        EXPECT_GT(dxMesh(m).GetNumFaces(), lastFaces) << text;
        last = hi.x - lo.x;
        lastFaces = dxMesh(m).GetNumFaces();
    }
}

TEST_F(Text3D, FrontCapFacesTheDefaultCameraAndSidesFaceOut)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.Create3DText("O", "DejaVu Sans", 10.0f, 0.5f);
    DxMesh& d = dxMesh(m);
    QX_VECTOR3 lo, hi;
    d.ComputeBoundingBox(lo, hi);
    // cx and cy are the centre of the box, which for an O lies inside its hole.
    const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    struct Ray {
        QX_VECTOR3 origin, dir;
    };
    // Through the ring of the O from the front, the back and both sides; and through its hole, which is empty.
    const std::vector<Ray> rays = {{{lo.x + 0.02f, cy, -10}, {0, 0, 1}}, {{lo.x + 0.02f, cy, 10}, {0, 0, -1}},
        {{-10, cy, -0.25f}, {1, 0, 0}}, {{10, cy, -0.25f}, {-1, 0, 0}}};
    for (const Ray& r : rays) {
        const DxMeshHit hit = d.Intersect(r.origin, r.dir);
        ASSERT_TRUE(hit.Hit);
        const QX_VECTOR3 n = frontNormal(d, hit.Face);
        // A negative dot product with the ray means the hit face's front normal points back
        // towards the ray's origin.
        EXPECT_LT(n.x * r.dir.x + n.y * r.dir.y + n.z * r.dir.z, 0.0f);
        // Uses the stored normal of the face's first vertex as the smooth normal.
        const NormalVertex v = vertex(d, int32_t(face(d, hit.Face)[0]));
        EXPECT_LT(v.nx * r.dir.x + v.ny * r.dir.y + v.nz * r.dir.z, 0.0f);
    }
    EXPECT_FALSE(d.Intersect({cx, cy, -10}, {0, 0, 1}).Hit) << "the hole of the O stays open";
    // From inside the hole the inner wall faces the hole.
    const DxMeshHit inner = d.Intersect({cx, cy, -0.25f}, {1, 0, 0});
    ASSERT_TRUE(inner.Hit);
    EXPECT_LT(frontNormal(d, inner.Face).x, 0.0f);
}

TEST_F(Text3D, FormFontIsSetAndKept)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    // The last argument is the string "True", which is taken as a boolean.
    // UnderlineFlagThatIsNotABooleanFails shows that "maybe" is refused.
    m.Create3DText("A", "DejaVu Serif", 14.0f, 1.0f, 0, true, std::string("True"));
    const TextFormFont& f = textFormFont();
    EXPECT_EQ(f.Name, "DejaVu Serif");
    EXPECT_FLOAT_EQ(f.Size, 14.0f);
    EXPECT_TRUE(f.Bold);
    EXPECT_TRUE(f.Underline);
}

TEST_F(Text3D, UnderlineAndBoldWidenTheShape)
{
    useRecordingDevice();
    Mesh8 plain = createMeshInTable("");
    plain.Create3DText("i", "DejaVu Sans", 10.0f);
    Mesh8 underlined = createMeshInTable("");
    // Underline is passed as the integer -1 and must read as set.
    underlined.Create3DText("i", "DejaVu Sans", 10.0f, 1.0f, 0, false, int16_t{-1});
    Mesh8 bold = createMeshInTable("");
    bold.Create3DText("i", "DejaVu Sans", 10.0f, 1.0f, 0, true);
    QX_VECTOR3 plo, phi, ulo, uhi, blo, bhi;
    box(plain, plo, phi);
    box(underlined, ulo, uhi);
    box(bold, blo, bhi);
    // The underline must push the lowest y more than 0.03 below the plain glyph's.
    EXPECT_LT(ulo.y, plo.y - 0.03f) << "the underline lies below the baseline";
    EXPECT_GT(uhi.x - ulo.x, phi.x - plo.x) << "and spans the advance";
    EXPECT_GT(bhi.x - blo.x, phi.x - plo.x);
}

TEST_F(Text3D, SmallerDeviationGivesMoreFaces)
{
    useRecordingDevice();
    Mesh8 coarse = createMeshInTable("");
    // The deviation argument is 0.05 here and 0.001 for the fine mesh. The smaller bound must give
    // strictly more faces for the same O.
    coarse.Create3DText("O", "DejaVu Sans", 10.0f, 1.0f, 0.05f);
    Mesh8 fine = createMeshInTable("");
    fine.Create3DText("O", "DejaVu Sans", 10.0f, 1.0f, 0.001f);
    EXPECT_LT(dxMesh(coarse).GetNumFaces(), dxMesh(fine).GetNumFaces());
}

TEST_F(Text3D, FontThatIsNotInstalledGivesTheFallbackFace)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    // An unknown family still yields a shaped mesh, so a fallback face is used in its place.
    m.Create3DText("Ab", "No Such Font Family", 10.0f);
    EXPECT_GT(dxMesh(m).GetNumFaces(), 0);
}

TEST_F(Text3D, BadInputsFailWithoutAMesh)
{
    struct Case {
        std::string text, font;
        float size, extrude, deviation;
        int32_t code;
    };
    // An infinite extrusion is refused just as a zero or negative size is.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"", "DejaVu Sans", 10, 1, 0, QX_ERR_INVALID_CALL},
        {"   ", "DejaVu Sans", 10, 1, 0, QX_ERR_INVALID_CALL},
        {"A", "", 10, 1, 0, QX_ERR_INVALID_CALL},
        {"A", "DejaVu Sans", 0, 1, 0, QX_ERR_INVALID_CALL},
        {"A", "DejaVu Sans", -4, 1, 0, QX_ERR_INVALID_CALL},
        {"A", "DejaVu Sans", 10, inf, 0, QX_ERR_INVALID_CALL},
        {"A", "DejaVu Sans", 10, 1, -0.1f, QX_ERR_INVALID_CALL},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh engine, so the device must be set again before the mesh is
        // created.
        resetAll();
        useRecordingDevice();
        Mesh8 m = createMeshInTable("");
        EXPECT_EQ(errorCode([&] { m.Create3DText(c.text, c.font, c.size, c.extrude, c.deviation); }), c.code)
            << "'" << c.text << "' '" << c.font << "' " << c.size;
        // A refused call leaves no optimized mesh and Generated at 0.
        EXPECT_EQ(m.record().OptimizedMesh, nullptr);
        EXPECT_EQ(m.record().Generated, 0);
        // The form font takes the name it was given, even an empty one, so it is written before
        // the inputs are checked.
        EXPECT_EQ(textFormFont().Name, c.font) << "the form keeps the font it was given";
    }
}

TEST_F(Text3D, WithoutADeviceFails)
{
    Mesh8 m = createMeshInTable("");
    // No recording device is set up here, so the call fails with QX_ERR_OBJECT_MISSING.
    EXPECT_EQ(errorCode([&] { m.Create3DText("A", "DejaVu Sans", 10.0f); }), QX_ERR_OBJECT_MISSING);
}

TEST_F(Text3D, UnderlineFlagThatIsNotABooleanFails)
{
    useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    EXPECT_EQ(errorCode([&] { m.Create3DText("A", "DejaVu Sans", 10.0f, 1, 0, false, std::string("maybe")); }),
        QX_ERR_TYPE_MISMATCH);
}

// With no font configured at all there is no face to shape the text: the call fails and nothing crashes.
// Run in a fresh process so that the font configuration is read with the empty one.
TEST_F(Text3D, NoFontAtAllFails)
{
    // The threadsafe style runs the death-test body in a freshly started copy of the test binary,
    // so font configuration is read there for the first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string config = folder() + "/fonts.conf";
    // A valid fontconfig file that lists no fonts or font folders.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    // The child must set FONTCONFIG_FILE before any font lookup. It exits 0 only if the call fails
    // with QX_ERR_FILE_NOT_FOUND and leaves no mesh. Because std::exit skips the fixture's
    // TearDown, the child removes folder() itself.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            useRecordingDevice();
            Mesh8 m = createMeshInTable("");
            const int32_t code = errorCode([&] { m.Create3DText("A", "DejaVu Sans", 10.0f); });
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
            std::exit(code == QX_ERR_FILE_NOT_FOUND && !m.record().OptimizedMesh ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace primtest

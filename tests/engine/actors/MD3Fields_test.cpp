// MD3 fields: where the reader puts each value of a two-surface file whose every field differs, the tags
// and corners drawn from them, the shader textures bound per surface, and the figures of the sample player.
#include "FieldTestSupport.h"
#include "QuakeModelBuilder.h"

#include "runtime/BinaryRecord.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/ZipMember.h"

#include <array>

namespace actortest {
namespace {

// Tag g at frame f: origin (1, 2, 3) and axes (4, 5, 6), (7, 8, 9), (10, 11, 12), each plus 10 g + 100 f.
float tagValue(int32_t g, int32_t f, int32_t k) { return float(k + 1 + 10 * g + 100 * f); }

struct SurfaceSpec {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> shaders;
    // Each frame needs one entry per coordinate pair, because the vertex count written to the
    // header is uv.size() and every entry of both frames is written in full.
    std::vector<std::array<int16_t, 3>> frame0, frame1; // positions x 64
    std::vector<std::pair<float, float>> uv;
    // Flattened triples of vertex indices; the triangle count is indices.size() / 3, so the length
    // must be a multiple of three.
    std::vector<int32_t> indices;
    bool verticesFirst; // sections in the order vertices, coordinates, triangles, shaders
};

// Body lays out shaders first and names one shader. Head lays out vertices first and names two
// shaders, the second being the one its texture must come from.
const std::array<SurfaceSpec, 2> kSurfaces = {{
    {"body", {{"body.bmp", 77}}, {{{64, -128, 320}}, {{-32, 96, 16}}, {{640, 6400, -6400}}},
     {{{128, -256, 640}}, {{-96, 160, 48}}, {{1280, 3200, -3200}}},
     {{0.125f, 0.625f}, {0.375f, 0.875f}, {0.5f, 0.0625f}}, {2, 0, 1}, false},
    {"head", {{"unused.bmp", 5}, {"head.bmp", 6}},
     {{{64, 96, -80}}, {{128, 128, -96}}, {{192, 160, -112}}, {{256, 192, -128}}},
     {{{-64, 128, 8}}, {{-128, 256, 16}}, {{-192, 384, 24}}, {{-256, 512, 32}}},
     {{0.0625f, 0.5625f}, {0.1875f, 0.6875f}, {0.3125f, 0.8125f}, {0.4375f, 0.9375f}}, {3, 1, 0, 0, 2, 3}, true},
}};

// Builds one surface block. It is a 108-byte header (4-byte ident, 64-byte name, ten 32-bit
// fields), then four sections at offsets measured from the surface start.
std::vector<uint8_t> surfaceBytes(const SurfaceSpec& s)
{
    const int32_t vertices = int32_t(s.uv.size()), triangles = int32_t(s.indices.size() / 3);
    // A shader is a 64-byte name plus an index, a triangle is three indices, and a coordinate pair
    // is two floats. A vertex is four int16 in each of two frames. For body, with 1 shader, 1
    // triangle and 3 vertices, that gives 68, 12, 24 and 48 bytes.
    const int32_t shaderBytes = 68 * int32_t(s.shaders.size()), triBytes = 12 * triangles;
    const int32_t stBytes = 8 * vertices, vertBytes = 2 * 8 * vertices;
    int32_t shaderOffset, triOffset, stOffset, vertOffset;
    if (s.verticesFirst) {
        vertOffset = 108, stOffset = vertOffset + vertBytes, triOffset = stOffset + stBytes;
        shaderOffset = triOffset + triBytes;
    } else {
        shaderOffset = 108, triOffset = shaderOffset + shaderBytes, stOffset = triOffset + triBytes;
        vertOffset = stOffset + stBytes;
    }
    // The end is the same in either order because every section is counted once. For body it is
    // 108 + 68 + 12 + 24 + 48 = 260.
    const int32_t end = 108 + shaderBytes + triBytes + stBytes + vertBytes;
    rt::BinaryWriter out;
    out.writeFixedString("IDP3", 4);
    out.writeFixedString(s.name, 64, '\0');
    // The fields are flags 0, two frames, the shader, vertex and triangle counts, then the
    // triangle, shader, coordinate and vertex offsets and the end. That offset order differs from
    // both layouts, so a reader that assumed the layout order would misplace sections.
    for (int32_t v : {0, 2, int32_t(s.shaders.size()), vertices, triangles, triOffset, shaderOffset, stOffset,
                      vertOffset, end})
        out.writeI32(v);
    // Zero-filled to full length so each section can be copied to its offset in any order; offsets
    // count from the surface start, hence the 108 subtracted in put.
    std::vector<uint8_t> body(size_t(end - 108), 0);
    auto put = [&](int32_t offset, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), body.begin() + (offset - 108));
    };
    rt::BinaryWriter shaders, tris, st, verts;
    for (const auto& [name, index] : s.shaders) {
        shaders.writeFixedString(name, 64, '\0');
        shaders.writeI32(index);
    }
    for (int32_t i : s.indices) tris.writeI32(i);
    for (const auto& [u, v] : s.uv) {
        st.writeF32(u);
        st.writeF32(v);
    }
    // Frame 0's vertices are written first, then frame 1's. The fourth int16 of each vertex counts
    // up from a fixed start and restarts for each frame.
    for (const auto* frame : {&s.frame0, &s.frame1}) {
        int16_t normal = 0x1234;
        for (const auto& p : *frame) {
            for (int16_t c : p) verts.writeI16(c);
            verts.writeI16(normal++);
        }
    }
    put(shaderOffset, shaders.bytes());
    put(triOffset, tris.bytes());
    put(stOffset, st.bytes());
    put(vertOffset, verts.bytes());
    // The header writer already holds exactly 108 bytes, so appending the body lands each section
    // at its recorded offset.
    out.writeBytes(body);
    return out.bytes();
}

// Two frames, two tags, two surfaces; tags lie before the frames in the file.
std::vector<uint8_t> fieldsMd3()
{
    // The main header is 108 bytes: ident, version, 64-byte name and nine 32-bit fields. A tag is
    // 112 bytes (64-byte name and twelve floats), and there are two tags in each of two frames.
    // Each frame is 56 bytes (ten floats and a 16-byte name). So frameOffset = 108 + 448 = 556 and
    // surfaceOffset = 556 + 112 = 668.
    const int32_t tagOffset = 108, frameOffset = tagOffset + 2 * 2 * 112, surfaceOffset = frameOffset + 2 * 56;
    std::vector<uint8_t> surfaces;
    for (const SurfaceSpec& s : kSurfaces) {
        const std::vector<uint8_t> b = surfaceBytes(s);
        surfaces.insert(surfaces.end(), b.begin(), b.end());
    }
    rt::BinaryWriter out;
    out.writeFixedString("IDP3", 4);
    out.writeI32(15);
    out.writeFixedString("fields", 64, '\0');
    // Flags 0, two frames, two tags, two surfaces, no skins, then the frame, tag, surface and end
    // offsets; tags sit before frames although their offset comes second.
    for (int32_t v : {0, 2, 2, 2, 0, frameOffset, tagOffset, surfaceOffset, surfaceOffset + int32_t(surfaces.size())})
        out.writeI32(v);
    // Tags are frame-major, so the reader has to find tag g of frame f at position f * 2 + g.
    for (int32_t f = 0; f < 2; ++f) {
        for (int32_t g = 0; g < 2; ++g) {
            out.writeFixedString(g == 0 ? "tag_head" : "tag_weapon", 64, '\0');
            for (int32_t k = 0; k < 12; ++k) out.writeF32(tagValue(g, f, k));
        }
    }
    // Frame 0 is bounds min, bounds max, local origin and radius, then its name; frame 1 follows
    // with values that differ from frame 0 in each of its ten floats.
    for (float v : {-1.5f, -2.5f, -3.5f, 4.5f, 5.5f, 6.5f, 0.25f, 0.5f, 0.75f, 9.5f}) out.writeF32(v);
    out.writeFixedString("first", 16, '\0');
    for (float v : {-11.0f, -12.0f, -13.0f, 14.0f, 15.0f, 16.0f, 1.25f, 1.5f, 1.75f, 19.0f}) out.writeF32(v);
    out.writeFixedString("second", 16, '\0');
    out.writeBytes(surfaces);
    return out.bytes();
}

// The shader names are relative: they are found from the working folder.
class MD3Fields : public FolderActorTest {
protected:
    std::shared_ptr<Actor8> load()
    {
        // Every shader name in the file gets an image in the working folder, including the one
        // head does not use, so the test can see which one is bound.
        for (const char* name : {"body.bmp", "unused.bmp", "head.bmp"}) writeBmp(name, 16, 8, 0x204080);
        auto a = Actor8::create();
        a->Load(writeFile("fields.md3", fieldsMd3()));
        return a;
    }
    // Returns the first slot from 1 up whose texture is set and whose name matches; slot 0 is
    // never returned as a match, so 0 means none and callers assert > 0.
    static int16_t slotNamed(const std::string& name)
    {
        const auto& table = engineState().scene.TextureTable;
        for (size_t i = 1; i < table.size(); ++i)
            if (table[i].Texture && table[i].Name == name) return int16_t(i);
        return 0;
    }
};

TEST_F(MD3Fields, FramesTagsAndSurfacesLandWhereTheFormatPutsThem)
{
    useRecordingDevice();
    auto a = load();
    ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3);
    const MD3Block& m = a->MD3Model();
    EXPECT_EQ(m.FrameCount, 2);
    // The reader keeps one frame beyond FrameCount; the test expects that extra frame's origin to
    // be zero.
    ASSERT_EQ(m.Frames.size(), 3u);
    expectPoint(m.Frames[0].BoundsMin, -1.5f, -2.5f, -3.5f, "frame 0 min");
    expectPoint(m.Frames[0].BoundsMax, 4.5f, 5.5f, 6.5f, "frame 0 max");
    expectPoint(m.Frames[0].LocalOrigin, 0.25f, 0.5f, 0.75f, "frame 0 origin");
    EXPECT_FLOAT_EQ(m.Frames[0].Radius, 9.5f);
    EXPECT_EQ(m.Frames[0].Name, "first");
    expectPoint(m.Frames[1].LocalOrigin, 1.25f, 1.5f, 1.75f, "frame 1 origin");
    EXPECT_FLOAT_EQ(m.Frames[1].Radius, 19);
    expectPoint(m.Frames[2].LocalOrigin, 0, 0, 0, "the extra frame");

    ASSERT_EQ(m.TagCount, 2);
    EXPECT_EQ(m.Tags[0].Frames[0].Name, "tag_head");
    EXPECT_EQ(m.Tags[1].Frames[1].Name, "tag_weapon");
    // tagValue(0, 1, 0..2) gives 101, 102, 103. Axis 0 of tag 1 frame 1 starts at k = 3, giving 4
    // + 10 + 100 = 114, and axis 2 starts at k = 9, giving 120.
    expectPoint(m.Tags[0].Frames[1].Origin, 101, 102, 103, "tag 0 frame 1");
    expectPoint(m.Tags[1].Frames[0].Origin, 11, 12, 13, "tag 1 frame 0");
    expectPoint(m.Tags[1].Frames[1].Axis[0], 114, 115, 116, "tag 1 frame 1 axis 0");
    expectPoint(m.Tags[1].Frames[1].Axis[2], 120, 121, 122, "tag 1 frame 1 axis 2");

    ASSERT_EQ(m.SurfaceCount, 2);
    for (size_t s = 0; s < 2; ++s) {
        const MD3Surface& got = m.Surfaces[s];
        const SurfaceSpec& want = kSurfaces[s];
        EXPECT_EQ(got.Name, want.name);
        EXPECT_EQ(got.FrameCount, 2);
        EXPECT_EQ(got.Indices, want.indices);
        ASSERT_EQ(got.TexCoords.size(), want.uv.size());
        ASSERT_EQ(got.Frames.size(), 2u);
        for (size_t v = 0; v < want.uv.size(); ++v) {
            EXPECT_FLOAT_EQ(got.TexCoords[v].x, want.uv[v].first) << s << " " << v;
            EXPECT_FLOAT_EQ(got.TexCoords[v].y, want.uv[v].second) << s << " " << v;
        }
    }
    // Positions are the stored values / 64.
    expectPoint(m.Surfaces[0].Frames[0][0], 1, -2, 5, "body frame 0 vertex 0");
    // Body frame 1 vertex 2 is (1280, 3200, -3200) / 64 = (20, 50, -50). Head frame 1 vertex 1 is
    // (-128, 256, 16) / 64 = (-2, 4, 0.25).
    expectPoint(m.Surfaces[0].Frames[1][2], 20, 50, -50, "body frame 1 vertex 2");
    expectPoint(m.Surfaces[1].Frames[0][3], 4, 3, -2, "head frame 0 vertex 3");
    expectPoint(m.Surfaces[1].Frames[1][1], -2, 4, 0.25f, "head frame 1 vertex 1");
}

// Head names unused.bmp then head.bmp. The surface must take the texture of the last one, though
// both images are loaded into the table.
TEST_F(MD3Fields, EachSurfaceIsBoundToTheTextureOfItsLastShader)
{
    auto dev = std::make_shared<DrawCapture>();
    engineState().device.Device3D = dev;
    auto a = load();
    const int16_t body = slotNamed("body.bmp"), head = slotNamed("head.bmp");
    ASSERT_GT(body, 0);
    ASSERT_GT(head, 0);
    EXPECT_GT(slotNamed("unused.bmp"), 0); // loaded too, but not the surface's
    EXPECT_EQ(a->MD3Model().Surfaces[0].Texture, body);
    EXPECT_EQ(a->MD3Model().Surfaces[1].Texture, head);
    a->Render();
    // Render binds one texture per surface in surface order, and each must be the same object held
    // in that surface's table slot.
    ASSERT_EQ(dev->textures.size(), 2u);
    const auto& table = engineState().scene.TextureTable;
    EXPECT_EQ(dev->textures[0], table.at(size_t(body)).Texture);
    EXPECT_EQ(dev->textures[1], table.at(size_t(head)).Texture);
}

TEST_F(MD3Fields, TagsAndCornersBlendTheBaseFrameTowardsTheNext)
{
    auto dev = std::make_shared<DrawCapture>();
    engineState().device.Device3D = dev;
    auto a = load();
    // Speed 0 and no elapsed time keep the frame at 0.25 through Render, so the blend weight is
    // exactly a quarter.
    a->SetSpeed(0);
    engineState().core.TimeElapsed = 0;
    a->SetFrame(0.25f);
    a->Render();
    // Tag 1 a quarter of the way from frame 0 to frame 1: rows are the axes, then the origin.
    const QX_MATRIX& tag = a->MD3Model().Tags[1].Matrix;
    // Tag 1's origin goes from 11 to 111, so 11 + 0.25 * 100 = 36. Axis 0 goes from 14 to 114,
    // giving 39. The last column is 0, 0, 0, 1.
    const float rows[4][4] = {{39, 40, 41, 0}, {42, 43, 44, 0}, {45, 46, 47, 0}, {36, 37, 38, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(tag.m[r][c], rows[r][c]) << r << " " << c;
    ASSERT_EQ(dev->draws.size(), 2u);
    struct Corner {
        float x, y, z, u, v;
    };
    // Corners come in index-list order. Body's first corner is vertex 2: (10, 100, -100) moved a
    // quarter toward (20, 50, -50) gives (12.5, 87.5, -87.5), with vertex 2's uv. Head's first
    // corner is vertex 3: (4, 3, -2) toward (-4, 8, 0.5) gives (2, 4.25, -1.375).
    const std::vector<std::vector<Corner>> want = {
        {{12.5f, 87.5f, -87.5f, 0.5f, 0.0625f}, {1.25f, -2.5f, 6.25f, 0.125f, 0.625f},
         {-0.75f, 1.75f, 0.375f, 0.375f, 0.875f}},
        {{2, 4.25f, -1.375f, 0.4375f, 0.9375f}, {1, 2.5f, -1.0625f, 0.1875f, 0.6875f},
         {0.5f, 1.625f, -0.90625f, 0.0625f, 0.5625f}, {0.5f, 1.625f, -0.90625f, 0.0625f, 0.5625f},
         {1.5f, 3.375f, -1.21875f, 0.3125f, 0.8125f}, {2, 4.25f, -1.375f, 0.4375f, 0.9375f}},
    };
    for (size_t s = 0; s < want.size(); ++s) {
        ASSERT_EQ(dev->draws[s].size(), want[s].size()) << s;
        for (size_t i = 0; i < want[s].size(); ++i) {
            const LitVertex& v = dev->draws[s][i];
            const std::string where = "surface " + std::to_string(s) + " corner " + std::to_string(i);
            expectPoint({v.x, v.y, v.z}, want[s][i].x, want[s][i].y, want[s][i].z, where);
            EXPECT_FLOAT_EQ(v.u, want[s][i].u) << where;
            EXPECT_FLOAT_EQ(v.v, want[s][i].v) << where;
            EXPECT_EQ(v.Color, -1) << where;
        }
    }
    // The last frame blends back into the start frame.
    a->SetFrame(1.5f);
    a->Render();
    // The capture keeps earlier draws, so the second render's surfaces are entries 2 and 3.
    ASSERT_EQ(dev->draws.size(), 4u);
    expectPoint({dev->draws[2][0].x, dev->draws[2][0].y, dev->draws[2][0].z}, 15, 75, -75, "frame 1.5");
    EXPECT_FLOAT_EQ(a->MD3Model().Tags[0].Matrix.m[3][0], 51); // origin x 101 halfway back to 1
}

// Each part of the sample player loads from the OpenArena pack with one surface, and its frame
// count appears both on the model and on the surface.
TEST_F(MD3Fields, TheSamplePlayersPartsHaveTheirCounts)
{
    struct Case {
        const char* part;
        size_t vertices, triangles;
        int32_t frames;
    };
    const std::string pak = qxtest::sampleFile("games/openarena/baseoa/pak0.pk3");
    for (const Case c : {Case{"upper", 435, 742, 155}, Case{"lower", 278, 506, 213}, Case{"head", 140, 276, 1}}) {
        auto a = Actor8::create();
        a->Load(qxtest::zipMember(pak, std::string("models/players/sarge/") + c.part + ".md3"));
        const MD3Block& m = a->MD3Model();
        ASSERT_EQ(m.SurfaceCount, 1) << c.part;
        const MD3Surface& s = m.Surfaces[0];
        EXPECT_EQ(m.FrameCount, c.frames) << c.part;
        EXPECT_EQ(s.FrameCount, c.frames) << c.part;
        EXPECT_EQ(s.TexCoords.size(), c.vertices) << c.part;
        EXPECT_EQ(s.Indices.size(), 3 * c.triangles) << c.part;
        // One position list per frame, each as long as the coordinate list.
        ASSERT_EQ(s.Frames.size(), size_t(c.frames)) << c.part;
        EXPECT_EQ(s.Frames.back().size(), c.vertices) << c.part;
    }
}

// All spellings of tex/skin.bmp must share one texture made once. The climbing name, listed three
// times, is refused and logged only once.
TEST_F(MD3Fields, ShadersNamingOneImageLoadOneTextureInsideTheLoad)
{
    useRecordingDevice();
    std::filesystem::create_directories(folder() + "/tex");
    writeBmp("tex/skin.bmp", 16, 8, 0x204080);
    std::vector<std::string> shaders = qxtest::spellingsOf("tex", "skin.bmp");
    for (int i = 0; i < 3; ++i) shaders.push_back("../outside.bmp");
    shaders.push_back("tex/skin.bmp");
    auto a = Actor8::create();
    a->Load(writeFile("named.md3", buildMd3(1, 0, 1, true, shaders)));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD3);
    // One texture in use and one made on the device, in slot 1, so every spelling mapped to the
    // same table entry.
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    EXPECT_EQ(a->MD3Model().Surfaces.at(0).Texture, 1);
    const std::string text = log();
    const std::string refused = "FILE NAMES : ../outside.bmp leads outside the load's folders; not opened";
    const size_t first = text.find(refused);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(refused, first + 1), std::string::npos) << "refused once, though named thrice";
}

} // namespace
} // namespace actortest

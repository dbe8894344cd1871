// Studio model fields: a model whose skin is 8 x 2 texels and whose vertices, normal, bone defaults, hit box
// and attachment hold values of their own: where the reader puts each, and the skin texture it makes.
#include "FieldTestSupport.h"

#include <cstring>

namespace actortest {
namespace {

void putFloats(std::vector<uint8_t>& b, size_t at, std::initializer_list<float> values)
{
    for (float v : values) {
        std::memcpy(b.data() + at, &v, 4);
        at += 4;
    }
}

// The builder's model with an 8 x 2 skin (the same 16 texels: even columns palette entry 0, green; odd
// columns entry 1, red) and distinct values in the fields it leaves plain.
std::vector<uint8_t> distinctMdl()
{
    MdlBuilder builder;
    std::vector<uint8_t> b = builder.build();
    MdlBuilder::put(b, builder.textures + 68, 8);
    MdlBuilder::put(b, builder.textures + 72, 2);
    putFloats(b, builder.vertices, {1, 2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12});
    putFloats(b, builder.normals, {0.6f, 0, -0.8f});
    putFloats(b, builder.bones + 112 + 64, {10, 20, 30, 0.1f, 0.2f, 0.3f});
    putFloats(b, builder.hitBoxes + 8, {-1, -2, -3, 4, 5, 6});
    putFloats(b, builder.attachments + 40, {1.5f, 2.5f, 3.5f, 1, 2, 3, 4, 0, 6, 7, 8, 9});
    return b;
}

using StudioModelFields = ActorTest;

TEST_F(StudioModelFields, EveryFieldLandsWhereTheFormatPutsIt)
{
    useRecordingDevice();
    auto a = Actor8::create();
    a->Load(writeFile("distinct.mdl", distinctMdl()));
    ASSERT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    const MDLBlock& m = a->StudioModel();
    const SubModelGeometry& g = m.BodyParts.at(0).ModelGeometry.at(0);
    expectPoint(g.Vertices.at(1), -4, 5, -6, "vertex 1");
    expectPoint(g.Vertices.at(3), -10, 11, -12, "vertex 3");
    expectPoint(g.Normals.at(0), 0.6f, 0, -0.8f, "normal 0");

    // Texel coordinates over the skin's own width (8) and height (2): (s, t) of the strip's corners are
    // (0, 0), (0, 4), (4, 0), (4, 4).
    ASSERT_EQ(m.TextureSizes.size(), 2u);
    EXPECT_FLOAT_EQ(m.TextureSizes[0].Width, 8);
    EXPECT_FLOAT_EQ(m.TextureSizes[0].Height, 2);
    const MeshTriangles& t = g.Triangles.at(0);
    const std::vector<std::pair<float, float>> uv = {{0, 0}, {0, 2}, {0.5f, 0}, {0, 2}, {0.5f, 0}, {0.5f, 2}};
    ASSERT_GE(t.TexCoords.size(), uv.size());
    for (size_t i = 0; i < uv.size(); ++i) {
        EXPECT_FLOAT_EQ(t.TexCoords[i].x, uv[i].first) << i;
        EXPECT_FLOAT_EQ(t.TexCoords[i].y, uv[i].second) << i;
    }

    // Value order: position x, y, z, then rotation x, y, z.
    EXPECT_EQ(m.Bones.at(1).Value, (std::array<float, 6>{10, 20, 30, 0.1f, 0.2f, 0.3f}));
    const MDLHitBox& box = m.HitBoxes.at(0);
    EXPECT_EQ(box.Bone, 1);
    expectPoint(box.BoxMin, -1, -2, -3, "hit box minimum");
    expectPoint(box.BoxMax, 4, 5, 6, "hit box maximum");
    // Rows: the axes with 0, then the origin with 1; a diagonal element of exactly 0 becomes 1.
    const QX_MATRIX& att = m.Attachments.at(0).Matrix;
    const float rows[4][4] = {{1, 2, 3, 0}, {4, 1, 6, 0}, {7, 8, 9, 0}, {1.5f, 2.5f, 3.5f, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(att.m[r][c], rows[r][c]) << r << " " << c;
}

TEST_F(StudioModelFields, ANonSquareSkinKeepsItsColumnsAndRows)
{
    useRecordingDevice();
    auto a = Actor8::create();
    a->Load(writeFile("distinct.mdl", distinctMdl()));
    const int16_t slot = a->StudioModel().TextureSlots.at(0);
    ASSERT_GT(slot, 0);
    const gfx::TexturePtr& texture = engineState().scene.TextureTable.at(size_t(slot)).Texture;
    ASSERT_TRUE(texture);
    // Raised to at least 8 texels each way: 8 x 8, the two rows stretched over eight.
    ASSERT_EQ(texture->Width(0), 8);
    ASSERT_EQ(texture->Height(0), 8);
    const gfx::SurfaceData s = texture->ReadLevel(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint16_t texel = 0;
            std::memcpy(&texel, s.bytes.data() + size_t(y) * size_t(s.pitch) + size_t(x) * 2, 2);
            EXPECT_EQ(texel, x % 2 == 0 ? 0x07E0 : 0xF800) << x << ", " << y;
        }
}

} // namespace
} // namespace actortest

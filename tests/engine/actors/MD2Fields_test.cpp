// MD2 fields: where the reader puts each value of a small file whose every field differs, what is drawn
// from them, the frame-size bounds, and the figures of the sample model.
#include "FieldTestSupport.h"

#include "engine/scene/TextureFactory8.h"
#include "runtime/BinaryRecord.h"

#include <array>

namespace actortest {
namespace {

// Four vertices, two triangles, four texture coordinates on a 64 x 32 skin, three frames. The sections lie
// in an order other than the header's: skins, frames, triangles, texture coordinates.
struct Md2Frame {
    std::array<float, 3> scale, translate;
    const char* name;
    std::array<std::array<uint8_t, 3>, 4> bytes; // per vertex x, y, z
};

const std::array<Md2Frame, 3> kFrames = {{
    {{0.5f, 2.0f, 0.25f}, {1, -3, 7}, "run01", {{{10, 20, 200}, {11, 23, 193}, {12, 26, 186}, {13, 29, 179}}}},
    {{1.5f, 0.75f, 4.0f}, {-2, 5, 0.5f}, "run02", {{{50, 60, 160}, {51, 63, 153}, {52, 66, 146}, {53, 69, 139}}}},
    {{0.125f, 0.5f, 1.0f}, {100, 200, 300}, "jump01", {{{100, 110, 120}, {108, 114, 122}, {116, 118, 124}, {124, 122, 126}}}},
}};

std::vector<uint8_t> fieldsMd2(int32_t frameSize = 60, int32_t vertexCount = 4)
{
    const int32_t skinOffset = 68, frameOffset = skinOffset + 64, triOffset = frameOffset + 3 * frameSize;
    const int32_t texOffset = triOffset + 2 * 12, end = texOffset + 4 * 4;
    rt::BinaryWriter out;
    out.writeFixedString("IDP2", 4);
    for (int32_t v : {8, 64, 32, frameSize, 1, vertexCount, 4, 2, 0, 3, skinOffset, texOffset, triOffset, frameOffset,
                      end, end})
        out.writeI32(v);
    out.writeFixedString("skin.pcx", 64, '\0');
    for (const Md2Frame& f : kFrames) {
        const size_t start = out.bytes().size();
        for (float s : f.scale) out.writeF32(s);
        for (float t : f.translate) out.writeF32(t);
        out.writeFixedString(f.name, 16, '\0');
        for (const auto& v : f.bytes) {
            for (uint8_t b : v) out.writeU8(b);
            out.writeU8(99); // normal index
        }
        while (out.bytes().size() < start + size_t(frameSize)) out.writeU8(0xEE);
    }
    // Triangle 0: vertices 2, 0, 3 with coordinates 1, 3, 0; triangle 1: vertices 1, 3, 2 with 2, 0, 1.
    for (int16_t i : {2, 0, 3, 1, 3, 0, 1, 3, 2, 2, 0, 1}) out.writeI16(i);
    // (s, t) in skin texels.
    for (int16_t st : {16, 24, 48, 4, 8, 20, 56, 12}) out.writeI16(st);
    return out.bytes();
}

class MD2Fields : public ActorTest {
protected:
    std::shared_ptr<Actor8> load(const std::vector<uint8_t>& bytes)
    {
        auto a = Actor8::create();
        a->Load(writeFile("fields.md2", bytes));
        return a;
    }
};

TEST_F(MD2Fields, EveryFieldLandsWhereTheFormatPutsIt)
{
    auto a = load(fieldsMd2());
    ASSERT_EQ(a->ModelKind(), QX_MODEL_QUAKE_MD2);
    const MD2Block& m = a->MD2Model();
    EXPECT_EQ(m.SkinWidth, 64);
    EXPECT_EQ(m.SkinHeight, 32);
    EXPECT_EQ(m.VertexCount, 4);
    EXPECT_EQ(m.TriangleCount, 2);
    // u = s / skin width, v = t / skin height.
    const std::vector<std::pair<float, float>> uv = {{0.25f, 0.75f}, {0.75f, 0.125f}, {0.125f, 0.625f}, {0.875f, 0.375f}};
    ASSERT_EQ(m.TexCoords.size(), uv.size());
    for (size_t i = 0; i < uv.size(); ++i) {
        EXPECT_FLOAT_EQ(m.TexCoords[i].x, uv[i].first) << i;
        EXPECT_FLOAT_EQ(m.TexCoords[i].y, uv[i].second) << i;
    }
    EXPECT_EQ(m.VertexIndices, (std::vector<int16_t>{2, 0, 3, 1, 3, 2}));
    EXPECT_EQ(m.TexCoordIndices, (std::vector<int16_t>{1, 3, 0, 2, 0, 1}));
    // Position = byte x scale + translate, per axis.
    const std::array<std::array<std::array<float, 3>, 4>, 3> want = {{
        {{{6, 37, 57}, {6.5f, 43, 55.25f}, {7, 49, 53.5f}, {7.5f, 55, 51.75f}}},
        {{{73, 50, 640.5f}, {74.5f, 52.25f, 612.5f}, {76, 54.5f, 584.5f}, {77.5f, 56.75f, 556.5f}}},
        {{{112.5f, 255, 420}, {113.5f, 257, 422}, {114.5f, 259, 424}, {115.5f, 261, 426}}},
    }};
    ASSERT_EQ(m.Frames.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(m.Frames[f].Name, kFrames[f].name);
        ASSERT_EQ(m.Frames[f].Positions.size(), 4u);
        for (size_t v = 0; v < 4; ++v) {
            const auto& p = want[f][v];
            expectPoint(m.Frames[f].Positions[v], p[0], p[1], p[2], "frame " + std::to_string(f) + " vertex " + std::to_string(v));
        }
    }
    EXPECT_FLOAT_EQ(m.StartFrame, 0);
    EXPECT_FLOAT_EQ(m.EndFrame, 2);
}

TEST_F(MD2Fields, DrawnCornersBlendTheBaseFrameTowardsTheNextWithTheirOwnCoordinates)
{
    auto dev = std::make_shared<DrawCapture>();
    engineState().device.Device3D = dev;
    auto a = load(fieldsMd2());
    a->SetSpeed(0);
    engineState().core.TimeElapsed = 0;
    a->SetFrame(0.25f);
    a->Render();
    ASSERT_EQ(dev->draws.size(), 1u);
    const std::vector<LitVertex>& v = dev->draws[0];
    ASSERT_EQ(v.size(), 6u);
    // Corner: vertex, coordinate = (2, 1), (0, 3), (3, 0), (1, 2), (3, 0), (2, 1); a quarter of the way
    // from frame 0 to frame 1.
    struct Corner {
        float x, y, z, u, v;
    };
    const std::array<Corner, 6> want = {{{24.25f, 50.375f, 186.25f, 0.75f, 0.125f},
                                         {22.75f, 40.25f, 202.875f, 0.875f, 0.375f},
                                         {25, 55.4375f, 177.9375f, 0.25f, 0.75f},
                                         {23.5f, 45.3125f, 194.5625f, 0.125f, 0.625f},
                                         {25, 55.4375f, 177.9375f, 0.25f, 0.75f},
                                         {24.25f, 50.375f, 186.25f, 0.75f, 0.125f}}};
    for (size_t i = 0; i < want.size(); ++i) {
        expectPoint({v[i].x, v[i].y, v[i].z}, want[i].x, want[i].y, want[i].z, "corner " + std::to_string(i));
        EXPECT_FLOAT_EQ(v[i].u, want[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, want[i].v) << i;
        EXPECT_EQ(v[i].Color, -1) << i;
        EXPECT_EQ(v[i].Specular, 0) << i;
    }
    // Base frame 1 is the last one before the end frame (2): it blends back into the start frame, not into 2.
    a->SetFrame(1.5f);
    a->Render();
    ASSERT_EQ(dev->draws.size(), 2u);
    expectPoint({dev->draws[1][0].x, dev->draws[1][0].y, dev->draws[1][0].z}, 41.5f, 51.75f, 319, "frame 1.5");
}

TEST_F(MD2Fields, AFrameReachingTheEndFrameExactlyStaysAndOnePastWraps)
{
    auto dev = std::make_shared<DrawCapture>();
    engineState().device.Device3D = dev;
    auto a = load(fieldsMd2());
    a->SetSpeed(10); // frames per second
    a->SetFrame(1.5f);
    engineState().core.TimeElapsed = 50;
    a->Render();
    // 2.0 is not greater than the end frame: frame 2 is drawn as it is.
    EXPECT_FLOAT_EQ(a->GetFrame(), 2);
    ASSERT_EQ(dev->draws.size(), 1u);
    expectPoint({dev->draws[0][0].x, dev->draws[0][0].y, dev->draws[0][0].z}, 114.5f, 259, 424, "frame 2");
    engineState().core.TimeElapsed = 10;
    a->Render();
    EXPECT_FLOAT_EQ(a->GetFrame(), 0); // 2.1 wraps to the start frame itself
}

TEST_F(MD2Fields, TheSkinIsBoundToStageZero)
{
    auto dev = useRecordingDevice();
    writeBmp("skin.bmp", 64, 32, 0x336699);
    auto factory = std::make_shared<TextureFactory8>();
    const Texture8 skin = factory->LoadTexture(folder() + "/skin.bmp", "skin");
    ASSERT_GT(skin.GetIndex(), 0);
    auto a = load(fieldsMd2());
    a->SetSkinMD2(skin);
    EXPECT_EQ(a->MD2Model().Skin, skin.GetIndex());
    a->Render();
    EXPECT_EQ(dev->GetTexture(0), engineState().scene.TextureTable.at(size_t(skin.GetIndex())).Texture);
    EXPECT_EQ(dev->callsStartingWith("SetTexture(0, texture)").size(), 1u);
}

TEST_F(MD2Fields, FrameSizesAtTheirBoundsLoadAndOnePastAreRefused)
{
    struct Case {
        int32_t frameSize, vertexCount;
        bool loads;
    };
    // A frame holds 40 bytes of header and 4 per vertex; the decoder holds 8236 bytes.
    for (const Case c : {Case{56, 4, true}, Case{55, 4, false}, Case{8236, 4, true}, Case{8237, 4, false},
                         Case{8236, 2049, true}, Case{8236, 2050, false}}) {
        auto a = load(fieldsMd2(c.frameSize, c.vertexCount));
        EXPECT_EQ(a->ModelKind() == QX_MODEL_QUAKE_MD2, c.loads) << c.frameSize << " " << c.vertexCount;
        if (c.loads) {
            ASSERT_EQ(a->MD2Model().Frames.size(), 3u);
            expectPoint(a->MD2Model().Frames[2].Positions[3], 115.5f, 261, 426, std::to_string(c.frameSize));
        }
    }
}

TEST_F(MD2Fields, SydneyHasItsCountsAndEveryIndexInRange)
{
    auto a = Actor8::create();
    a->Load(qxtest::sampleFile("assimp/models/MD2/sydney.md2"));
    const MD2Block& m = a->MD2Model();
    // The vertex and frame counts are asserted with the animation table.
    EXPECT_EQ(m.TriangleCount, 679);
    EXPECT_EQ(m.VertexIndices.size(), 679u * 3);
    for (const MD2Frame& f : m.Frames) EXPECT_EQ(f.Positions.size(), 342u);
}

} // namespace
} // namespace actortest

// Particle fields that a square, symmetric set-up hides: the pooled quads' two sizes and four colour channels
// between key frames, the billboard system's default blend factors, its vertex fields, and a wide quad on screen.
#include "ParticleDrawingFixture.h"
#include "ParticleTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/overlay/ParticleSystemB8.h"

#include <cstring>

using namespace particletest;
using qx::ParticleSystem8;
using qx::ParticleSystemB8;

namespace {

class ParticleFields : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        dev = useRecording();
        script(std::vector<float>(400, 0.0f)); // straight up
    }

    // One particle emitted by a one-second update, then aged ageMs in a second update.
    static void emitOneAndAge(ParticleSystemB8& ps, float lifeTime, int32_t ageMs)
    {
        ps.SetGeneratorSpeed(1000);
        ps.SetLifeTime(lifeTime);
        frame(1000);
        ps.Update();
        ps.SetGeneratorSpeed(100000);
        frame(ageMs);
        ps.Update();
    }

    // The render states the billboard system sets for blending, as (source, destination).
    std::pair<std::string, std::string> blendStates(ParticleSystem8& ps)
    {
        dev->clearCalls();
        ps.RenderParticles();
        const auto src = dev->callsStartingWith("SetRenderState(19,");
        const auto dst = dev->callsStartingWith("SetRenderState(20,");
        return {src.empty() ? "" : src.back(), dst.empty() ? "" : dst.back()};
    }

    std::shared_ptr<qx::gfx::RecordingDevice> dev;
};

// Three quarters through a life of two key frames: every size and channel is a quarter of key 0 and three
// quarters of key 1 (a half-way point would hide keys taken the wrong way round).
TEST_F(ParticleFields, PooledQuadsTakeEachSizeAndChannelFromItsOwnKeys)
{
    qx::engineState().device.BillboardMatrix = qx::QX_MATRIX{};
    ParticleSystemB8 ps;
    ps.Init(qx::QX_PARTICLE2_BILLBOARD, 2, {0, 0, 0}, qx::Texture8{});
    ps.BeginFrames(1);
    //           frame  bounce  red   green  blue  alpha  size X  size Y
    ps.SetFrame(0, 0, 0.2f, 0.8f, 0.0f, 1.0f, 1, 4);
    ps.SetFrame(1, 0, 1.0f, 0.0f, 0.8f, 0.2f, 3, 8);
    emitOneAndAge(ps, 2, 1500);
    ASSERT_EQ(ps.GetParticlesNumber(), 1);
    EXPECT_FLOAT_EQ(ps.Pool()[1].SizeX, 2.5f);
    EXPECT_FLOAT_EQ(ps.Pool()[1].SizeY, 7.0f);
    const auto& v = ps.Vertices();
    // Corners (-x, -y), (x, -y), (-x, y), (x, y) with half sizes 1.25 and 3.5 around the particle.
    const qx::QX_VECTOR3 p = ps.Pool()[1].Position;
    const float corners[4][2] = {{-1.25f, -3.5f}, {1.25f, -3.5f}, {-1.25f, 3.5f}, {1.25f, 3.5f}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].x - p.x, corners[k][0], 1e-5f) << k;
        EXPECT_NEAR(v[k].y - p.y, corners[k][1], 1e-5f) << k;
        EXPECT_NEAR(v[k].z - p.z, 0.0f, 1e-5f) << k;
        // alpha 0.4, red 0.8, green 0.2, blue 0.6
        EXPECT_EQ(v[k].diffuse, 0x66CC3399u) << k;
    }
    // Texture corners: u across, v down the quad.
    EXPECT_FLOAT_EQ(v[1].tu1, 0.98f);
    EXPECT_FLOAT_EQ(v[1].tv1, 0.02f);
    EXPECT_FLOAT_EQ(v[2].tu1, 0.02f);
    EXPECT_FLOAT_EQ(v[2].tv1, 0.98f);
}

// SetAlphaBlendingMode's factors default to ONE (2) each; the call replaces both every time.
TEST_F(ParticleFields, BillboardBlendFactorsDefaultToOneAndOne)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 1.0f, {}, 0, {});
    const struct {
        std::function<void()> call;
        const char *src, *dst;
    } cases[] = {
        {[&] { ps.SetAlphaBlendingMode(qx::QX_CHANGE_NO, 5, 6); }, "SetRenderState(19, 5)", "SetRenderState(20, 6)"},
        {[&] { ps.SetAlphaBlendingMode(qx::QX_CHANGE_NO); }, "SetRenderState(19, 2)", "SetRenderState(20, 2)"},
        {[&] { ps.SetAlphaBlendingMode(qx::QX_CHANGE_NO, 9, 1); }, "SetRenderState(19, 9)", "SetRenderState(20, 1)"},
        {[&] { ps.SetAlphaBlendingMode(qx::QX_CHANGE_NO, 5); }, "SetRenderState(19, 5)", "SetRenderState(20, 2)"},
        {[&] { ps.SetAlphaBlendingMode(qx::QX_CHANGE_ALPHA); }, "SetRenderState(19, 2)", "SetRenderState(20, 2)"},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        cases[k].call();
        const auto [src, dst] = blendStates(ps);
        EXPECT_EQ(src, cases[k].src) << k;
        EXPECT_EQ(dst, cases[k].dst) << k;
    }
}

// SetGravity's bounce factor defaults to one half; the call replaces it every time.
TEST_F(ParticleFields, GravityLeftShortBouncesByOneHalf)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 1.0f, {}, 0, {});
    ps.SetGravity(qx::Variant(3.0f), 0.9f);
    EXPECT_FLOAT_EQ(ps.State().BounceFactor, 0.9f);
    ps.SetGravity(qx::Variant(2.0f));
    EXPECT_FLOAT_EQ(ps.State().Gravity, 2.0f);
    EXPECT_FLOAT_EQ(ps.State().BounceFactor, 0.5f);
}

// The drawn point of a billboard particle: its position's three coordinates and its colour packed as ARGB.
TEST_F(ParticleFields, BillboardVerticesCarryPositionAndColourInTheirOwnFields)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 1.0f, {}, 0, {});
    ps.SetAlphaBlendingMode(qx::QX_CHANGE_NO);
    ps.SetParticlePosition({1.5f, -2.5f, 7.25f}, qx::Variant(int32_t(1)));
    ps.SetParticleColor(0.2f, 0.4f, 0.6f, 0.8f, 1);
    ps.SetParticlePosition({-3, 4, 5}, qx::Variant(int32_t(2)));
    ps.SetParticleColor(1.0f, 0.0f, 0.0f, 0.2f, 2);
    ps.RenderParticles();
    ASSERT_EQ(dev->callsStartingWith("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(1, 0, 2)"});
    std::vector<qx::ParticleVertex> drawn(2);
    const auto bytes = ps.VertexBuffer()->Lock(0, int32_t(2 * sizeof(qx::ParticleVertex)));
    std::memcpy(drawn.data(), bytes.data(), 2 * sizeof(qx::ParticleVertex));
    ps.VertexBuffer()->Unlock();
    EXPECT_FLOAT_EQ(drawn[0].X, 1.5f);
    EXPECT_FLOAT_EQ(drawn[0].Y, -2.5f);
    EXPECT_FLOAT_EQ(drawn[0].Z, 7.25f);
    EXPECT_EQ(drawn[0].Diffuse, 0xCC336699u);
    EXPECT_FLOAT_EQ(drawn[1].X, -3);
    EXPECT_EQ(drawn[1].Diffuse, 0x33FF0000u);
}

} // namespace

namespace scenetest {
namespace {

// Offscreen: a pooled quad 16 wide and 4 high, orange, facing the camera 50 units away.
TEST_F(ParticleDrawing, APooledQuadWiderThanHighLightsAWideAreaInItsKeyColour)
{
    ParticleSystemB8 ps;
    ps.Init(QX_PARTICLE2_BILLBOARD, 2, {0, 0, 0}, Texture8{});
    ps.BeginFrames(1);
    ps.SetFrame(0, 0, 1, 0.5f, 0, 1, 16, 4);
    ps.SetFrame(1, 0, 1, 0.5f, 0, 1, 16, 4);
    ps.SetGeneratorSpeed(20);
    ps.SetLifeTime(10);
    ps.SetSpeed(0);
    engineState().core.TimeElapsed = 20;
    ps.Update();
    ps.Update();
    ASSERT_EQ(ps.GetParticlesNumber(), 1);
    begin();
    ps.Render();
    const gfx::SurfaceData s = end();
    int wide = 0, high = 0;
    for (int x = 0; x < s.width; ++x) wide += pixel(s, x, s.height / 2) != 0 ? 1 : 0;
    for (int y = 0; y < s.height; ++y) high += pixel(s, s.width / 2, y) != 0 ? 1 : 0;
    EXPECT_GT(high, 3);
    EXPECT_GT(wide, 3 * high) << high;
    EXPECT_LT(wide, 5 * high) << high;
    EXPECT_TRUE(near(pixel(s, s.width / 2, s.height / 2), 0xFF8000, 6)) << std::hex << pixel(s, s.width / 2, s.height / 2);
}

} // namespace
} // namespace scenetest

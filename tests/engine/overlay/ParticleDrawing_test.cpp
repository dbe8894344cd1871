// Particles drawn offscreen: point sprites where the particles are, sized by distance, textured; pooled quads.
#include "ParticleDrawingFixture.h"

namespace scenetest {
namespace {

TEST_F(ParticleDrawing, PointSpritesLightThePixelsWhereTheParticlesAre)
{
    ParticleSystem8 ps;
    // Two untextured particles of size 4; particles 1 and 2 are moved to opposite sides of the
    // origin, so the origin between them should stay dark.
    ps.CreateBillboardSystem(2, 2, 4.0f, {0, 0, 0}, 0, Texture8{});
    ps.SetParticlePosition({-15, 5, 0}, 1);
    ps.SetParticlePosition({15, -5, 0}, 2);
    begin();
    ps.RenderParticles();
    const auto f = end();
    for (const QX_VECTOR3& p : {QX_VECTOR3{-15, 5, 0}, QX_VECTOR3{15, -5, 0}}) {
        const QX_VECTOR3 s = onScreen(p);
        // Untextured sprites come out white; near() rather than equality allows small colour
        // differences.
        EXPECT_TRUE(near(at(f, s.x, s.y), 0xFFFFFF)) << std::hex << at(f, s.x, s.y);
    }
    const QX_VECTOR3 middle = onScreen({0, 0, 0});
    EXPECT_EQ(at(f, middle.x, middle.y), 0u);
    EXPECT_EQ(at(f, 1, 1), 0u);
    // The point-sprite states are switched off again; the blending stays.
    EXPECT_EQ(dev->GetRenderState(gfx::RS_POINTSPRITEENABLE), 0u);
    // After rendering, depth writes and alpha blending are left on for whatever draws next.
    EXPECT_EQ(dev->GetRenderState(gfx::RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(dev->GetRenderState(gfx::RS_ALPHABLENDENABLE), 1u);
}

TEST_F(ParticleDrawing, SpritesShrinkWithDistanceAsTheDeviceScalesThem)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 6.0f, {0, 0, 0}, 0, Texture8{});
    // far is sqrt(20²+10²+100²)≈102.5 units from the eye at z -50 and close is about 25.5, so by
    // the formula below they are about 5.6 and 22.6 pixels wide.
    const QX_VECTOR3 far{-20, 10, 50}, close{3, -4, -25};
    ps.SetParticlePosition(far, 1);
    ps.SetParticlePosition(close, 2);
    begin();
    ps.RenderParticles();
    const auto f = end();
    // Width in pixels: viewport height x size / distance from the eye.
    const auto expected = [](const QX_VECTOR3& p) {
        return kHeight * 6.0f / Math3D::Vec3Length(Math3D::Vec3Subtract(p, {0, 0, -50}));
    };
    // Counting a whole row works only because the two particles project to different rows.
    EXPECT_NEAR(litInRow(f, onScreen(far)), expected(far), 2.0f);
    EXPECT_NEAR(litInRow(f, onScreen(close)), expected(close), 2.0f);
}

TEST_F(ParticleDrawing, SpritesTakeTheTextureOfTheFirstParticle)
{
    ParticleSystem8 ps;
    const Texture8 red = solidTexture(0xFFFF0000u);
    ps.CreateBillboardSystem(1, 1, 8.0f, {0, 0, 0}, 0, red);
    // Source-alpha blending lets the opaque red texture cover the black background.
    ps.SetAlphaBlendingMode(QX_CHANGE_NO, gfx::BLEND_SRCALPHA, gfx::BLEND_INVSRCALPHA);
    begin();
    ps.RenderParticles();
    const auto f = end();
    const QX_VECTOR3 s = onScreen({0, 0, 0});
    EXPECT_TRUE(near(at(f, s.x, s.y), 0xFF0000)) << std::hex << at(f, s.x, s.y);
    // A size-8 sprite 50 units away is about 96×8/50≈15 pixels wide, so 20 pixels right of its
    // centre is background.
    EXPECT_EQ(at(f, s.x + 20, s.y), 0u);
}

TEST_F(ParticleDrawing, ColourOrAlphaFadesWithTheTimeLeftWhenAsked)
{
    // A quarter of its life gone: three quarters of the colour show, blended over black or scaled.
    const struct {
        const char* what;
        int16_t change;
        int32_t src, dest;
    } cases[] = {
        {"colour", QX_CHANGE_COLOR, gfx::BLEND_ONE, gfx::BLEND_ZERO},
        {"alpha", QX_CHANGE_ALPHA, gfx::BLEND_SRCALPHA, gfx::BLEND_INVSRCALPHA},
    };
    for (const auto& c : cases) {
        ParticleSystem8 ps;
        ps.CreateBillboardSystem(1, 1, 8.0f, {0, 0, 0}, 0, Texture8{});
        // Both speeds at zero keep the particle at the origin through the update.
        ps.SetGeneratorSpeed(0);
        ps.SetParticleSpeed(0);
        ps.SetParticleLifeTime(4, 1);
        ps.SetParticleColor(1, 0.5f, 0.25f, 0.8f, 1);
        ps.SetAlphaBlendingMode(c.change, c.src, c.dest);
        engineState().core.TimeElapsed = 1000;
        ps.UpdateParticles();
        begin();
        ps.RenderParticles();
        const auto f = end();
        const QX_VECTOR3 s = onScreen({0, 0, 0});
        // Three quarters of (1, 0.5, 0.25) times 255 is about (191, 96, 48), that is BF, 60, 30;
        // both modes must come close to it.
        EXPECT_TRUE(near(at(f, s.x, s.y), 0xBF6030, 3)) << c.what << " " << std::hex << at(f, s.x, s.y);
    }
}

TEST_F(ParticleDrawing, PooledQuadsLightThePixelsWhereTheirParticlesAre)
{
    ParticleSystemB8 ps;
    // A pool of 4 billboard quads whose two key frames are both white and 8 by 8, so colour and
    // size stay the same over the whole life.
    ps.Init(QX_PARTICLE2_BILLBOARD, 4, {0, 0, 0}, Texture8{});
    ps.BeginFrames(1);
    ps.SetFrame(0, 0, 1, 1, 1, 1, 8, 8);
    ps.SetFrame(1, 0, 1, 1, 1, 1, 8, 8);
    ps.SetGeneratorSpeed(20);
    ps.SetLifeTime(10);
    ps.SetSpeed(0);
    engineState().core.TimeElapsed = 20;
    const auto emitAt = [&](float x) {
        ps.SetEmittorPosition({x, 0, 0});
        ps.MoveEmittor({x, 0, 0});
        ps.Update();
    };
    emitAt(-15); // one particle, drawn from the next update on
    emitAt(15);
    emitAt(15);
    // The pool holds the particle emitted at -15 and the one emitted at 15.
    ASSERT_EQ(ps.GetParticlesNumber(), 2);
    begin();
    ps.Render();
    const auto f = end();
    for (float x : {-15.0f, 15.0f}) {
        const QX_VECTOR3 s = onScreen({x, 0, 0});
        EXPECT_TRUE(near(at(f, s.x, s.y), 0xFFFFFF)) << x << " " << std::hex << at(f, s.x, s.y);
        // Three pixels up and right of the centre is still inside an 8-unit quad, about 15 pixels
        // across at this distance.
        EXPECT_TRUE(near(at(f, s.x + 3, s.y - 3), 0xFFFFFF)) << "the quad spans its size";
    }
    const QX_VECTOR3 middle = onScreen({0, 0, 0});
    // Nothing is drawn midway between the two quads.
    EXPECT_EQ(at(f, middle.x, middle.y), 0u);
}

} // namespace
} // namespace scenetest

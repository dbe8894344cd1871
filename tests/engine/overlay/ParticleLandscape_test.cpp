// Particles that follow and bounce on the current landscape: heights asked of a sloped landscape whose
// two axes rise at different rates, so a swapped or shifted query shows.
#include "tests/engine/landscape/LandscapeTestSupport.h"

#include "engine/overlay/ParticleSystem8.h"
#include "runtime/RandomSource.h"

#include <cmath>

namespace {

using namespace qx;

class ParticleLandscape : public landtest::LandscapeTest {
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        // Rises 3 per pixel along x and 7 per pixel along z.
        const std::string map = greyMap("slope.bmp", 16, 16, [](int x, int y) { return 10 + 3 * x + 7 * y; });
        newLandscape().GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
        rt::setRandomSource(std::make_shared<rt::ScriptedRandomSource>(std::vector<float>(8, 0.5f)));
        // Three live particles about an emitter away from the origin; nothing more is emitted.
        ps.CreateBillboardSystem(3, 3, 1, kOrigin, 0, {});
        ps.SetGeneratorSpeed(0);
        ps.SetGravity(Variant{40.0f}, 0.5f);
        engineState().core.TimeElapsed = 10; // with the default speed 0.05, d = 0.5
    }
    void TearDown() override
    {
        engineState().core.TimeElapsed = 0;
        rt::setRandomSource(nullptr);
        LandscapeTest::TearDown();
    }

    const BillboardParticle& particle(int i) const { return ps.State().Particles.at(size_t(i)); }

    // Log entries of failed landscape queries.
    long failedQueries() const
    {
        const auto lines = logLines();
        return std::count(lines.begin(), lines.end(), "91 Object variable or With block variable not set");
    }

    static constexpr QX_VECTOR3 kOrigin{40, 0, 24};
    ParticleSystem8 ps;
};

TEST_F(ParticleLandscape, TheSlopeTellsItsAxesApart)
{
    ASSERT_EQ(engineState().core.CurrentLandscape, land);
    EXPECT_GT(std::fabs(land->GetHeight(101.25f, 61) - land->GetHeight(61, 101.25f)), 5);
    EXPECT_GT(std::fabs(land->GetHeight(101.25f, 61) - land->GetHeight(141.25f, 85)), 5);
}

// Following: x and z move, y is the ground under the particle; no gravity and no bounce.
TEST_F(ParticleLandscape, AFollowingParticleRestsOnTheGroundUnderIt)
{
    const QX_VECTOR3 starts[] = {{100.25f, 500, 60.5f}, {30, -80, 200}, {230.5f, 3, 17}};
    const QX_VECTOR3 dir{2, -3, 1};
    for (int i = 1; i <= 3; ++i) {
        ps.SetParticlePosition(starts[i - 1], Variant{int32_t(i)});
        ps.SetParticleDirection(dir, Variant{int32_t(i)});
    }
    ps.UpdateParticles(QX_UPDATE_FOLLOW_LANDSCAPE);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const BillboardParticle& p = particle(i);
        const float x = starts[i - 1].x + 1.0f, z = starts[i - 1].z + 0.5f;
        EXPECT_FLOAT_EQ(p.Position.x, x);
        EXPECT_FLOAT_EQ(p.Position.z, z);
        EXPECT_FLOAT_EQ(p.Position.y, land->GetHeight(x, z));
        EXPECT_GT(p.Position.y, 10.0f);
        EXPECT_FLOAT_EQ(p.Direction.y, -3.0f);
    }
    EXPECT_EQ(failedQueries(), 0);
}

// Bouncing: a particle that ends within 5 units of the ground is put 5 above the ground at its new place,
// turned upwards and slowed by the bounce factor; one high above only falls.
TEST_F(ParticleLandscape, AFallingParticleBouncesFiveUnitsAboveTheGround)
{
    const float x = 101.25f, z = 61;
    const float ground = land->GetHeight(x + 0.5f, z + 0.25f);
    ps.SetParticlePosition({x, land->GetHeight(x, z) + 5.2f, z}, Variant{int32_t(1)});
    ps.SetParticleDirection({1, -2, 0.5f}, Variant{int32_t(1)});
    ps.SetParticlePosition({x, ground + 60, z}, Variant{int32_t(2)});
    ps.SetParticleDirection({1, -2, 0.5f}, Variant{int32_t(2)});
    ps.SetParticlePosition({61, land->GetHeight(61, 101.25f) + 5.5f, 101.25f}, Variant{int32_t(3)});
    ps.SetParticleDirection({0, 0, 0}, Variant{int32_t(3)});
    ps.UpdateParticles(QX_UPDATE_BOUNCE_ON_LANDSCAPE);

    const BillboardParticle& a = particle(1);
    EXPECT_FLOAT_EQ(a.Position.x, x + 0.5f);
    EXPECT_FLOAT_EQ(a.Position.z, z + 0.25f);
    EXPECT_FLOAT_EQ(a.Position.y, ground + 5.0f);
    // Gravity first (-2 - 40 x 0.01), then turned and halved.
    EXPECT_FLOAT_EQ(a.Direction.y, 2.4f * 0.5f);
    EXPECT_FLOAT_EQ(a.Direction.x, 0.5f);
    EXPECT_FLOAT_EQ(a.Direction.z, 0.25f);

    const BillboardParticle& b = particle(2);
    EXPECT_FLOAT_EQ(b.Position.y, ground + 60 - 1);
    EXPECT_FLOAT_EQ(b.Direction.y, -2.4f);
    EXPECT_FLOAT_EQ(b.Direction.x, 1);

    // Resting 5.5 above its own ground: still above the line, so it only starts to fall.
    const BillboardParticle& c = particle(3);
    EXPECT_FLOAT_EQ(c.Position.y, land->GetHeight(61, 101.25f) + 5.5f);
    EXPECT_FLOAT_EQ(c.Direction.y, -0.4f);
    EXPECT_EQ(failedQueries(), 0);
}

// Without a landscape both flags log the failed query once per update and leave the heights alone.
TEST_F(ParticleLandscape, WithoutALandscapeTheQueryFailsAndIsLogged)
{
    land.reset();
    engineState().core.CurrentLandscape.reset();
    ps.SetParticlePosition({10, 3, 10}, Variant{int32_t(1)});
    ps.SetParticleDirection({0, 0, 0}, Variant{int32_t(1)});
    ps.UpdateParticles(QX_UPDATE_FOLLOW_LANDSCAPE);
    EXPECT_FLOAT_EQ(particle(1).Position.y, 3);
    EXPECT_EQ(failedQueries(), 1);
}

} // namespace

// The billboard particle system: creation, presets, setters, and one update step by table.
#include "ParticleTestSupport.h"

#include "engine/core/Error.h"
#include "engine/overlay/ParticleSystem8.h"

#include <cmath>
#include <functional>

using namespace particletest;
using qx::ParticleSystem8;
using qx::QX_VECTOR3;

namespace {

// Fixture with nothing of its own; each test here uses ParticleTest's temporary debug log,
// scripted draws and engine-state reset.
class BillboardSystem : public ParticleTest {};

TEST_F(BillboardSystem, CreationLeavesTheStartParticlesAliveMovingUp)
{
    // The recording device is installed before creation so the vertex buffer call is captured; the
    // 101 draws i/101 all differ, which lets each particle's direction be matched to its own draw.
    auto dev = useRecording();
    std::vector<float> draws;
    for (int i = 0; i <= 100; ++i) draws.push_back(static_cast<float>(i) / 101.0f);
    script(draws);
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(100, 10, 2.0f, {1, 2, 3}, 99.0f, qx::Texture8{7});
    const auto& s = ps.State();
    // The pool holds one entry more than the 100 requested; the loop checks indices 1 to 100, and
    // particle i takes draw i, so slot 0 takes a draw too.
    ASSERT_EQ(s.Particles.size(), 101u);
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 10);
    for (int i = 1; i <= 100; ++i) {
        const auto& p = s.Particles[static_cast<size_t>(i)];
        EXPECT_EQ(p.Alive, i <= 10) << i;
        // Direction y is the particle's draw times 3.14; for example, particle 50 gets 50/101 ×
        // 3.14 ≈ 1.554.
        EXPECT_FLOAT_EQ(p.Direction.y, draws[static_cast<size_t>(i)] * 3.14f) << i;
        EXPECT_EQ(p.Direction.x, 0.0f);
        expectVector(p.Position, 1, 2, 3);
        EXPECT_EQ(p.TextureIndex, 7);
        EXPECT_EQ(p.LifeTime, 1.0f);
    }
    // The speeds and bounce factor checked here are not among the arguments passed, and the fifth
    // argument, 99, matches none of the checked fields.
    EXPECT_FLOAT_EQ(s.ParticleSpeed, 0.05f);
    EXPECT_EQ(s.GeneratorSpeed, 50.0f);
    EXPECT_EQ(s.BounceFactor, 0.5f);
    EXPECT_EQ(s.SquareSize, 2.0f);
    expectVector(s.EmitterPosition, 1, 2, 3);
    // 2400 is 100 times the 24-byte stride that the render test sees in SetStreamSource, so the
    // buffer covers 100 particles, not the 101 pool entries.
    EXPECT_EQ(dev->callsStartingWith("CreateVertexBuffer"), std::vector<std::string>{"CreateVertexBuffer(2400, 322)"});
    EXPECT_EQ(logCount("PARTICLE : CreateBillboard System :100 particles"), 1);
}

TEST_F(BillboardSystem, CreationWithoutADeviceLogsAndGoesOn)
{
    // No recording device is installed, so Device3D is empty because TearDown resets it; 11 draws
    // cover the 10 particles plus slot 0.
    script(std::vector<float>(11, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(10, 0, 1.0f, {}, 0, {});
    EXPECT_EQ(ps.State().Particles.size(), 11u);
    // Creation logs the device error with code 91 and still builds the pool, leaving no vertex
    // buffer and still writing the usual creation line.
    EXPECT_EQ(ps.VertexBuffer(), nullptr);
    EXPECT_EQ(logCount("PARTICLE : ERROR WHEN CREATING THE VERTEX BUFFER The graphics device has not been created. 91"), 1);
    EXPECT_EQ(logCount("PARTICLE : CreateBillboard System :10 particles"), 1);
}

// One row of the preset table: the expected system size, gravity, speed decay and per-particle
// life time follow the draws, then the colour and direction each particle should get.
struct PresetCase {
    const char* name;
    int16_t preset;
    int32_t color;
    std::vector<float> draws; // per particle
    float size, gravity, decay, life;
    qx::QX_COLOR expectColor;
    QX_VECTOR3 expectDirection;
};

class Presets : public ParticleTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(Presets, SetEveryParticleAndTheSystem)
{
    const PresetCase& c = GetParam();
    std::vector<float> draws;
    // The row's draws are repeated once per particle, because each of the three particles takes
    // the same sequence and running out of draws fails the test.
    for (int i = 0; i < 3; ++i) draws.insert(draws.end(), c.draws.begin(), c.draws.end());
    script(draws);
    auto dev = useRecording();
    ParticleSystem8 ps;
    // Three particles at (4, 5, 6) with preset direction (0, 1, 0); the colour argument chooses
    // how each particle's colour is made, as the table rows show.
    ps.CreateSystemFromPreset(c.preset, 3, {4, 5, 6}, {0, 1, 0}, qx::Texture8{2}, c.color);
    const auto& s = ps.State();
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 3);
    EXPECT_FLOAT_EQ(s.SquareSize, c.size);
    EXPECT_FLOAT_EQ(s.Gravity, c.gravity);
    EXPECT_FLOAT_EQ(s.SpeedDecay, c.decay);
    EXPECT_FLOAT_EQ(s.ParticleSpeed, 0.05f);
    // NoGenerator is set to 1, and the preset and its direction are stored, which lets
    // SetParticleSystemPreset play the preset again later.
    EXPECT_EQ(s.NoGenerator, 1);
    EXPECT_EQ(s.Preset, c.preset);
    expectVector(s.PresetDirection, 0, 1, 0);
    for (int i = 1; i <= 3; ++i) {
        const auto& p = s.Particles[static_cast<size_t>(i)];
        EXPECT_TRUE(p.Alive);
        EXPECT_EQ(p.LifeTime, c.life);
        EXPECT_EQ(p.TextureIndex, 2);
        expectVector(p.Position, 4, 5, 6);
        // Colours are compared with a tolerance because the packed row's alpha is a byte divided
        // by 255.
        EXPECT_NEAR(p.Color.r, c.expectColor.r, 1e-5f);
        EXPECT_NEAR(p.Color.g, c.expectColor.g, 1e-5f);
        EXPECT_NEAR(p.Color.b, c.expectColor.b, 1e-5f);
        EXPECT_NEAR(p.Color.a, c.expectColor.a, 1e-5f);
        expectVector(p.Direction, c.expectDirection.x, c.expectDirection.y, c.expectDirection.z, 1e-4f);
    }
    // The presets draw with source colour and one.
    ps.RenderParticles();
    // Only the first call for each of the two states is compared, so later calls setting the same
    // state do not affect the check.
    EXPECT_EQ(dev->callsStartingWith("SetRenderState(19")[0], "SetRenderState(19, 3)");
    EXPECT_EQ(dev->callsStartingWith("SetRenderState(20")[0], "SetRenderState(20, 2)");
}

// In the explosion rows a draw d gives 2d − 1 on its axis, and the vector is then scaled to length
// one: three draws of 0.9 give 0.8 on each axis, which becomes 1/√3.
const float kInvSqrt3 = 1.0f / std::sqrt(3.0f);

// In the packed row the top byte 0x80 is the alpha, 128/255, and the next byte 0xFF gives red one;
// the three draws then give the direction (−1, 0, 0). The lambda names each instance after its
// row.
INSTANTIATE_TEST_SUITE_P(
    Table, Presets,
    ::testing::Values(
        // Default colour -1: opaque white; then a, b, c of the direction.
        PresetCase{"ExplosionWhite", qx::QX_PARTICLE_EXPLOSION, -1, {0.9f, 0.9f, 0.9f}, 0.5f, 0.5f, 0.98f, 3.0f,
                   {1, 1, 1, 1}, {kInvSqrt3, kInvSqrt3, kInvSqrt3}},
        // Colour 0: three colour draws first, then the direction's.
        PresetCase{"ExplosionFire", qx::QX_PARTICLE_EXPLOSION, 0, {0.5f, 0.4f, 0.0f, 0.5f, 0.5f, 0.0f}, 0.5f, 0.5f,
                   0.98f, 3.0f, {0.85f, 0.4f, 0.0f, 1.0f}, {0, 0, -1}},
        PresetCase{"ExplosionPacked", qx::QX_PARTICLE_EXPLOSION, static_cast<int32_t>(0x80FF0000u),
                   {0.0f, 0.5f, 0.5f}, 0.5f, 0.5f, 0.98f, 3.0f, {1, 0, 0, 128.0f / 255.0f}, {-1, 0, 0}},
        // Angle 0.5 x 6.28 - 3.14 = 0, y 0: (1, 0, 0); then x + 0.9/10 - 0.05 and z + 0.5/10 - 0.05.
        PresetCase{"ExplosionUp", qx::QX_PARTICLE_EXPLOSIONUP, -1, {0.5f, 0.0f, 0.9f, 0.5f}, 0.3f, 0.3f, 0.97f,
                   4.0f, {1, 1, 1, 1}, {1.04f, 0, 0}}),
    [](const auto& param) { return std::string(param.param.name); });

// Preset 0 acts as a stop: it kills every particle and moves each one to the general system
// position set just before, while the active count stays 5.
TEST_F(BillboardSystem, PresetZeroKillsEveryParticleAndKeepsTheCount)
{
    // 50 draws are more than creation and the later replay need.
    script(std::vector<float>(50, 0.25f));
    ParticleSystem8 ps;
    ps.CreateSystemFromPreset(qx::QX_PARTICLE_EXPLOSION, 5, {}, {}, {}, -1);
    ps.SetGeneralSystemPosition({9, 9, 9});
    ps.SetParticleSystemPreset(0);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FALSE(ps.State().Particles[static_cast<size_t>(i)].Alive);
        expectVector(ps.GetParticlePosition(i), 9, 9, 9);
    }
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 5);
    // SpeedDecay returns to 1, so a stopped system no longer lowers its speed on each update.
    EXPECT_EQ(ps.State().SpeedDecay, 1.0f);
    // An explosion can be replayed on the same pool.
    ps.SetParticleSystemPreset(qx::QX_PARTICLE_EXPLOSIONUP);
    EXPECT_TRUE(ps.State().Particles[5].Alive);
}

TEST_F(BillboardSystem, SettersCheckTheParticleIndexAgainstThePool)
{
    script(std::vector<float>(4, 0.5f));
    ParticleSystem8 ps;
    // Four draws: three particles plus slot 0.
    ps.CreateBillboardSystem(3, 0, 1, {}, 0, {});
    // With index 99, beyond the pool of three, all three particles get the texture; the colour
    // setter below raises a subscript error for index 4 instead.
    ps.SetParticleTexture(qx::Texture8{4}, 99);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ps.State().Particles[static_cast<size_t>(i)].TextureIndex, 4);
    // An index may come as a Variant holding an int16 or as a numeric string; "2" selects particle
    // 2.
    ps.SetParticleDirection({1, 2, 3}, qx::Variant{int16_t{3}});
    expectVector(ps.GetParticleDirection(3), 1, 2, 3);
    ps.SetParticleLifeTime(7, std::string("2"));
    EXPECT_EQ(ps.State().Particles[2].LifeTime, 7.0f);
    // Turns an engine error into its code, and returns 0 when the call ends normally, so each case
    // below names the error it expects.
    const auto code = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const qx::Error& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { ps.GetParticleKey(4); }), qx::QX_ERR_SUBSCRIPT);
    EXPECT_EQ(code([&] { ps.GetParticlePosition(-1); }), qx::QX_ERR_SUBSCRIPT);
    EXPECT_EQ(code([&] { ps.SetParticleColor(1, 1, 1, 1, 4); }), qx::QX_ERR_SUBSCRIPT);
    EXPECT_EQ(code([&] { ps.SetParticlePosition({}, std::string("x")); }), qx::QX_ERR_TYPE_MISMATCH);
    // A system that was never created rejects even index 0.
    EXPECT_EQ(code([&] { ParticleSystem8().GetParticleKey(0); }), qx::QX_ERR_SUBSCRIPT);
}

TEST_F(BillboardSystem, ParticleSizeStaysWithinTheDevicesPointSizes)
{
    useRecording();
    // The limit comes from the recording device's capabilities, which useRecording copies into
    // engine state.
    const float most = qx::engineState().device.DeviceCaps.MaxPointSize;
    ParticleSystem8 ps;
    // Negative sizes become 0; sizes above the device's MaxPointSize are cut to it, and the cut
    // value is what reaches the engine device's PointSize.
    ps.SetParticleSize(-5);
    EXPECT_EQ(ps.ParticleSize(), 0);
    ps.SetParticleSize(30000);
    EXPECT_EQ(qx::engineState().device.PointSize, most);
    ps.SetParticleSize(3);
    EXPECT_EQ(ps.ParticleSize(), 3);
}

// One particle (index 1) in a system of two, before and after one update.
struct StepCase {
    const char* name;
    int32_t milliseconds;
    int32_t mode;
    QX_VECTOR3 position, direction;
    float lifeTime;
    float gravity;
    QX_VECTOR3 wantPosition, wantDirection;
    bool wantAlive;
    float wantAge;
};

class UpdateStep : public ParticleTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(UpdateStep, AgesMovesAndBounces)
{
    const StepCase& c = GetParam();
    // Three draws: two particles plus slot 0.
    script({0.5f, 0.5f, 0.5f});
    ParticleSystem8 ps;
    // Only particle 1 starts alive and slot 2 stays dead, which is why the active count is either
    // 1 or 0.
    ps.CreateBillboardSystem(2, 1, 1, {}, 0, {});
    ps.SetGeneratorSpeed(0); // no emission
    ps.SetParticleSpeed(0.05f);
    ps.SetGravity(c.gravity, 0.5f);
    // The plane y = 2 is set for every row, but only the mode-128 row bounces on it; with mode 2,
    // a position of −2 is left below it.
    ps.SetBounceCustomPlane(0, 1, 0, 2);
    ps.SetParticlePosition(c.position, 1);
    ps.SetParticleDirection(c.direction, 1);
    ps.SetParticleLifeTime(c.lifeTime, 1);
    // The distance moved is the frame's milliseconds times ParticleSpeed: 20 ms × 0.05 = 1, and
    // 500 ms × 0.05 = 25.
    frame(c.milliseconds);
    ps.UpdateParticles(c.mode);
    const auto& p = ps.State().Particles[1];
    expectVector(p.Position, c.wantPosition.x, c.wantPosition.y, c.wantPosition.z);
    expectVector(p.Direction, c.wantDirection.x, c.wantDirection.y, c.wantDirection.z);
    EXPECT_EQ(p.Alive, c.wantAlive);
    EXPECT_NEAR(p.Age, c.wantAge, 1e-6f);
    EXPECT_EQ(ps.GetActiveParticlesNumber(), c.wantAlive ? 1 : 0);
    EXPECT_FLOAT_EQ(ps.State().ParticleSpeed, 0.05f); // decay 1
}

// In GravityBendsTheDirection, gravity 0.5 over 0.1 s turns direction y from 0 to −0.05 while the
// position stays at 10, so the move uses the direction from before gravity. In DiesAndStillMoves,
// 0.1 × 25 lifts y from 10 to 12.5, and age 0.5 against life time 0.4 kills the particle; age
// equal to life time does not. At the plane y = 0, −1 − 1 is set to 0 and −2 becomes +1. The
// custom plane also halves x from 2 to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateStep,
    ::testing::Values(
        // 20 ms at speed 0.05: d = 1, so the position moves by the direction.
        StepCase{"Moves", 20, 2, {1, 1, 1}, {1, 2, 3}, 1, 0, {2, 3, 4}, {1, 2, 3}, true, 0.02f},
        StepCase{"GravityBendsTheDirection", 100, 2, {0, 10, 0}, {0, 0, 0}, 1, 0.5f, {0, 10, 0}, {0, -0.05f, 0}, true,
                 0.1f},
        StepCase{"AgeEqualToLifeTimeStaysAlive", 500, 2, {0, 10, 0}, {0, 0, 0}, 0.5f, 0, {0, 10, 0}, {0, 0, 0}, true,
                 0.5f},
        // A particle that dies still moves in the same update; its age starts again at 0.
        StepCase{"DiesAndStillMoves", 500, 2, {0, 10, 0}, {0, 0.1f, 0}, 0.4f, 0, {0, 12.5f, 0}, {0, 0.1f, 0}, false,
                 0},
        StepCase{"BouncesAtThePlaneYZero", 10, 64, {0, -1, 0}, {0, -2, 0}, 1, 0, {0, 0, 0}, {0, 1, 0}, true, 0.01f},
        StepCase{"StaysAboveThePlaneYZero", 10, 64, {0, 3, 0}, {0, -2, 0}, 1, 0, {0, 2, 0}, {0, -2, 0}, true, 0.01f},
        // The custom plane Y = 2 reflects Y only and leaves the position below it.
        StepCase{"BouncesAtTheCustomPlane", 10, 128, {1, 1, 0}, {2, -2, 0}, 1, 0, {2, 0, 0}, {1, 1, 0}, true, 0.01f},
        StepCase{"NoFlagNoBounce", 10, 2, {0, -1, 0}, {0, -2, 0}, 1, 0, {0, -2, 0}, {0, -2, 0}, true, 0.01f},
        StepCase{"ZeroMillisecondsChangeNothing", 0, 64, {0, -1, 0}, {0, -2, 0}, 1, 0, {0, -1, 0}, {0, -2, 0}, true,
                 0},
        StepCase{"OverASecondChangesNothing", 1001, 64, {0, -1, 0}, {0, -2, 0}, 1, 0, {0, -1, 0}, {0, -2, 0}, true,
                 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The explosion preset sets SpeedDecay to 0.98, and the speed is multiplied by it on both calls,
// while the 0 ms and 2000 ms frames both leave the particle at the origin.
TEST_F(BillboardSystem, SpeedDecaysOnEveryCallEvenWithoutTime)
{
    script(std::vector<float>(50, 0.5f));
    ParticleSystem8 ps;
    ps.CreateSystemFromPreset(qx::QX_PARTICLE_EXPLOSION, 2, {}, {}, {}, -1);
    frame(0);
    ps.UpdateParticles();
    frame(2000);
    ps.UpdateParticles();
    EXPECT_FLOAT_EQ(ps.State().ParticleSpeed, 0.05f * 0.98f * 0.98f);
    expectVector(ps.GetParticlePosition(1), 0, 0, 0);
}

// Five live particles each start with direction y 0.5 × 3.14 = 1.57 from the draws; 10 ms at speed
// 0.05 gives a distance of 0.5.
TEST_F(BillboardSystem, AMissingLandscapeIsLoggedOncePerUpdate)
{
    script(std::vector<float>(6, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(5, 5, 1, {}, 0, {});
    ps.SetGeneratorSpeed(0);
    for (int i = 1; i <= 5; ++i) ps.SetParticlePosition({0, 3, 0}, i);
    frame(10);
    ps.UpdateParticles(qx::QX_UPDATE_BOUNCE_ON_LANDSCAPE);
    ps.UpdateParticles(qx::QX_UPDATE_FOLLOW_LANDSCAPE);
    // Two updates write two lines, not one per particle: the error is logged once for each call.
    EXPECT_EQ(logCount("91 Object variable or With block variable not set"), 2);
    // Without heights the bounce compares with 0 + 5 and leaves the position; following keeps the height.
    const auto& p = ps.State().Particles[1];
    EXPECT_NEAR(p.Position.y, 3 + 0.5f * 1.57f, 1e-4f);
    EXPECT_NEAR(p.Direction.y, -1.57f * 0.5f, 1e-4f);
}

TEST_F(BillboardSystem, GeneratorEmitsOnePerIntervalAndCarriesTheRest)
{
    // Creation takes all six draws, so the emissions below take none; one more draw would fail the
    // test.
    script(std::vector<float>(6, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(5, 0, 1, {}, 0, {});
    // The emitter moves from the origin to x = 120 during this update, which spreads the new
    // particles' starting points along that path.
    ps.MoveEmettor({120, 0, 0});
    // At the default generator speed of 50 ms, 120 ms gives two emissions and carries 20 ms to the
    // next update.
    frame(120);
    ps.UpdateParticles();
    const auto& s = ps.State();
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 2);
    EXPECT_EQ(ps.TimeCarry(), 20);
    EXPECT_TRUE(s.Particles[1].Alive);
    EXPECT_TRUE(s.Particles[2].Alive);
    EXPECT_FALSE(s.Particles[3].Alive);
    // Starts spread along the emitter's move: (120 - 120) / 120 and then (120 - 70) / 120 of it.
    expectVector(s.Particles[1].Position, 0, 0, 0);
    expectVector(s.Particles[2].Position, 50, 0, 0);
    expectVector(s.SystemPosition, 120, 0, 0);
    // Without a handler the event's defaults become the particle's values.
    expectVector(s.Particles[1].Direction, 0, -1, 0);
    EXPECT_EQ(s.Particles[1].LifeTime, 1.0f);
}

TEST_F(BillboardSystem, HandlerOrAutoSettingsGiveTheNewParticlesValues)
{
    // Six draws go to creation, then three are used only by the auto mode below: 1/4, 2/4 and 3/4
    // scale the direction spreads 4, 8 and 12.
    script({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f / 4, 2.0f / 4, 3.0f / 4});
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(5, 0, 1, {}, 0, qx::Texture8{3});
    int raised = 0;
    // The handler may hand back other types: a numeric string for the life time, an int32 texture
    // and a double colour; each is converted into the particle.
    ps.NewParticle = [&](qx::NewParticleArgs& a) {
        ++raised;
        EXPECT_EQ(std::get<int16_t>(a.TextureIndex), 3);
        a.VelocX = 4.0f;
        a.LifeTime = std::string("2.5");
        a.TextureIndex = int32_t{9};
        a.ColorG = 0.25;
    };
    // 60 ms at 50 ms per emission gives one emission and carries 10 ms.
    frame(60);
    ps.UpdateParticles();
    const auto& s = ps.State();
    EXPECT_EQ(raised, 1);
    expectVector(s.Particles[1].Direction, 4, -1, 0);
    EXPECT_EQ(s.Particles[1].LifeTime, 2.5f);
    EXPECT_EQ(s.Particles[1].TextureIndex, 9);
    EXPECT_EQ(s.Particles[1].Color.g, 0.25f);
    // With auto mode on, the handler is no longer raised; a new particle takes colour 0.1 to 0.4,
    // life time 6, and direction (1, 2, 3) plus spread times a draw, so x = 1 + 4 × 0.25 = 2.
    ps.SetParticleAutoGenerateMode(true, 0.1f, 0.2f, 0.3f, 0.4f, 6, 1, 2, 3, 4, 8, 12);
    frame(50); // 10 carried + 50
    ps.UpdateParticles();
    EXPECT_EQ(raised, 1);
    expectVector(s.Particles[2].Direction, 1 + 4 * 0.25f, 2 + 8 * 0.5f, 3 + 12 * 0.75f);
    EXPECT_EQ(s.Particles[2].LifeTime, 6.0f);
    // The texture stays the system's 3, not the 9 the handler gave the first particle.
    EXPECT_EQ(s.Particles[2].TextureIndex, 3);
    EXPECT_EQ(s.Particles[2].Color.a, 0.4f);
}

// Both particles are already alive, yet 170 ms uses three 50 ms intervals and carries only 20,
// just as when emitting.
TEST_F(BillboardSystem, AFullPoolUsesTheTimeUpAllTheSame)
{
    script(std::vector<float>(3, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 1, {}, 0, {});
    frame(170);
    ps.UpdateParticles();
    EXPECT_EQ(ps.TimeCarry(), 20);
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 2);
}

TEST_F(BillboardSystem, AfterAHandlerFreedParticlesTheFirstDeadOneIsTakenAgain)
{
    // The test runs twice: once without and once with the handler resetting every particle during
    // the first event.
    for (const bool resets : {false, true}) {
        SCOPED_TRACE(resets);
        script(std::vector<float>(12, 0.5f));
        ParticleSystem8 ps;
        ps.CreateBillboardSystem(4, 0, 1, {}, 0, {});
        int raised = 0;
        ps.NewParticle = [&](qx::NewParticleArgs&) {
            // Resetting on the first event frees slot 1, so the second emission lands there again
            // and slot 2 stays dead.
            if (++raised == 1 && resets) ps.ResetAllParticles(); // the particle just emitted dies too
        };
        frame(120); // two emissions
        ps.UpdateParticles();
        EXPECT_EQ(raised, 2);
        const auto& s = ps.State();
        EXPECT_TRUE(s.Particles[1].Alive);
        EXPECT_EQ(s.Particles[2].Alive, !resets);
    }
}

TEST_F(BillboardSystem, AFullPoolRaisesNoEvent)
{
    script(std::vector<float>(6, 0.5f));
    ParticleSystem8 ps;
    // All three particles are alive, so there is no free slot, and the handler is never raised
    // even though three intervals pass.
    ps.CreateBillboardSystem(3, 3, 1, {}, 0, {});
    int raised = 0;
    ps.NewParticle = [&](qx::NewParticleArgs&) { ++raised; };
    frame(170);
    ps.UpdateParticles();
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(ps.TimeCarry(), 20);
}

TEST_F(BillboardSystem, AnIntervalUnderHalfAMillisecondStopsEmission)
{
    script(std::vector<float>(50, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(3, 0, 1, {}, 0, {});
    // An interval of 0.4 ms stops emission entirely and clears the carried time; 0.5 ms still
    // emits.
    ps.SetGeneratorSpeed(0.4f);
    frame(100);
    ps.UpdateParticles();
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 0);
    EXPECT_EQ(ps.TimeCarry(), 0);
}

TEST_F(BillboardSystem, AnIntervalUnderOneMillisecondStillEnds)
{
    script(std::vector<float>(50, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(3, 0, 1, {}, 0, {});
    ps.SetGeneratorSpeed(0.5f);
    // 9 ms at 0.5 ms per emission would make 18 particles; the pool of three caps them, and the
    // carry ends at no more than one interval.
    frame(9);
    ps.UpdateParticles();
    EXPECT_EQ(ps.GetActiveParticlesNumber(), 3);
    EXPECT_LE(ps.TimeCarry(), 0.5f);
}

TEST_F(BillboardSystem, RenderPresetDrawsThenUpdatesUnlessPaused)
{
    auto dev = useRecording();
    script(std::vector<float>(50, 0.5f));
    ParticleSystem8 ps;
    ps.CreateSystemFromPreset(qx::QX_PARTICLE_EXPLOSION, 2, {}, {}, {}, -1);
    frame(100);
    // While paused, RenderPreset neither draws nor updates, so the key stays 0; after Continue,
    // one call draws and then advances by the 100 ms frame, which gives key 0.1.
    ps.Pause();
    ps.RenderPreset();
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitive").empty());
    EXPECT_NEAR(ps.GetParticleKey(1), 0, 1e-6f);
    ps.Continue();
    ps.RenderPreset();
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(1, 0, 2)"});
    EXPECT_NEAR(ps.GetParticleKey(1), 0.1f, 1e-6f);
}

} // namespace

namespace {

TEST_F(BillboardSystem, RenderSetsThePointSpriteStatesInOrderAndSwitchesThemOff)
{
    auto dev = useRecording();
    // The PointSize of 64 set here is what the state list sends as 64.0; the creation call's
    // square size of 2.0 is sent as 2.0.
    qx::engineState().device.PointSize = 64;
    script(std::vector<float>(4, 0.5f));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(3, 2, 2.0f, {}, 0, {});
    const std::vector<std::string> states = {
        "SetTransform(256)",
        "SetRenderState(156, 1)",
        "SetRenderState(157, 1)",
        "SetRenderState(154, 1073741824)", // 2.0
        "SetRenderState(155, 0)",
        "SetRenderState(166, 1115684864)", // 64.0
        "SetRenderState(158, 0)",
        "SetRenderState(159, 0)",
        "SetRenderState(160, 1065353216)", // 1.0
        "SetRenderState(14, 0)",
        "SetStreamSource(0, buffer, 24)",
        "SetVertexShader(322)",
        "SetRenderState(27, 1)",
        "SetRenderState(20, 2)",
        "SetRenderState(19, 2)",
    };
    const std::vector<std::string> off = {"SetRenderState(156, 0)", "SetRenderState(157, 0)", "SetRenderState(14, 1)"};
    // Calls made during creation are dropped, so only the render's calls are compared, in order.
    dev->clearCalls();
    ps.RenderParticles();
    std::vector<std::string> drawn = states;
    drawn.insert(drawn.end(), {"SetTexture(0, none)", "DrawPrimitive(1, 0, 2)"});
    drawn.insert(drawn.end(), off.begin(), off.end());
    EXPECT_EQ(dev->calls(), drawn);
    // With no live particle nothing is drawn, but blending is still switched on.
    for (int i = 1; i <= 3; ++i) ps.SetParticleLifeTime(0, i);
    frame(10);
    ps.UpdateParticles();
    dev->clearCalls();
    ps.RenderParticles();
    std::vector<std::string> empty = states;
    empty.insert(empty.end(), off.begin(), off.end());
    EXPECT_EQ(dev->calls(), empty);
}

} // namespace

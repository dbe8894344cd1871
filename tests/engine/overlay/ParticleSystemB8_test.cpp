// The pooled particle system: emission timing, the pool's lists, motion, key frames, spin, quads, indices.
#include "ParticleTestSupport.h"

#include "engine/core/Error.h"
#include "engine/core/Math3D.h"
#include "engine/overlay/ParticleSystemB8.h"

#include <cmath>
#include <cstring>

using namespace particletest;
using qx::ParticleSystemB8;

namespace {

// Each test gets a recording device and 400 zero draws, more than any emission sequence here uses.
class PooledSystem : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        dev = useRecording();
        script(std::vector<float>(400, 0.0f)); // straight up: velocity (0, 1, 0)
    }

    // A billboard pool with two key frames of the given widths and white colour.
    void init(ParticleSystemB8& ps, int16_t pool, float size0 = 1, float size1 = 1)
    {
        ps.Init(qx::QX_PARTICLE2_BILLBOARD, pool, {0, 0, 0}, qx::Texture8{});
        // BeginFrames(1) opens key frames 0 and 1; Update needs both.
        ps.BeginFrames(1);
        ps.SetFrame(0, 0, 1, 1, 1, 1, size0, size0);
        ps.SetFrame(1, 0, 1, 1, 1, 1, size1, size1);
    }

    // Emits one particle in a one-second update, then ages it in a second update.
    static void emitOneAndAge(ParticleSystemB8& ps, float lifeTime, int32_t ageMs = 1000)
    {
        // Each Update adds the frame time plus 1 ms, so at 1000 ms per particle the 1001 ms make
        // exactly one emission; the 100000 ms interval then keeps the ageing update from emitting.
        ps.SetGeneratorSpeed(1000);
        ps.SetLifeTime(lifeTime);
        frame(1000);
        ps.Update(); // t = 1001: one emission
        ps.SetGeneratorSpeed(100000);
        frame(ageMs);
        ps.Update();
    }

    // Indices of the active list, head first.
    static std::vector<int16_t> activeList(const ParticleSystemB8& ps)
    {
        std::vector<int16_t> out;
        // Follows Next links from ActiveHead until index 0, which ends the list; the 100-entry cap
        // stops the loop if the links ever form a cycle.
        for (int16_t i = ps.ActiveHead(); i != 0 && out.size() < 100; i = ps.Pool()[static_cast<size_t>(i)].Next)
            out.push_back(i);
        return out;
    }

    std::shared_ptr<qx::gfx::RecordingDevice> dev;
};

TEST_F(PooledSystem, TwentyMillisecondFramesEmitTwoAtTenMilliseconds)
{
    ParticleSystemB8 ps;
    init(ps, 50);
    // At a 10 ms interval, 21 ms gives two emissions and leaves a remainder of 1 ms.
    ps.SetGeneratorSpeed(10);
    ps.SetGeneratorSpeed(0); // ignored
    ps.SetLifeTime(5);
    frame(20);
    ps.Update(); // t = 0 + 20 + 1
    EXPECT_EQ(activeList(ps).size(), 2u);
    EXPECT_EQ(ps.EmissionRemainder(), 1);
    EXPECT_EQ(ps.GetParticlesNumber(), 0) << "new particles are drawn from the next update on";
    EXPECT_EQ(ps.Pool()[1].Age, 0.0f);
    // The remainder of 1 plus 21 ms gives two more emissions and a remainder of 2; the first two
    // particles, now aged, are counted.
    ps.Update(); // t = 1 + 21
    EXPECT_EQ(activeList(ps).size(), 4u);
    EXPECT_EQ(ps.EmissionRemainder(), 2);
    EXPECT_EQ(ps.GetParticlesNumber(), 2);
}

TEST_F(PooledSystem, AFullPoolWaitsAndReusesTheDeadParticleFirst)
{
    ParticleSystemB8 ps;
    init(ps, 5);
    // At a 1 ms interval, 11 ms would emit eleven particles; the pool of five stops after five,
    // and the emitter does not finish its move to x = 2.
    ps.SetGeneratorSpeed(1);
    ps.SetLifeTime(0.015f);
    ps.SetEmittorPosition({1, 0, 0});
    ps.MoveEmittor({2, 0, 0});
    frame(10);
    ps.Update(); // five emissions, then the pool is full
    EXPECT_EQ(ps.UsedCount(), 5);
    // New particles go to the head of the active list, so the last one emitted, 5, comes first.
    EXPECT_EQ(activeList(ps), (std::vector<int16_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(ps.EmissionRemainder(), 0) << "left as it was";
    EXPECT_NE(ps.EmitterCurrent().x, 2.0f) << "the emitter waits too";
    ps.Update(); // all five reach 0.01 s: alive; nothing free
    EXPECT_EQ(ps.GetParticlesNumber(), 5);
    ps.Update(); // 0.02 s: all die, go to the free list
    EXPECT_EQ(ps.GetParticlesNumber(), 0);
    EXPECT_TRUE(activeList(ps).empty());
    ps.SetLifeTime(5);
    ps.Update(); // emission takes the free list's head, never an unused entry
    EXPECT_EQ(ps.UsedCount(), 5);
    EXPECT_EQ(activeList(ps).size(), 5u);
}

TEST_F(PooledSystem, AccelerationCountsWithoutAHalf)
{
    ParticleSystemB8 ps;
    init(ps, 2);
    ps.SetAccelation({0, -10, 0});
    ps.SetEmittorPosition({0, 50, 0});
    ps.MoveEmittor({0, 50, 0});
    emitOneAndAge(ps, 3);
    const auto& p = ps.Pool()[1];
    // One second under acceleration −10 gives 50 − 10 = 40; with the usual factor of one half it
    // would be 45.
    EXPECT_NEAR(p.Position.y, 40.0f, 1e-4f);
    EXPECT_NEAR(p.Position.x, 0.0f, 1e-6f);
}

TEST_F(PooledSystem, SpeedMovesAlongTheVelocity)
{
    ParticleSystemB8 ps;
    init(ps, 2);
    ps.SetSpeed(4);
    // Speed 4 for 0.5 s along velocity (0, 1, 0) moves the particle 4 × 0.5 = 2 up.
    emitOneAndAge(ps, 3, 500);
    expectVector(ps.Pool()[1].Position, 0, 2, 0);
}

TEST_F(PooledSystem, KeyFramesSetSizeAndColourAtHalfLife)
{
    qx::engineState().device.BillboardMatrix = qx::QX_MATRIX{};
    ParticleSystemB8 ps;
    // Width 1 at key frame 0 and 3 at key frame 1: at age 1 of 2 the quad is 2 wide, with corners
    // from −1 to 1.
    init(ps, 2, 1, 3);
    ps.SetFrame(0, 0, 1, 0, 0, 1, 1, 1);
    ps.SetFrame(1, 0, 0, 0, 1, 0, 3, 3);
    emitOneAndAge(ps, 2); // Age 1 of 2
    const auto& v = ps.Vertices();
    EXPECT_NEAR(v[1].x - v[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(v[2].y - v[0].y, 2.0f, 1e-5f);
    EXPECT_NEAR(v[0].x, -1.0f, 1e-5f);
    EXPECT_EQ(v[0].diffuse, 0x80800080u); // half red, half blue, alpha one half
    EXPECT_EQ(v[3].diffuse, v[0].diffuse);
    EXPECT_EQ(v[0].specular, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[3].tu1, 0.98f);
    EXPECT_FLOAT_EQ(v[3].tv1, 0.98f);
}

TEST_F(PooledSystem, SpinningTurnsTheQuadAQuarterPerSecond)
{
    ParticleSystemB8 ps;
    init(ps, 2, 2, 2);
    ps.SetSpinning(90, 0);
    emitOneAndAge(ps, 2);
    // A spin of 90 per second for 1 s gives a quarter turn, stored as 3.1415 / 2.
    EXPECT_NEAR(ps.Pool()[1].SpinAngle, 3.1415f / 2, 1e-4f);
    // Corner (-1, -1) turned by a quarter: (1, -1).
    EXPECT_NEAR(ps.Vertices()[0].x, 1.0f, 1e-3f);
    EXPECT_NEAR(ps.Vertices()[0].y, -1.0f, 1e-3f);
}

TEST_F(PooledSystem, CornersFaceTheCameraThroughTheBillboardMatrix)
{
    qx::engineState().device.BillboardMatrix = qx::Math3D::MatrixRotationY(3.14159265f / 2);
    ParticleSystemB8 ps;
    init(ps, 2, 2, 2);
    ps.SetEmittorPosition({5, 0, 0});
    ps.MoveEmittor({5, 0, 0});
    emitOneAndAge(ps, 2);
    const auto& v = ps.Vertices();
    // The quad's X axis turned onto Z; the particle's position added.
    EXPECT_NEAR(v[0].x, 5.0f, 1e-4f);
    EXPECT_NEAR(std::abs(v[1].z - v[0].z), 2.0f, 1e-4f);
}

TEST_F(PooledSystem, UpdateNeedsTwoKeyFramesAndTheBillboardMode)
{
    const auto code = [](ParticleSystemB8& ps) {
        try {
            ps.Update();
        } catch (const qx::Error& e) {
            return e.code();
        }
        return 0;
    };
    // With only one key frame, the first Update emits without reading frames; the second, which
    // has a live particle, fails on the missing frame 1.
    ParticleSystemB8 one;
    one.Init(qx::QX_PARTICLE2_BILLBOARD, 2, {}, {});
    one.BeginFrames(0);
    one.SetGeneratorSpeed(10);
    frame(20);
    EXPECT_EQ(code(one), 0) << "nothing is alive before the second update";
    EXPECT_EQ(code(one), qx::QX_ERR_SUBSCRIPT);
    ParticleSystemB8 points;
    // Point sprite mode fails the same way, even with two key frames.
    points.Init(qx::QX_PARTICLE2_POINTSPRITES, 2, {}, {});
    points.BeginFrames(1);
    points.SetGeneratorSpeed(10);
    EXPECT_EQ(code(points), 0);
    EXPECT_EQ(code(points), qx::QX_ERR_SUBSCRIPT);
    // BeginFrames(1) allows frames 0 and 1, so index 2 raises an error.
    EXPECT_THROW(points.SetFrame(2, 0, 0, 0, 0, 0, 0, 0), qx::Error);
}

TEST_F(PooledSystem, IndicesAreWrittenOnceAndWidenAboveSixteenThousandParticles)
{
    // Reads one index from the buffer at 4 or 2 bytes per index, depending on the buffer's format.
    const auto index = [](const ParticleSystemB8& ps, size_t at) {
        auto bytes = ps.IndexBuffer()->Lock(0, 0);
        uint32_t v = 0;
        if (ps.IndexBuffer()->Format() == qx::gfx::FMT_INDEX32) {
            std::memcpy(&v, bytes.data() + at * 4, 4);
        } else {
            uint16_t n = 0;
            std::memcpy(&n, bytes.data() + at * 2, 2);
            v = n;
        }
        ps.IndexBuffer()->Unlock();
        return v;
    };
    ParticleSystemB8 small;
    small.Init(qx::QX_PARTICLE2_BILLBOARD, 16384, {}, {});
    EXPECT_EQ(small.IndexBuffer()->Format(), qx::gfx::FMT_INDEX16);
    // 16384 particles × 4 corners = 65536 vertices, so the last quad's last index, 65535, still
    // fits in 16 bits.
    EXPECT_EQ(index(small, 6 * 16383 + 5), 65535u);
    ParticleSystemB8 large;
    large.Init(qx::QX_PARTICLE2_BILLBOARD, 20000, {}, {});
    EXPECT_EQ(large.IndexBuffer()->Format(), qx::gfx::FMT_INDEX32);
    // Each quad has six 4-byte indices, 24 bytes in all; quad i uses vertices 4i to 4i + 3, so
    // quad 16384 starts at 65536.
    EXPECT_EQ(large.IndexBuffer()->Length(), 24 * 20000);
    EXPECT_EQ(index(large, 6 * 16384 + 0), 65536u);
    EXPECT_EQ(index(large, 6 * 19999 + 2), 4u * 19999 + 2);
    EXPECT_EQ(index(large, 6 * 19999 + 5), 4u * 19999 + 3);
    // 2880000 is 20000 quads × 4 corners × the 36-byte stride seen in the render test.
    EXPECT_EQ(dev->callsStartingWith("CreateVertexBuffer")[1], "CreateVertexBuffer(2880000, 706)");
}

TEST_F(PooledSystem, ASmallerPoolStartsItsListsAgain)
{
    ParticleSystemB8 ps;
    init(ps, 10);
    ps.SetGeneratorSpeed(1);
    ps.SetLifeTime(5);
    frame(20);
    ps.Update();
    ASSERT_EQ(ps.UsedCount(), 10);
    // Shrinking the pool below its used count empties the lists; growing it to 8 afterwards keeps
    // the three in use.
    ps.Init(qx::QX_PARTICLE2_BILLBOARD, 3, {}, {});
    EXPECT_EQ(ps.UsedCount(), 0);
    EXPECT_EQ(ps.ActiveHead(), 0);
    ps.Update();
    ps.Update();
    EXPECT_EQ(ps.GetParticlesNumber(), 3);
    // A larger pool keeps them.
    ps.Init(qx::QX_PARTICLE2_BILLBOARD, 8, {}, {});
    EXPECT_EQ(ps.UsedCount(), 3);
}

TEST_F(PooledSystem, RenderSetsItsStatesInOrderAndDrawsTheLiveQuads)
{
    ParticleSystemB8 ps;
    init(ps, 4);
    ps.SetGeneratorSpeed(10);
    ps.SetLifeTime(5);
    frame(20);
    // Nothing is alive yet, so there are no calls; the two updates then emit two particles and age
    // them.
    ps.Render(); // nothing alive: no call
    ps.Update();
    ps.Update();
    dev->clearCalls();
    ps.Render();
    EXPECT_EQ(dev->calls(), (std::vector<std::string>{
                                "SetRenderState(22, 2)",
                                "SetTextureStageState(0, 17, 1)",
                                "SetTextureStageState(0, 16, 1)",
                                "SetTextureStageState(0, 18, 1)",
                                "SetRenderState(27, 1)",
                                "SetRenderState(19, 5)",
                                "SetRenderState(20, 6)",
                                "SetTransform(256)",
                                "SetStreamSource(0, buffer, 36)",
                                "SetIndices(buffer, 0)",
                                "SetVertexShader(706)",
                                "SetTexture(0, none)",
                                "DrawIndexedPrimitive(4, 0, 8, 0, 4)",
                            }));
}

TEST_F(PooledSystem, ScriptFileMustExist)
{
    ParticleSystemB8 ps;
    EXPECT_THROW(ps.InitFromScriptFile(folder() + "/missing.txt"), qx::Error);
}

} // namespace

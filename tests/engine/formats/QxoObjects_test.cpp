// Tests of particle systems and user data in the object container.
#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"
#include "engine/overlay/ParticleStateBlock.h"

using namespace qx;
using namespace qxotest;

namespace {

// Fixture that builds particle states and hands them to systems through the same block format the
// container stores.
class QxoObjectsTest : public QxoTest {
protected:
    // A state with every field set to something other than its default.
    static ParticleSystemState sampleState(float seed)
    {
        ParticleSystemState s;
        s.ParticleCount = 2;
        // Particles holds ParticleCount + 1 slots. Slot 0 is left default, and every loop and
        // comparison starts at 1.
        s.Particles.resize(3);
        for (size_t i = 1; i < s.Particles.size(); ++i) {
            BillboardParticle& p = s.Particles[i];
            // k = seed + i, so seed 1 gives particle 1 k = 2: Position (2, 3, 4), Direction (-2,
            // 0.5, 2), LifeTime 4, Age 1. Different seeds keep systems apart.
            const float k = seed + float(i);
            p.TextureIndex = int16_t(i + 1);
            p.Position = {k, k + 1, k + 2};
            p.Direction = {-k, 0.5f, k};
            p.Color = {0.25f, 0.5f, 0.75f, 1.0f};
            p.LifeTime = k * 2;
            p.Age = k / 2;
            // Only particle 1 is alive, so both values of Alive are exercised.
            p.Alive = i == 1;
        }
        s.Gravity = seed + 9.8f;
        s.BounceFactor = 0.3f;
        s.ActiveCount = 1;
        s.GeneratorSpeed = 40;
        s.ParticleSpeed = 2.5f;
        s.SystemPosition = {1, 2, 3};
        s.SquareSize = 4;
        s.EmitterPosition = {5, 6, 7};
        s.AutoGenerate = true;
        s.AutoVelocity = {0, 1, 0};
        s.AutoRandom = {0.1f, 0.2f, 0.3f};
        s.AutoColor = {1, 0, 0, 1};
        s.AutoLifeTime = 3;
        s.Preset = 2;
        s.Paused = -1;
        s.NoGenerator = 1;
        s.SpeedDecay = 0.9f;
        s.PresetDirection = {0, 0, 1};
        s.PresetTexture = 7;
        s.PresetColor = 0x11223344;
        return s;
    }

    static Bytes block(const ParticleSystemState& s)
    {
        rt::BinaryWriter out;
        ParticleStateBlock::write(out, s);
        return out.bytes();
    }

    // Serialises the state with ParticleStateBlock::write, then reads it back with LoadFromQXO.
    // This is how these tests give a system a state.
    static void load(ParticleSystem8& ps, const ParticleSystemState& s)
    {
        const Bytes bytes = block(s);
        rt::BinaryReader in(bytes);
        ps.LoadFromQXO(in);
    }
};

void expectVec(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    // Exact equality, not a tolerance: the round trip must return the very same floats.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

void expectColor(const QX_COLOR& a, const QX_COLOR& b)
{
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.a, b.a);
}

// Adds two systems, the second one named "Sparks", then user data holding a whole block. The
// reload must return the named system's state field by field, not the first system's and not the
// decoy's.
TEST_F(QxoObjectsTest, AParticleStateComesBackFieldByField)
{
    const ParticleSystemState want = sampleState(1);
    {
        ParticleSystem8 ps;
        load(ps, want);
        ParticleSystem8 other;
        load(other, sampleState(20));
        FileQXO qxo;
        qxo.OpenQXO("sparks.qxo", false);
        qxo.AddParticleSystem(other);
        qxo.AddParticleSystem(ps, "Sparks");
        EXPECT_EQ(lastLog(), "QXO FILE : Add particle system to QXO");
        // User data that holds a whole block is not a particle system.
        const Bytes decoy = block(sampleState(50));
        qxo.AddUserData(300, "", decoy, 0);
    }
    FileQXO qxo;
    qxo.OpenQXO("sparks.qxo");
    int16_t type = 0;
    int32_t length = 0, offset = 0;
    // Chunk 5 is expected to be of type 1000 with length 6, the length of "Sparks".
    qxo.GetChunkDesc(5, type, length, offset);
    EXPECT_EQ(type, 1000);
    EXPECT_EQ(length, 6); // "Sparks"
    const auto loaded = qxo.LoadParticleSystem("ignored");
    ASSERT_TRUE(loaded);
    const ParticleSystemState& got = loaded->State();
    // ASSERTs so that the loop below never indexes past got.Particles.
    ASSERT_EQ(got.ParticleCount, want.ParticleCount);
    ASSERT_EQ(got.Particles.size(), want.Particles.size());
    for (size_t i = 1; i < got.Particles.size(); ++i) {
        const BillboardParticle& a = got.Particles[i];
        const BillboardParticle& b = want.Particles[i];
        EXPECT_EQ(a.TextureIndex, b.TextureIndex) << i;
        expectVec(a.Position, b.Position);
        expectVec(a.Direction, b.Direction);
        expectColor(a.Color, b.Color);
        EXPECT_EQ(a.LifeTime, b.LifeTime) << i;
        EXPECT_EQ(a.Age, b.Age) << i;
        EXPECT_EQ(a.Alive, b.Alive) << i;
    }
    EXPECT_EQ(got.Gravity, want.Gravity);
    EXPECT_EQ(got.BounceFactor, want.BounceFactor);
    EXPECT_EQ(got.ActiveCount, want.ActiveCount);
    EXPECT_EQ(got.GeneratorSpeed, want.GeneratorSpeed);
    EXPECT_EQ(got.ParticleSpeed, want.ParticleSpeed);
    expectVec(got.SystemPosition, want.SystemPosition);
    EXPECT_EQ(got.SquareSize, want.SquareSize);
    expectVec(got.EmitterPosition, want.EmitterPosition);
    EXPECT_EQ(got.AutoGenerate, want.AutoGenerate);
    expectVec(got.AutoVelocity, want.AutoVelocity);
    expectVec(got.AutoRandom, want.AutoRandom);
    expectColor(got.AutoColor, want.AutoColor);
    EXPECT_EQ(got.AutoLifeTime, want.AutoLifeTime);
    EXPECT_EQ(got.Preset, want.Preset);
    EXPECT_EQ(got.Paused, want.Paused);
    EXPECT_EQ(got.NoGenerator, want.NoGenerator);
    EXPECT_EQ(got.SpeedDecay, want.SpeedDecay);
    expectVec(got.PresetDirection, want.PresetDirection);
    EXPECT_EQ(got.PresetTexture, want.PresetTexture);
    EXPECT_EQ(got.PresetColor, want.PresetColor);
}

// With the container opened for writing, LoadParticleSystem returns null. Reading back a container
// without systems gives a new, empty system.
TEST_F(QxoObjectsTest, WithoutParticleSystemsANewSystemOrNothing)
{
    {
        FileQXO qxo;
        qxo.OpenQXO("none.qxo", false);
        EXPECT_EQ(qxo.LoadParticleSystem(""), nullptr);
    }
    FileQXO qxo;
    qxo.OpenQXO("none.qxo");
    const auto ps = qxo.LoadParticleSystem("");
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->State().ParticleCount, 0);
    EXPECT_TRUE(ps->State().Particles.empty());
}

// AddUserData must write an empty chunk of the given type, then a type 1000 chunk holding the name
// followed by the data: 3 + 10 = 13 bytes.
TEST_F(QxoObjectsTest, UserDataIsAnEmptyChunkThenNameAndBytes)
{
    const Bytes data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    {
        FileQXO qxo;
        qxo.OpenQXO("user.qxo", false);
        qxo.AddUserData(1234, "abc", data, 2); // the length is not used
        EXPECT_EQ(lastLog(), "QXO FILE : Add user data to QXO");
        qxo.AddScript("print", "s");
        EXPECT_EQ(lastLog(), "QXO FILE : Add script to QXO");
    }
    FileQXO qxo;
    qxo.OpenQXO("user.qxo");
    ASSERT_EQ(qxo.GetChunkNumber(), 5);
    const int32_t expected[4][2] = {{1, 4}, {1234, 0}, {1000, 13}, {0, 0}};
    int32_t nameOffset = 0;
    // Only the first four of the five entries are checked. The offset of the type 1000 chunk is
    // kept to read its bytes.
    for (int16_t i = 1; i <= 4; ++i) {
        int16_t type = 0;
        // length starts at -1, so an entry that GetChunkDesc leaves unset cannot pass as 0.
        int32_t length = -1, offset = 0;
        qxo.GetChunkDesc(i, type, length, offset);
        EXPECT_EQ(type, expected[i - 1][0]) << i;
        EXPECT_EQ(length, expected[i - 1][1]) << i;
        if (type == 1000) nameOffset = offset;
    }
    const Bytes b = readBytes(file("user.qxo"));
    // Offsets count from 1, hence the -1.
    Bytes stored(b.begin() + nameOffset - 1, b.begin() + nameOffset - 1 + 13);
    Bytes want{'a', 'b', 'c'};
    want.insert(want.end(), data.begin(), data.end());
    EXPECT_EQ(stored, want);
}

TEST_F(QxoObjectsTest, AddsOnAReaderWriteNothing)
{
    {
        FileQXO qxo;
        qxo.OpenQXO("r.qxo", false);
    }
    FileQXO qxo;
    qxo.OpenQXO("r.qxo");
    qxo.AddUserData(300, "n", {1}, 1);
    ParticleSystem8 ps;
    qxo.AddParticleSystem(ps);
    qxo.CloseQXO();
    // 46 bytes is expected to be the size of the empty container written above, unchanged by adds
    // on a reader.
    EXPECT_EQ(readBytes(file("r.qxo")).size(), 46u);
}

} // namespace

// The "BSYS" state block: its size, the round trip, malformed blocks refused, a restored system drawn.
#include "ParticleTestSupport.h"

#include "engine/overlay/ParticleStateBlock.h"
#include "engine/overlay/ParticleSystem8.h"

#include <cstring>
#include <functional>

using namespace particletest;
using qx::ParticleSystem8;

namespace {

// The random source is scripted, so presets build the same state on every run and two saves can be
// compared.
class StateBlock : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        script(std::vector<float>(1000, 0.25f));
    }

    // Serialises a system into a new writer and returns its bytes for byte-for-byte comparison.
    static std::vector<uint8_t> save(const ParticleSystem8& ps)
    {
        rt::BinaryWriter out;
        ps.SaveToQXO(out);
        return out.bytes();
    }

    // A system of n particles with distinct values in every field.
    static void fill(ParticleSystem8& ps, int16_t n)
    {
        // Texture 5 is checked again after loading, as PresetTexture.
        ps.CreateSystemFromPreset(qx::QX_PARTICLE_EXPLOSION, n, {1, 2, 3}, {4, 5, 6}, qx::Texture8{5}, 0);
        ps.SetParticleAutoGenerateMode(true, 0.1f, 0.2f, 0.3f, 0.4f, 7, 8, 9, 10, 11, 12, 13);
        ps.MoveEmettor({14, 15, 16});
        ps.Pause();
        // Indices 0..n inclusive set all n+1 records, each to (i, 2i, 3i), so particle 7 reads
        // back as (7, 14, 21).
        for (int i = 0; i <= n; ++i) ps.SetParticlePosition({float(i), float(2 * i), float(3 * i)}, i);
    }
};

// Overwrites four bytes at an offset in host byte order; used to damage a saved block in place.
void putI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

void putI16(std::vector<uint8_t>& b, size_t at, int16_t v)
{
    std::memcpy(b.data() + at, &v, 2);
}

TEST_F(StateBlock, TenParticlesMakeElevenRecordsIn736Bytes)
{
    ParticleSystem8 ps;
    fill(ps, 10);
    const auto bytes = save(ps);
    // The array count at offset 8 holds n + 1 = 11, one record more than the particle count.
    ASSERT_EQ(bytes.size(), 736u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BSYS");
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 8, 4);
    EXPECT_EQ(count, 11);
}

TEST_F(StateBlock, RoundTripRestoresTheWholeState)
{
    ParticleSystem8 a;
    fill(a, 10);
    const auto bytes = save(a);
    ParticleSystem8 b;
    rt::BinaryReader in(bytes);
    EXPECT_EQ(b.LoadFromQXO(in), 0);
    // The reader stops exactly at the end of the block, and saving the loaded system reproduces it
    // byte for byte.
    EXPECT_EQ(in.position(), bytes.size());
    EXPECT_EQ(save(b), bytes);
    const auto& s = b.State();
    EXPECT_EQ(s.ParticleCount, 10);
    EXPECT_EQ(s.Particles.size(), 11u);
    EXPECT_TRUE(s.AutoGenerate);
    EXPECT_EQ(s.Paused, 1);
    EXPECT_EQ(s.NoGenerator, 1);
    EXPECT_EQ(s.PresetTexture, 5);
    expectVector(s.EmitterPosition, 14, 15, 16);
    expectVector(b.GetParticlePosition(7), 7, 14, 21);
    // Eleven records but ten active particles, because the record count is ParticleCount + 1.
    EXPECT_EQ(b.GetActiveParticlesNumber(), 10);
}

TEST_F(StateBlock, AFreshSystemSavesItsUnsizedArrayAndLoadsIt)
{
    ParticleSystem8 fresh;
    const auto bytes = save(fresh);
    // A never-sized array has no 8-byte descriptor (the count at 8 and the lower bound at 12), so
    // its block is 8 bytes short of FixedBytes.
    EXPECT_EQ(bytes.size(), qx::ParticleStateBlock::FixedBytes - 8);
    ParticleSystem8 b;
    fill(b, 3);
    rt::BinaryReader in(bytes);
    // Loading it over a filled system leaves no particles and brings back the particle speed of 1.
    b.LoadFromQXO(in);
    EXPECT_TRUE(b.State().Particles.empty());
    EXPECT_EQ(b.State().ParticleSpeed, 1.0f);
}

// Offsets in a block of n particles.
constexpr size_t kDims = 6, kCount = 8, kLower = 12, kFirstParticle = 16;
// Records of 52 bytes start at 16 and number n + 1, and ParticleCount lies 8 bytes after the last
// one; for n = 4 that is 16 + 260 + 8 = 284.
size_t particleCountAt(size_t n) { return kFirstParticle + 52 * (n + 1) + 8; }

// One damage case: its name becomes the test name, and damage edits a saved 4-particle block in
// place.
struct Malformed {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
};

class MalformedBlocks : public StateBlock, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedBlocks, AreRefusedAndChangeNothing)
{
    ParticleSystem8 source;
    fill(source, 4);
    auto bytes = save(source);
    GetParam().damage(bytes);
    ParticleSystem8 target;
    // The target has its own two-particle state, so any partial load would show in its next save.
    target.CreateBillboardSystem(2, 2, 1, {}, 0, {});
    const auto before = save(target);
    rt::BinaryReader in(bytes);
    // LoadFromQXO returns 0 here too, so refusal is judged by the unchanged save and by a reader
    // that ends no further than just past the tag.
    EXPECT_EQ(target.LoadFromQXO(in), 0);
    EXPECT_EQ(save(target), before);
    EXPECT_LE(in.position(), 4u);
}

// Each case breaks one rule: the tag, the length, the record count against ParticleCount + 1, the
// array shape of one dimension with lower bound 0, or the 16-bit field at offset 4.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedBlocks,
    ::testing::Values(
        Malformed{"OtherTag", [](auto& b) { b[0] = 'X'; }},
        Malformed{"ThreeBytes", [](auto& b) { b.erase(b.begin() + 3, b.end()); }},
        Malformed{"TruncatedInTheParticles", [](auto& b) { b.erase(b.begin() + kFirstParticle + 52 * 2 + 7, b.end()); }},
        Malformed{"TruncatedInTheSettings", [](auto& b) { b.pop_back(); }},
        Malformed{"CountAboveParticleCountPlusOne",
                  [](auto& b) {
                      // One more record inserted and counted: the array no longer matches ParticleCount.
                      b.insert(b.begin() + kFirstParticle, 52, 0);
                      // Six records are counted while ParticleCount stays 4, which calls for 5.
                      putI32(b, kCount, 6);
                  }},
        Malformed{"ParticleCountBelowTheArray", [](auto& b) { putI32(b, particleCountAt(4), 3); }},
        Malformed{"NegativeParticleCount", [](auto& b) { putI32(b, particleCountAt(4), -1); }},
        Malformed{"NegativeArrayCount", [](auto& b) { putI32(b, kCount, -5); }},
        Malformed{"EmptyArrayForMinusOneParticles",
                  [](auto& b) {
                      // A sized, empty array matches ParticleCount -1, which no system can hold (the fuzzer's find:
                      // it saved as a never-sized array that did not load back).
                      b.erase(b.begin() + kFirstParticle, b.begin() + kFirstParticle + 52 * 5);
                      putI32(b, kCount, 0);
                      // With no records left, ParticleCount sits at 16 + 8 = 24, the offset
                      // particleCountAt(-1) would give.
                      putI32(b, kFirstParticle + 8, -1);
                  }},
        Malformed{"HugeArrayCount",
                  [](auto& b) {
                      putI32(b, kCount, 0x7FFFFFFF);
                      // 0x7FFFFFFE + 1 equals the count, so the two agree; only the length, far
                      // short of so many 52-byte records, can refuse it.
                      putI32(b, particleCountAt(4), 0x7FFFFFFE);
                  }},
        Malformed{"TwoDimensions", [](auto& b) { putI16(b, kDims, 2); }},
        Malformed{"NoArrayForItsParticles",
                  [](auto& b) {
                      // The descriptor and records taken out: the settings follow the dimension count 0.
                      b.erase(b.begin() + kCount, b.begin() + kFirstParticle + 52 * 5);
                      // With the dimension count 0 the array is unsized, yet the settings still
                      // claim 4 particles.
                      putI16(b, kDims, 0);
                  }},
        Malformed{"LowerBoundOne", [](auto& b) { putI32(b, kLower, 1); }},
        Malformed{"UnusedArraySized", [](auto& b) { putI16(b, 4, 1); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(StateBlock, AMalformedBlockIsLogged)
{
    ParticleSystem8 ps;
    const std::vector<uint8_t> bytes = {'B', 'S', 'Y', 'S', 0, 0};
    rt::BinaryReader in(bytes);
    ps.LoadFromQXO(in);
    // A block with the right tag but only two bytes of body is refused and logged once.
    EXPECT_EQ(logCount("PARTICLE : BSYS block refused"), 1);
    const std::vector<uint8_t> other = {'Q', 'X', 'O', 'F'};
    rt::BinaryReader in2(other);
    ps.LoadFromQXO(in2);
    EXPECT_EQ(logCount("PARTICLE : BSYS block refused"), 1) << "another block is not an error";
    // A block with another tag is passed over with no log, and the reader is left just past its
    // four tag bytes.
    EXPECT_EQ(in2.position(), 4u);
}

TEST_F(StateBlock, ARestoredLargerSystemGrowsTheVertexBufferAndDraws)
{
    auto dev = useRecording();
    ParticleSystem8 big;
    big.CreateBillboardSystem(40, 40, 1, {}, 0, {});
    const auto bytes = save(big);
    ParticleSystem8 small;
    small.CreateBillboardSystem(2, 2, 1, {}, 0, {});
    ParticleSystem8 none;
    rt::BinaryReader in(bytes);
    small.LoadFromQXO(in);
    rt::BinaryReader again(bytes);
    // none never had CreateBillboardSystem called, so both systems must build their buffer from
    // the loaded state alone.
    none.LoadFromQXO(again);
    dev->clearCalls();
    small.RenderParticles();
    none.RenderParticles();
    // 960 bytes is 24 for each of the 40 points; each system creates one buffer of that size when
    // it is first rendered.
    EXPECT_EQ(dev->callsStartingWith("CreateVertexBuffer"),
              (std::vector<std::string>{"CreateVertexBuffer(960, 322)", "CreateVertexBuffer(960, 322)"}));
    // Each draw covers all 40 restored particles.
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitive"),
              (std::vector<std::string>{"DrawPrimitive(1, 0, 40)", "DrawPrimitive(1, 0, 40)"}));
    // small ends up with the 960-byte buffer.
    EXPECT_EQ(small.VertexBuffer()->Length(), 960);
}

} // namespace

// Bone controllers at their start: each rests where its value is 0 in its own units (clamped into its range),
// and a turning controller's degrees become radians; man.mdl's head then sits upright on its torso.
#include "ActorTestSupport.h"

#include <cmath>

namespace actortest {
namespace {

constexpr float kPi = 3.141592653f;

struct ControllerRow {
    int32_t type;
    float start, end;
    int32_t index;
    int channel; // the arm's channel it drives: 0..2 position x, y, z; 3..5 rotation x, y, z
};

// The builder's model with a controller table appended and the arm bone's channels wired to it.
std::vector<uint8_t> withControllers(const std::vector<ControllerRow>& rows)
{
    MdlBuilder b;
    std::vector<uint8_t> bytes = b.build();
    const size_t table = bytes.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControllerRow& r = rows[i];
        bytes.resize(bytes.size() + 24, 0);
        const size_t at = table + 24 * i;
        int32_t start = 0, end = 0;
        std::memcpy(&start, &r.start, 4);
        std::memcpy(&end, &r.end, 4);
        // bone 1, type, start, end, rest 0, index
        const int32_t fields[6] = {1, r.type, start, end, 0, r.index};
        for (size_t f = 0; f < 6; ++f) MdlBuilder::put(bytes, at + 4 * f, fields[f]);
        MdlBuilder::put(bytes, b.bones + 112 + 40 + 4 * size_t(r.channel), int32_t(i)); // arm bone
    }
    MdlBuilder::put(bytes, 72, int32_t(bytes.size()));
    MdlBuilder::put(bytes, 148, int32_t(rows.size()));
    MdlBuilder::put(bytes, 152, int32_t(table));
    return bytes;
}

class StudioControllers : public ActorTest {
protected:
    std::shared_ptr<Actor8> load(const std::vector<uint8_t>& bytes, const std::string& name)
    {
        auto a = Actor8::create();
        a->Load(writeFile(name, bytes));
        EXPECT_EQ(a->ModelKind(), QX_MODEL_HALFLIFE_MDL);
        return a;
    }
};

// Turning about z over -30..30, lifting along y over 0..5, moving along x over -10..-2 (never 0) and a mouth
// moving along z over -3..9.
TEST_F(StudioControllers, EachStartsWhereItsValueIsZeroClampedIntoItsRange)
{
    auto a = load(withControllers({{32, -30, 30, 0, 5}, {2, 0, 5, 1, 1}, {1, -10, -2, 2, 0}, {4, -3, 9, 4, 2}}),
                  "controllers.mdl");
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.ControllerValues.size(), 4u);
    EXPECT_EQ(m.ControllerValues[0], 128.0f); // 127.5 rounded to even
    EXPECT_EQ(m.ControllerValues[1], 0.0f);
    EXPECT_EQ(m.ControllerValues[2], 255.0f); // the end nearest 0
    EXPECT_EQ(m.ControllerValues[3], 16.0f);  // a quarter of the mouth's 64

    a->SetupBones(1.0f);
    const float turn = (1.0f - 128.0f / 255.0f) * -30.0f + 128.0f / 255.0f * 30.0f; // 0.1176 degrees
    ASSERT_EQ(m.ControllerAdjustments.size(), 4u);
    EXPECT_NEAR(m.ControllerAdjustments[0], turn * kPi / 180.0f, 1e-7);
    EXPECT_EQ(m.ControllerAdjustments[1], 0.0f);
    EXPECT_EQ(m.ControllerAdjustments[2], -2.0f);
    EXPECT_EQ(m.ControllerAdjustments[3], 0.0f);

    // The arm: rotated about z by its own 1.0 plus the small turn, at x 18 - 2, not lifted, not moved in z.
    const QX_MATRIX& t = m.BoneTable.Entries[1].Transform;
    const float angle = 1.0f + turn * kPi / 180.0f;
    const float want[4][4] = {{std::cos(angle), std::sin(angle), 0, 0},
                              {-std::sin(angle), std::cos(angle), 0, 0},
                              {0, 0, 1, 0},
                              {16, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.m[r][k], want[r][k], 1e-5) << "row " << r << " column " << k;
}

TEST_F(StudioControllers, ARangeOfOneValueKeepsTheUsualStart)
{
    auto a = load(withControllers({{2, 3, 3, 0, 1}, {1, 4, 4, 3, 0}}), "flat.mdl");
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.ControllerValues.size(), 2u);
    EXPECT_EQ(m.ControllerValues[0], 128.0f);
    EXPECT_EQ(m.ControllerValues[1], 0.0f);
}

// man.mdl's neck carries a turn about y (-60..60), a turn about z (-45..45) and a lift (0..5): at the start
// the head stands within a hair of where it stands with no controller at all.
TEST_F(StudioControllers, ManMdlsHeadRestsUprightOnItsTorso)
{
    const std::string file = qxtest::sampleFile(manFolder() + "man.mdl");
    ASSERT_FALSE(file.empty());
    auto man = Actor8::create();
    man->Load(file);
    auto bare = Actor8::create();
    bare->Load(file);
    ASSERT_EQ(man->ModelKind(), QX_MODEL_HALFLIFE_MDL);
    const MDLBlock& m = man->StudioModel();
    ASSERT_EQ(m.ControllerValues.size(), 3u);
    EXPECT_EQ(m.ControllerValues[0], 128.0f);
    EXPECT_EQ(m.ControllerValues[1], 128.0f);
    EXPECT_EQ(m.ControllerValues[2], 0.0f);
    bare->StudioModel().Header.NumBoneControllers = 0; // no adjustment is computed
    man->SetupBones(1.0f);
    bare->SetupBones(1.0f);
    size_t neck = 0;
    while (neck < m.Bones.size() && m.Bones[neck].Name.rfind("Neck", 0) != 0) ++neck;
    ASSERT_LT(neck, m.BoneTable.Entries.size());
    const QX_MATRIX& with = m.BoneTable.Entries[neck].Transform;
    const QX_MATRIX& without = bare->StudioModel().BoneTable.Entries[neck].Transform;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(with.m[r][k], without.m[r][k], r == 3 ? 0.02f : 0.01f) << "row " << r << " column " << k;
}

// A controller of index 3 is not the mouth: it rests at 0 on the 0..255 scale (moving along z over -6..2) while
// the mouth beside it (index 4, moving along y over -3..9) rests at 0 on its 0..64 scale and opens its range.
TEST_F(StudioControllers, TheMouthOpensItsRangeAndIndexThreeIsNoMouth)
{
    auto a = load(withControllers({{4, -6, 2, 3, 2}, {2, -3, 9, 4, 1}}), "mouth.mdl");
    const MDLBlock& m = a->StudioModel();
    ASSERT_EQ(m.ControllerValues.size(), 2u);
    const QX_MATRIX& arm = m.BoneTable.Entries.at(1).Transform;
    const struct {
        const char* what;
        float mouth;      // the setting given, or none
        float y, z;       // where the arm stands then
    } cases[] = {
        {"at rest", -1, 0, -0.0078f}, // 191 of 255 over -6..2
        {"mouth open", 64, 9, -0.0078f},
        {"mouth half open", 32, 3, -0.0078f},
        {"mouth past open", 100, 9, -0.0078f},
        {"mouth shut", 0, -3, -0.0078f},
    };
    for (const auto& c : cases) {
        if (c.mouth >= 0) a->SetMouthController(c.mouth);
        a->SetupBones(1.0f);
        EXPECT_NEAR(arm.m[3][1], c.y, 1e-4) << c.what;
        EXPECT_NEAR(arm.m[3][2], c.z, 1e-4) << c.what;
    }
    // The index-3 controller set half way along its own 0..255 scale stands half way along its range.
    a->SetProgrammicController(0, 127.5f);
    a->SetupBones(1.0f);
    EXPECT_NEAR(arm.m[3][2], -2, 1e-4);
    EXPECT_TRUE(a->GetModelInfo().MouthController);
    EXPECT_FALSE(load(withControllers({{4, -6, 2, 3, 2}}), "no mouth.mdl")->GetModelInfo().MouthController);
}

} // namespace
} // namespace actortest

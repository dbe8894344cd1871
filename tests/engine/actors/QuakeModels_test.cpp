// MD2 and MD3 actors: loading (sample models and damaged files), the MD2 animation table, frame advance,
// MD3 tags with attached actors, and drawing offscreen.
#include "ActorTestSupport.h"
#include "QuakeModelBuilder.h"

#include "engine/actors/MD2Reader.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "tests/support/ZipMember.h"

#include <cmath>

namespace actortest {
namespace {

constexpr uint32_t kQuakeBlue = 0xFF0000FF;

class QuakeModels : public ActorTest {
protected:
    // Each load uses a fresh actor and returns it even when the kind check fails, so a test can
    // still inspect what it holds. Refused files are expected with kind 0.
    std::shared_ptr<Actor8> load(const std::string& path, int16_t kind)
    {
        auto a = Actor8::create();
        a->Load(path);
        EXPECT_EQ(a->ModelKind(), kind) << path;
        return a;
    }
    std::shared_ptr<Actor8> loadBytes(const std::vector<uint8_t>& bytes, const std::string& name, int16_t kind)
    {
        return load(writeFile(name, bytes), kind);
    }
    static std::string pak0() { return qxtest::sampleFile("games/openarena/baseoa/pak0.pk3"); }
    std::string sarge(const std::string& part) { return qxtest::zipMember(pak0(), "models/players/sarge/" + part + ".md3"); }
    // The elapsed time must be set before Render, because the tests see Render move the frame by
    // that time. At speed 1 the MD3 frame gains 2.5 over 250 ms, so the frames run at ten per
    // second.
    void step(Actor8& a, int32_t ms)
    {
        engineState().core.TimeElapsed = ms;
        a.Render();
    }
};

using Table = std::vector<MD2Animation>;

// The reader's table always ends with one entry whose name is empty, so it holds one more entry
// than `want`. Only the named entries are compared field by field.
void expectTable(const Table& got, const std::vector<std::tuple<std::string, int32_t, int32_t>>& want)
{
    ASSERT_EQ(got.size(), want.size() + 1);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Name, std::get<0>(want[i])) << i;
        EXPECT_EQ(got[i].StartFrame, std::get<1>(want[i])) << i;
        EXPECT_EQ(got[i].EndFrame, std::get<2>(want[i])) << i;
    }
    EXPECT_EQ(got.back().Name, "");
}

// Only two digits come off the end: "pain101" keeps "pain1", while "12" loses both digits and
// leaves an empty name.
TEST_F(QuakeModels, BaseNamesDropTwoTrailingDigitsAtMost)
{
    for (const auto& [name, base] : std::vector<std::pair<std::string, std::string>>{
             {"stand1", "stand"}, {"stand40", "stand"}, {"pain101", "pain1"}, {"run001", "run0"}, {"x", "x"},
             {"12", ""}, {"", ""}, {"crdeth5", "crdeth"}}) {
        EXPECT_EQ(MD2Reader::baseName(name), base) << name;
    }
}

TEST_F(QuakeModels, SydneyLoadsWithItsAnimationTable)
{
    auto a = load(qxtest::sampleFile("assimp/models/MD2/sydney.md2"), QX_MODEL_QUAKE_MD2);
    const MD2Block& m = a->MD2Model();
    EXPECT_EQ(m.Frames.size(), 198u);
    EXPECT_EQ(m.VertexCount, 342);
    EXPECT_EQ(m.VertexIndices.size(), size_t(m.TriangleCount) * 3);
    // Each run ends on the frame where the next run starts. The last run ends at 197, which is one
    // less than the 198 frames.
    expectTable(m.Animations, {{"stand", 0, 40}, {"run0", 40, 46}, {"attack", 46, 54}, {"pain", 54, 66},
                               {"jump", 66, 72}, {"flip", 72, 84}, {"salute", 84, 95}, {"taunt0", 95, 112},
                               {"wave", 112, 123}, {"point", 123, 135}, {"crstnd", 135, 154}, {"crwalk", 154, 160},
                               {"crattak", 160, 169}, {"crpain", 169, 173}, {"crdeth", 173, 178}, {"death", 178, 197}});
    EXPECT_FLOAT_EQ(m.EndFrame, 197);
    EXPECT_NE(log().find("MD2 Loader"), std::string::npos);
}

// Because at most two digits are dropped, pain1, pain2 and pain3 stay three separate runs rather
// than merging into one "pain".
TEST_F(QuakeModels, FaerieKeepsItsNumberedPainAndDeathRunsApart)
{
    auto a = load(qxtest::sampleFile("assimp/models/MD2/faerie.md2"), QX_MODEL_QUAKE_MD2);
    expectTable(a->MD2Model().Animations,
                {{"stand", 0, 40}, {"run", 40, 46}, {"attack", 46, 54}, {"pain1", 54, 58}, {"pain2", 58, 62},
                 {"pain3", 62, 66}, {"jump", 66, 72}, {"flip", 72, 84}, {"salute", 84, 95}, {"taunt", 95, 112},
                 {"wave", 112, 123}, {"point", 123, 135}, {"crstnd", 135, 154}, {"crwalk", 154, 160},
                 {"crattak", 160, 169}, {"crpain", 169, 173}, {"crdeath", 173, 178}, {"death1", 178, 184},
                 {"death2", 184, 190}, {"death3", 190, 197}});
}

TEST_F(QuakeModels, NamedRunsAnimateAndWrapToTheirStart)
{
    auto dev = useRecordingDevice();
    auto a = load(qxtest::sampleFile("assimp/models/MD2/sydney.md2"), QX_MODEL_QUAKE_MD2);
    // "RUN" selects the run0 entry, so its start frame of 40 becomes the current frame.
    a->SetAnimationName("RUN");
    EXPECT_FLOAT_EQ(a->GetFrame(), 40);
    a->SetSpeed(10); // frames per second
    // 250 ms at 10 frames a second adds 2.5 frames: 40 becomes 42.5.
    step(*a, 250);
    EXPECT_FLOAT_EQ(a->GetFrame(), 42.5f);
    // 400 ms adds 4 more, giving 46.5, which is past the run's end of 46. The frame goes back to
    // the start, 40, and the leftover half frame is dropped.
    step(*a, 400);
    EXPECT_FLOAT_EQ(a->GetFrame(), 40); // 46.5 lies past the run's end frame
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP").size(), 2u);
    a->SetAnimationName("nothing like it");
    EXPECT_FLOAT_EQ(a->GetFrame(), 40);
    // An index past the table throws. -1 is accepted instead and gives back the whole model's end
    // frame of 197.
    EXPECT_THROW(a->SetAnimation(99), Error);
    a->SetAnimation(-1);
    EXPECT_FLOAT_EQ(a->MD2Model().EndFrame, 197);
}

TEST_F(QuakeModels, Md2FramesBlendOnTheProcessor)
{
    auto dev = useRecordingDevice();
    auto a = loadBytes(buildMd2({"a01", "a02", "a03", "b01"}), "m.md2", QX_MODEL_QUAKE_MD2);
    // The frames a01..a03 form run "a". b01 stands alone, so it gets no entry of its own, and "a"
    // ends on its frame, 3.
    expectTable(a->MD2Model().Animations, {{"a", 0, 3}});
    const MDLModelInfo info = a->GetModelInfo();
    EXPECT_EQ(info.ModelType, QX_MODEL_QUAKE_MD2);
    EXPECT_EQ(info.NumSequences, 1);
    // The empty entry is counted among the sequences but not in NumSequences.
    ASSERT_EQ(info.Sequences.size(), 2u);
    EXPECT_EQ(info.Sequences[0].Name, "a");
    EXPECT_EQ(info.Sequences[0].NumFrames, 3);
    EXPECT_EQ(info.NumBodyPart, 1);
    // At speed 0 a fractional frame of 1.25 stays put, yet the model is still drawn, with one
    // DrawPrimitiveUP call.
    a->SetSpeed(0);
    a->SetFrame(1.25f);
    step(*a, 100);
    EXPECT_FLOAT_EQ(a->GetFrame(), 1.25f);
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP").size(), 1u);
    // A NaN frame goes back to 0 on the next step.
    a->SetFrame(std::nanf(""));
    step(*a, 100);
    EXPECT_FLOAT_EQ(a->GetFrame(), 0);
    a->SetSkinMD2(Texture8{});
    EXPECT_EQ(a->MD2Model().Skin, 0);
}

TEST_F(QuakeModels, OneFrameMd2HasOnlyTheEmptyEntry)
{
    auto a = loadBytes(buildMd2({"still01"}), "one.md2", QX_MODEL_QUAKE_MD2);
    expectTable(a->MD2Model().Animations, {});
}

TEST_F(QuakeModels, DamagedMd2FilesAreRefusedAndLeaveTheActorAlone)
{
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const std::vector<uint8_t> good = buildMd2({"a01", "a02"});
    // Each case overwrites one header int32 of a good two-frame file. The offsets follow
    // buildMd2's field order: 16 is the frame size, 24 the vertices, 28 the texture coordinates,
    // 32 the triangles, 40 the frames, 48 and 56 the texture and frame offsets. A frame size of 20
    // is below the 40 bytes of a frame's scale, move and name, and a vertex count of 2 is below
    // the triangle's index 2.
    for (const Case c : {Case{"frame size past the decoder", 16, 9000}, Case{"frame size too small", 16, 20},
                         Case{"huge frame count", 40, 0x7FFFFFFF}, Case{"no frames", 40, 0},
                         Case{"huge triangle count", 32, 0x10000000}, Case{"negative vertices", 24, -4},
                         Case{"texture offset past the end", 48, 1 << 30}, Case{"negative frame offset", 56, -8},
                         Case{"vertex count above the triangles' range", 24, 2},
                         Case{"texture coordinates fewer than used", 28, 1}}) {
        std::vector<uint8_t> bytes = good;
        putI32(bytes, c.offset, c.value);
        auto a = loadBytes(bytes, "bad.md2", 0);
        EXPECT_EQ(a->ModelKind(), 0) << c.what;
        EXPECT_TRUE(a->MD2Model().Frames.empty()) << c.what;
    }
    // Cut inside the magic, inside the header, and one byte short of the end.
    for (size_t cut : {size_t(4), size_t(60), good.size() - 1}) {
        auto a = loadBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), "cut.md2", 0);
        EXPECT_EQ(a->ModelKind(), 0) << cut;
    }
}

TEST_F(QuakeModels, SargeLoadsAndTheHeadFollowsTheTorsoTag)
{
    // The camera looks along -x from (70, 0, 10), so the three parts, stacked along z, are seen
    // from the side.
    auto dev = useGlDevice(128, 96);
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(70, 0, 10, 0, 0, 10); // from the side: the models stand along z
    auto lower = load(sarge("lower"), QX_MODEL_QUAKE_MD3);
    auto upper = load(sarge("upper"), QX_MODEL_QUAKE_MD3);
    auto head = load(sarge("head"), QX_MODEL_QUAKE_MD3);
    EXPECT_EQ(lower->MD3Model().FrameCount, 213);
    EXPECT_EQ(upper->MD3Model().TagCount, 2);
    EXPECT_EQ(upper->MD3Model().Tags[1].Frames.size(), 156u);
    // The shader names name no image files here: the surfaces draw untextured.
    for (const auto* a : {&lower, &upper, &head}) {
        for (const MD3Surface& s : (*a)->MD3Model().Surfaces) EXPECT_EQ(s.Texture, 0);
    }
    // The torso has two tags, indices 0 and 1, so tag 2 throws.
    EXPECT_THROW(head->AttachTo(upper, 2), Error);
    upper->AttachTo(lower, 0);
    head->AttachTo(upper, 1);
    EXPECT_EQ(upper->MD3Model().Tags[1].LinkedSlot, head->GetIndex());
    upper->SetSpeed(1);
    // 250 ms at speed 1 takes the torso to frame 2.5. The tag matrix it produces is therefore
    // blended between two frames.
    engineState().core.TimeElapsed = 250;
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, kQuakeBlue, 1.0f, 0);
    dev->BeginScene();
    for (const auto& a : {lower, upper, head}) a->Render();
    dev->EndScene();
    const gfx::SurfaceData s = dev->ReadBackBuffer();
    // The torso's tag at its current (blended) frame places the head.
    QX_MATRIX expected;
    // The tag matrix comes first and the torso's world second: the head sits at the tag's place
    // inside the torso's frame.
    QXMath::MultiplyMatrix(expected, upper->MD3Model().Tags[1].Matrix, upper->WorldMatrix());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(head->WorldMatrix().m[r][c], expected.m[r][c]);
    EXPECT_NE(upper->MD3Model().Tags[1].Matrix.m[3][2], 0.0f);
    EXPECT_FLOAT_EQ(upper->GetFrame(), 2.5f);
    // Every fourth pixel of 128 x 96 gives 768 samples. More than 40 of them must differ from the
    // clear colour, and the corner at (1, 1) must stay clear.
    int drawn = 0;
    for (int y = 0; y < 96; y += 4)
        for (int x = 0; x < 128; x += 4) drawn += qxtest::rgb32(s, x, y) != (kQuakeBlue & 0xFFFFFF);
    EXPECT_GT(drawn, 40) << drawn;
    EXPECT_EQ(qxtest::rgb32(s, 1, 1), kQuakeBlue & 0xFFFFFF);
}

TEST_F(QuakeModels, APlayerAwayFromTheOriginIsCulledByItsOwnPlace)
{
    auto dev = useRecordingDevice();
    auto scene = Scene8::create();
    scene->SetViewFrustum(60, 1000);
    // The camera sees the player at (500, 0, 0) and not the world origin behind it.
    scene->SetCamera(430, 0, 10, 500, 0, 10);
    // The frustum planes must be rebuilt after SetCamera, or the cull would test against the
    // previous camera.
    QuillmarenGlobal::UpdateFrustumPlanes();
    auto lower = load(sarge("lower"), QX_MODEL_QUAKE_MD3);
    lower->SetPosition(500, 0, 0);
    // What the last mesh drawn left as the device's world transform.
    engineState().core.DeviceWorldTransform = QX_MATRIX{};
    lower->Render();
    EXPECT_FALSE(dev->callsStartingWith("DrawPrimitiveUP").empty());
    dev->clearCalls();
    // At -500 the player lies behind a camera standing at x 430 and looking toward +x.
    lower->SetPosition(-500, 0, 0);
    lower->Render();
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitiveUP").empty()) << "behind the camera";
}

TEST_F(QuakeModels, ATagCarrierWithoutSurfacesStillMovesItsTag)
{
    auto dev = useRecordingDevice();
    auto hand = load(qxtest::zipMember(pak0(), "models/weapons2/shotgun/shotgun_hand.md3"), QX_MODEL_QUAKE_MD3);
    EXPECT_EQ(hand->MD3Model().SurfaceCount, 0);
    EXPECT_EQ(hand->MD3Model().FrameCount, 30);
    EXPECT_EQ(hand->GetModelInfo().Sequences[0].NumFrames, 30);
    hand->SetSpeed(1);
    // A model with no surfaces still advances 150 ms into 1.5 frames, so attached actors can
    // follow its tags, but nothing is drawn.
    step(*hand, 150);
    EXPECT_FLOAT_EQ(hand->GetFrame(), 1.5f);
    EXPECT_TRUE(dev->callsStartingWith("DrawPrimitiveUP").empty());
}

TEST_F(QuakeModels, Md3FramesWrapAtTheEndAndShortSurfacesHoldTheirLastFrame)
{
    auto dev = useRecordingDevice();
    // Four frames, two tags per frame and four surface frames.
    auto a = loadBytes(buildMd3(4, 2, 4), "m.md3", QX_MODEL_QUAKE_MD3);
    a->SetSpeed(1);
    a->SetFrame(3.5f);
    // 3.5 plus half a frame reaches exactly 4, the frame count. That wraps to 0 rather than
    // staying at 4.
    step(*a, 50); // lands on the end frame exactly
    EXPECT_FLOAT_EQ(a->GetFrame(), 0);
    step(*a, 150);
    EXPECT_FLOAT_EQ(a->GetFrame(), 1.5f);
    // Tag 1 at frame 1.5 lies halfway between origins (1, 1, 0) and (1, 2, 0).
    EXPECT_FLOAT_EQ(a->MD3Model().Tags[1].Matrix.m[3][0], 1);
    EXPECT_FLOAT_EQ(a->MD3Model().Tags[1].Matrix.m[3][1], 1.5f);
    EXPECT_FLOAT_EQ(a->MD3Model().Tags[1].Matrix.m[0][0], 1);
    EXPECT_EQ(dev->callsStartingWith("DrawPrimitiveUP").size(), 2u);
    a->SetFrame(std::nanf(""));
    step(*a, 10);
    EXPECT_FLOAT_EQ(a->GetFrame(), 0);

    // With a single frame, a one-frame model holds 0.25 even after 500 ms at speed 1.
    auto single = loadBytes(buildMd3(1, 1, 1), "one.md3", QX_MODEL_QUAKE_MD3);
    single->SetSpeed(1);
    single->SetFrame(0.25f);
    step(*single, 500);
    EXPECT_FLOAT_EQ(single->GetFrame(), 0.25f);
}

TEST_F(QuakeModels, Md3TexturesAreSetPerSurface)
{
    auto a = loadBytes(buildMd3(2, 0, 2), "m.md3", QX_MODEL_QUAKE_MD3);
    Texture8 t;
    t.Slot = 5;
    // The model has only surface 0, so asking for surface 7 changes nothing. With no surface
    // given, surface 0 takes slot 5.
    a->SetMD3Texture(t, 7);
    EXPECT_EQ(a->MD3Model().Surfaces[0].Texture, 0);
    a->SetMD3Texture(t);
    EXPECT_EQ(a->MD3Model().Surfaces[0].Texture, 5);
}

TEST_F(QuakeModels, DamagedMd3FilesAreRefusedAndLeaveTheActorAlone)
{
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const std::vector<uint8_t> good = buildMd3(2, 1, 2);
    // The surface starts after the 108-byte header, two 56-byte frames and two frames of one
    // 112-byte tag: 108 + 112 + 224 = 444.
    const size_t surface = 108 + 56 * 2 + 112 * 2;
    // The header offsets are 76 frames, 80 tags, 84 surfaces, 92 frame offset, 96 tag offset and
    // 100 surface offset. Surface-relative offsets are 72 frames, 76 shaders, 80 vertices, 88
    // triangle offset and 104 end. An end of 107 falls inside the surface's own 108-byte header.
    for (const Case c : {Case{"huge frame count", 76, 0x7FFFFFFF}, Case{"negative tags", 80, -1},
                         Case{"huge surface count", 84, 30000}, Case{"frame offset past the end", 92, 1 << 30},
                         Case{"tag offset negative", 96, -112}, Case{"surface offset past the end", 100, 1 << 20},
                         Case{"surface with no frames", surface + 72, 0},
                         Case{"surface frames past the data", surface + 72, 1000},
                         Case{"huge shader count", surface + 76, 0x01000000},
                         Case{"huge vertex count", surface + 80, 0x10000000},
                         Case{"vertex count below the triangle's index", surface + 80, 2},
                         Case{"triangles past the end", surface + 88, 1 << 24},
                         Case{"surface end going backwards", surface + 104, -100},
                         Case{"surface end inside its own header", surface + 104, 107}}) {
        std::vector<uint8_t> bytes = good;
        putI32(bytes, c.offset, c.value);
        auto a = loadBytes(bytes, "bad.md3", 0);
        EXPECT_EQ(a->ModelKind(), 0) << c.what;
        EXPECT_TRUE(a->MD3Model().Surfaces.empty()) << c.what;
    }
    // Cut inside the magic, inside the header before the offsets, and one byte short of the end.
    for (size_t cut : {size_t(4), size_t(100), good.size() - 1}) {
        auto a = loadBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), "cut.md3", 0);
        EXPECT_EQ(a->ModelKind(), 0) << cut;
    }
}

} // namespace
} // namespace actortest

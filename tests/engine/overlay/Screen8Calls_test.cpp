// Screen8 on the recording device: the 2D block's states, own blocks, texture binding, circles, sprites.
#include "OverlayTestSupport.h"

#include "engine/core/Error.h"
#include "engine/overlay/Screen8.h"

using namespace overlaytest;
using qx::Screen8;

namespace {

// Each test records calls on the recording device and draws through its own Screen8, so the
// screen's block and texture state start fresh.
class Screen8Calls : public OverlayTest {
protected:
    void SetUp() override { rec = useRecording(); }
    std::shared_ptr<RecordingDevice> rec;
    Screen8 screen;
};

TEST_F(Screen8Calls, Begin2DSetsItsStatesInOrder)
{
    rec->clearCalls();
    screen.Begin2D();
    // The eight state calls are compared exactly, values and order as recorded; the texture is
    // unbound first, and CurrentTexture then reads -1 because none is bound.
    const std::vector<std::string> expected = {
        "SetTexture(0, none)",     "SetRenderState(137, 0)", "SetVertexShader(452)", "SetRenderState(27, 1)",
        "SetRenderState(15, 1)",   "SetRenderState(22, 1)",  "SetRenderState(20, 6)", "SetRenderState(19, 5)"};
    EXPECT_EQ(rec->calls(), expected);
    EXPECT_EQ(screen.In2D(), 1);
    EXPECT_EQ(screen.CurrentTexture(), -1);
    screen.End2D();
    EXPECT_EQ(screen.In2D(), 0);
}

TEST_F(Screen8Calls, BoxOutsideABlockOpensAndClosesItsOwn)
{
    rec->clearCalls();
    screen.DrawBox(10, 10, 20, 20, -1);
    // With no block open, DrawBox makes exactly one draw and sets state 15 once, so it opened a
    // block of its own, and In2D is 0 afterwards because it closed it.
    EXPECT_EQ(rec->callsStartingWith("DrawPrimitiveUP"), std::vector<std::string>{"DrawPrimitiveUP(3, 4, 32)"});
    EXPECT_EQ(rec->callsStartingWith("SetRenderState(15").size(), 1u);
    EXPECT_EQ(screen.In2D(), 0);
}

TEST_F(Screen8Calls, LineBetweenTwoTexturesMakesTheSecondBindAgain)
{
    const auto t = texture(1, 1, {0xFFFFFFFFu});
    screen.Begin2D();
    rec->clearCalls();
    screen.DrawTexture(t, 0, 0, 4, 4);
    screen.DrawTexture(t, 0, 0, 4, 4); // same texture: no second bind
    // The line unbinds the texture, which is the single "none" counted, so the third DrawTexture
    // must bind again, giving two binds in all.
    screen.DrawLine(0, 0, 4, 4, -1);
    screen.DrawTexture(t, 0, 0, 4, 4);
    int binds = 0, unbinds = 0;
    for (const auto& c : rec->callsStartingWith("SetTexture(0, ")) (c == "SetTexture(0, none)" ? unbinds : binds)++;
    EXPECT_EQ(binds, 2);
    EXPECT_EQ(unbinds, 1);
    EXPECT_EQ(screen.In2D(), 1);
}

TEST_F(Screen8Calls, CircleStepsGiveItsSegments)
{
    struct Case {
        int16_t steps;
        const char* draw;
    };
    // The second number of each draw follows the step count for 4, 12 and 7, while 719 steps still
    // give 360.
    for (const Case c : {Case{4, "DrawPrimitiveUP(3, 4, 32)"}, Case{12, "DrawPrimitiveUP(3, 12, 32)"},
                         Case{7, "DrawPrimitiveUP(3, 7, 32)"}, Case{719, "DrawPrimitiveUP(3, 360, 32)"}}) {
        rec->clearCalls();
        screen.DrawCircle(50, 50, 10, c.steps, -1);
        EXPECT_EQ(rec->callsStartingWith("DrawPrimitiveUP"), std::vector<std::string>{c.draw}) << c.steps;
    }
}

TEST_F(Screen8Calls, CircleStepsOutOfRangeFailBeforeDrawing)
{
    rec->clearCalls();
    // Steps of 0, 720 and -3 throw, and no draw is recorded, so the check runs before any vertex
    // goes out; 719 in the test above is accepted.
    EXPECT_THROW(screen.DrawCircle(0, 0, 5, 0), qx::Error);
    EXPECT_THROW(screen.DrawCircle(0, 0, 5, 720), qx::Error);
    EXPECT_THROW(screen.DrawCircle(0, 0, 5, -3), qx::Error);
    EXPECT_TRUE(rec->callsStartingWith("DrawPrimitiveUP").empty());
}

TEST_F(Screen8Calls, BlendingModeStaysForLaterOwnBlocks)
{
    // SetBlendingMode opens a block itself, as In2D shows; the later checks find its two values of
    // 2 again in a box drawn after End2D.
    screen.SetBlendingMode(2, 2, false);
    EXPECT_EQ(screen.In2D(), 1);
    screen.End2D();
    rec->clearCalls();
    screen.DrawFilledBox(0, 0, 5, 5, -1, true);
    const auto& calls = rec->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(27, 0)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(19, 2)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(20, 2)"), calls.end());
}

TEST_F(Screen8Calls, WorldLineLeavesTheLitFormatAndNextBoxSetsItsOwn)
{
    screen.Begin2D();
    screen.DrawLine3D(0, 0, 0, 1, 1, 1, -1);
    // DrawLine3D leaves the colour-vertex format set, and the next 2D box sets the screen-vertex
    // format again instead of relying on what is there.
    EXPECT_EQ(rec->GetVertexShader(), static_cast<uint32_t>(FVF_COLORVERTEX));
    EXPECT_EQ(rec->callsStartingWith("DrawPrimitiveUP").back(), "DrawPrimitiveUP(2, 1, 36)");
    screen.End2D();
    screen.DrawFilledBox(0, 0, 5, 5, -1);
    EXPECT_EQ(rec->GetVertexShader(), static_cast<uint32_t>(FVF_SCREENVERTEX));
}

TEST_F(Screen8Calls, SpritesAreNamedBySlotAndRangeChecked)
{
    // Slots start at 1 and each sprite is named "Sprite" plus its slot.
    EXPECT_EQ(screen.LoadSprite("a.bmp"), 1);
    EXPECT_EQ(screen.LoadSprite("b.bmp"), 2);
    const auto& table = qx::engineState().overlay.SpriteTable;
    EXPECT_EQ(table[1].Name, "Sprite 1");
    EXPECT_EQ(table[2].Name, "Sprite 2");
    screen.RotateSprite(1, 16, 16, 180);
    // A turn of 180 is stored as 3.14, not as a full-precision pi.
    EXPECT_FLOAT_EQ(table[1].Angle, 3.14f);
    screen.ScaleSprite(2, 2, 3);
    EXPECT_FLOAT_EQ(table[2].Scale.y, 3.0f);
    // Slot 3 was never loaded and -1 is below the range, so both calls throw.
    EXPECT_THROW(screen.SetSpriteColor(3, 0), qx::Error);
    EXPECT_THROW(screen.DrawSprite(-1, 0, 0), qx::Error);
}

TEST_F(Screen8Calls, TheSpriteTableFillsToItsLastSlotAndRefusesOneMore)
{
    // The loop stops at 32767, the largest int16_t, which is the type LoadSprite returns.
    for (int32_t i = 1; i <= 32767; ++i) {
        const int16_t slot = screen.LoadSprite("a.bmp");
        if (slot != i) FAIL() << "sprite " << i << " took slot " << slot;
    }
    const auto& overlay = qx::engineState().overlay;
    EXPECT_EQ(overlay.SpriteTable[32767].Name, "Sprite 32767");
    try {
        screen.LoadSprite("b.bmp", "more");
        ADD_FAILURE() << "a slot past 32767 was handed out";
    } catch (const qx::Error& e) {
        // The sprite past the last slot throws Error code 6 and changes nothing: the count, the
        // table of 32768 entries and the last name all stay as they were.
        EXPECT_EQ(e.code(), 6);
    }
    EXPECT_EQ(overlay.SpriteCount, 32767);
    EXPECT_EQ(overlay.SpriteTable.size(), 32768u);
    EXPECT_EQ(overlay.SpriteTable[32767].Name, "Sprite 32767");
}

TEST_F(Screen8Calls, AFontListAtTheLargestCountRefusesOneMoreFont)
{
    auto& overlay = qx::engineState().overlay;
    // Both counts start at INT32_MAX, so adding one more font would overflow; creation throws
    // instead, and neither the counts nor the lists grow.
    overlay.UserFontCount = INT32_MAX;
    overlay.TextureFontCount = INT32_MAX;
    EXPECT_THROW(screen.CreateUserFont("u", "DejaVu Sans", 10, false, false, false), qx::Error);
    EXPECT_THROW(screen.CreateTextureFont("t", "DejaVu Sans", 10), qx::Error);
    EXPECT_EQ(overlay.UserFontCount, INT32_MAX) << "the count does not wrap";
    EXPECT_EQ(overlay.TextureFontCount, INT32_MAX);
    EXPECT_EQ(overlay.UserFontList.size(), 1u);
    EXPECT_EQ(overlay.TextureFontList.size(), 1u);
    // The counts are put back to 0 after the test.
    overlay.UserFontCount = 0;
    overlay.TextureFontCount = 0;
}

TEST_F(Screen8Calls, UnknownFontNameIsClearedAndTheSceneFontDraws)
{
    std::vector<std::string> drawn;
    // The hook collects each text that falls back to the scene's own text drawing.
    qx::engineState().overlay.hooks.SceneDrawText = [&](const std::string& t, int32_t, int32_t, int32_t) {
        drawn.push_back(t);
    };
    std::string name = "nosuchfont";
    // An unknown font name is cleared to an empty string through the reference, and the text still
    // reaches the scene hook.
    screen.DrawText("x", 1, 2, -1, name);
    EXPECT_EQ(name, "");
    name = "other";
    screen.Begin2D();
    rec->clearCalls();
    screen.DrawTextureText("y", 1, 2, -1, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(drawn, (std::vector<std::string>{"x", "y"}));
    // State 15 is set once after clearCalls, so drawing through the scene font ended the block and
    // the screen opened a new one.
    EXPECT_EQ(rec->callsStartingWith("SetRenderState(15, 1)").size(), 1u); // the block was opened again
}

TEST_F(Screen8Calls, ReleasingAScreenDropsEveryNamedFont)
{
    auto other = std::make_unique<Screen8>();
    auto& overlay = qx::engineState().overlay;
    overlay.UserFontList.push_back({nullptr, "x"});
    overlay.UserFontCount = 1;
    // Destroying a second screen resets the user font count to 0, while the list keeps its one
    // entry.
    other.reset();
    EXPECT_EQ(overlay.UserFontCount, 0);
    EXPECT_EQ(overlay.UserFontList.size(), 1u);
}

} // namespace

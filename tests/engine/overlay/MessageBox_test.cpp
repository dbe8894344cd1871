// The engine message box and error report: layout, colours, the error handler, the wait for Space.
#include "OverlayTestSupport.h"

#include "engine/overlay/ErrorHandler8.h"
#include "engine/overlay/QuillmarenGUI.h"
#include "engine/overlay/UserInterface8.h"
#include "engine/platform/input/FedInputBackend.h"

using namespace overlaytest;
using namespace qx;

namespace {

class MessageBox : public OverlayTest {
};

TEST_F(MessageBox, BodyBelowTheTextHasThePanelsBackColour)
{
    useGl(320, 240);
    UserInterface8 ui;
    ui.SetColor(QX_GUICOLOR_BACK, static_cast<int32_t>(0xFF208040u));
    engineState().overlay.hooks.InScene = [] { return true; }; // inside a frame: no clear, no scene of its own
    clear(0xFF000000u);
    device->BeginScene();
    ui.DrawMessageBox("Title", "Hello there");
    device->EndScene();
    const auto f = device->ReadBackBuffer();
    // Below the message line and above the body's bottom edge, at the centre column.
    EXPECT_EQ(rgb(f, 160, 120 + 12), 0x208040u) << hex(rgb(f, 160, 132));
    // The title bar shades from the left to the right gradient colour.
    int titleY = -1;
    for (int y = 0; y < 120 && titleY < 0; ++y)
        if (rgb(f, 160, y) != 0) titleY = y;
    ASSERT_GE(titleY, 0);
    const uint32_t left = rgb(f, 160 - 60, titleY + 2), right = rgb(f, 160 + 60, titleY + 2);
    EXPECT_GT(left & 0xFFu, 0x80u) << hex(left);
    EXPECT_GT(right & 0xFF00u, (left & 0xFF00u)) << hex(left) << " " << hex(right);
}

TEST_F(MessageBox, LayoutFollowsTheMeasuredMessage)
{
    const auto b = QuillmarenGUI::layoutBox(100, 80, 30, 10);
    EXPECT_FLOAT_EQ(b.titleLeft, 20);
    EXPECT_FLOAT_EQ(b.titleTop, 20);
    EXPECT_FLOAT_EQ(b.titleBottom, 35);
    EXPECT_FLOAT_EQ(b.bodyBottom, 125);
    EXPECT_FLOAT_EQ(b.messageY, 45);
    EXPECT_FLOAT_EQ(b.promptY, 110);
}

TEST_F(MessageBox, HandlerThatCancelsKeepsTheBoxAway)
{
    auto rec = useRecording();
    auto handler = std::make_shared<ErrorHandler8>();
    int seen = 0;
    handler->OnError = [&](int32_t& number, std::string& place, std::string&, bool& cancel) {
        seen = number;
        EXPECT_EQ(place, "TEXTURE FACTORY : Load Texture");
        cancel = true;
    };
    handler->Register();
    rec->clearCalls();
    QuillmarenGUI::ReportError("TEXTURE FACTORY : Load Texture", "missing", 707);
    EXPECT_EQ(seen, 707);
    EXPECT_TRUE(rec->callsStartingWith("DrawPrimitive").empty());
    handler->Unregister();
    EXPECT_EQ(engineState().overlay.ErrorHandlerInstance, nullptr);
}

TEST_F(MessageBox, WaitEndsAfterTheTimeOutWhenNoKeyboardCanBeRead)
{
    useGl(160, 120);
    engineState().overlay.SpaceWaitTimeout = 50;
    int pumps = 0;
    engineState().overlay.hooks.Pump = [&] { ++pumps; };
    QuillmarenGUI::ReportError("here", "something", 9); // returns instead of hanging
    EXPECT_GT(pumps, 0);
}

TEST_F(MessageBox, WaitEndsAtOnceWhenSpaceIsHeld)
{
    useGl(160, 120);
    auto fed = std::make_shared<FedInputBackend>();
    ASSERT_EQ(fed->OpenKeyboard(QX_COOP_NONEXCLUSIVE | QX_COOP_BACKGROUND), QX_INPUT_OK);
    ASSERT_EQ(fed->AcquireKeyboard(), QX_INPUT_OK);
    fed->SetKey(57, true);
    engineState().input.DirectInput = fed;
    engineState().overlay.SpaceWaitTimeout = 60000; // far longer than the test may take
    int pumps = 0;
    engineState().overlay.hooks.Pump = [&] { ++pumps; };
    QuillmarenGUI::ShowMessageBox("t", "m", true, Texture8{}, -1, 0.2f, -1, -1, -1, -1);
    EXPECT_EQ(pumps, 0);
}

} // namespace

// Game controllers over SDL virtual joysticks: listing, initialising, state, change events and failures.
#include "InputTestSupport.h"
#include "VirtualJoysticks.h"

#include "engine/core/Error.h"
#include "engine/core/ForceFeedEffects8.h"
#include "engine/core/GameControllers8.h"
#include "engine/platform/input/SdlJoystickDevice.h"

using qx::GameController8;
using qx::InputEngine8;

namespace {

// Holds what the handlers saw: counts of change, initialise and uninitialise events, each error as
// its code and place, and the basic and advanced states of the latest change.
struct Events {
    int changes = 0, initialized = 0, uninitialized = 0;
    std::vector<std::pair<int32_t, std::string>> errors;
    qx::QX_JOYSTATE last;
    qx::QX_JOYSTATE2 lastAdvanced;

};

// The events of `c`, counted in a record that lives as long as the controller's handlers.
std::shared_ptr<Events> listen(GameController8& c)
{
    auto e = std::make_shared<Events>();
    // Every change overwrites last and lastAdvanced, so after several frames they show only the
    // newest event.
    c.Change = [e](qx::QX_JOYSTATE& s, qx::QX_JOYSTATE2& s2) {
        ++e->changes;
        e->last = s;
        e->lastAdvanced = s2;
    };
    c.Initialized = [e] { ++e->initialized; };
    c.UnInitialized = [e] { ++e->uninitialized; };
    // The error handler also checks that every reported error carries a description text.
    c.OnError = [e](int32_t& code, std::string& description, std::string& where) {
        EXPECT_FALSE(description.empty());
        e->errors.emplace_back(code, where);
    };
    return e;
}

// Each test builds its own virtual sticks, then creates the input engine through controllers();
// the controller list is taken from the sticks attached at that moment.
class ControllerTest : public qxtest::InputTest {
protected:
    void SetUp() override
    {
        qxtest::InputTest::SetUp();
        // Without virtual joystick support in the SDL build the whole test is skipped, not failed.
        if (!sdl_.complete()) GTEST_SKIP() << "SDL virtual joysticks are not available";
        joysticks_ = std::make_unique<qxtest::VirtualJoysticks>(sdl_);
        if (!joysticks_->started()) GTEST_SKIP() << "SDL joystick support does not start";
    }

    void TearDown() override
    {
        // The engine goes first so that nothing still refers to its controllers while the base
        // teardown and the joystick reset run.
        engine_.reset();
        qxtest::InputTest::TearDown(); // drops the engine's controllers before the joysticks go
        joysticks_.reset();
    }

    // Attaches a game-controller stick with two axes, four buttons and one hat, the counts that
    // InitializeConfiguresTheStick reads back as Axes, Buttons and POVs.
    SDL_Joystick* pad() { return joysticks_->attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1); }

    // Creates a fresh engine, replacing any earlier one kept in engine_, and returns its
    // controller collection.
    std::shared_ptr<qx::GameControllers8> controllers()
    {
        engine_ = InputEngine8::Create();
        return engine_->GameControllers();
    }

    // One pass of the frame end: pending controller data reach their controllers.
    static void frame() { InputEngine8::UpdateFromFrameEnd(); }

    qxtest::Sdl sdl_;
    std::unique_ptr<qxtest::VirtualJoysticks> joysticks_;
    std::shared_ptr<InputEngine8> engine_;
};

// With no stick attached the list is empty, Item(1) throws because indexes start at 1, and a frame
// end still runs.
TEST_F(ControllerTest, WithoutControllersTheCollectionIsEmpty)
{
    auto list = controllers();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_THROW((void)list->Item(1), qx::Error);
    EXPECT_NO_THROW(frame());
}

TEST_F(ControllerTest, ListedControllersCarryKeysAndDeviceTexts)
{
    pad();
    pad();
    // A wheel with one axis, two buttons and no hat, listed third after the two pads.
    joysticks_->attach(SDL_JOYSTICK_TYPE_WHEEL, 1, 2, 0);
    auto list = controllers();
    ASSERT_EQ(list->Count(), 3);
    auto first = list->Item(1);
    auto third = list->Item(3);
    // The key is the product GUID text plus "|" and the one-based list position, so two identical
    // pads still get distinct keys.
    EXPECT_EQ(first->Key(), first->GuidProduct() + "|1");
    EXPECT_EQ(third->Key(), third->GuidProduct() + "|3");
    EXPECT_EQ(list->Item(third->GuidInstance()), third);
    // 38 characters is the length of a GUID written with braces.
    EXPECT_EQ(first->GuidProduct().size(), 38u);
    EXPECT_EQ(first->ControllerType(), 0x15);
    EXPECT_EQ(third->ControllerType(), 0x16);
    EXPECT_EQ(first->UsagePage(), 1);
    EXPECT_EQ(first->Usage(), 5);
    EXPECT_FALSE(first->ProductName().empty());
    EXPECT_FALSE(first->InUse());
    EXPECT_EQ(first->DirectInputDevice(), nullptr);
    EXPECT_EQ(first->DataFormat(), qx::eDIJoyStick1);
    EXPECT_EQ(first->Capabilities().Size, 0); // the device is not open yet
    // Remove drops one entry; GetControllers lists the attached sticks again, bringing the count
    // back to 3.
    list->Remove(1);
    EXPECT_EQ(list->Count(), 2);
    list->GetControllers();
    EXPECT_EQ(list->Count(), 3);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
}

// Both pads share a product GUID but get their own instance GUID, device and event handle, and
// input on one pad raises events only on its own controller.
TEST_F(ControllerTest, TwoIdenticalControllersAreBothUsable)
{
    SDL_Joystick* one = pad();
    SDL_Joystick* two = pad();
    ASSERT_TRUE(one && two);
    auto list = controllers();
    ASSERT_EQ(list->Count(), 2);
    auto a = list->Item(1);
    auto b = list->Item(2);
    EXPECT_EQ(a->GuidProduct(), b->GuidProduct());
    EXPECT_NE(a->GuidInstance(), b->GuidInstance());
    auto ea = listen(*a);
    auto eb = listen(*b);
    a->Initialize();
    b->Initialize();
    ASSERT_TRUE(a->InUse() && b->InUse());
    EXPECT_NE(a->DirectInputDevice(), b->DirectInputDevice());
    EXPECT_NE(a->GetEventHandle(), b->GetEventHandle());

    // Full positive deflection on the second pad maps to the top of the 0..10000 range and reaches
    // only b's handlers.
    sdl_.SetAxis(two, 0, 32767);
    frame();
    EXPECT_EQ(ea->changes, 0);
    ASSERT_EQ(eb->changes, 1);
    EXPECT_EQ(eb->last.X, 10000);
    EXPECT_EQ(b->ControllerState().X, 10000);
    EXPECT_EQ(a->ControllerState().X, 0);

    sdl_.SetButton(one, 1, 1);
    frame();
    ASSERT_EQ(ea->changes, 1);
    // A pressed button reads 128, not 1.
    EXPECT_EQ(ea->last.Buttons[1], 128);
    EXPECT_EQ(eb->changes, 1);
}

TEST_F(ControllerTest, InitializeConfiguresTheStick)
{
    SDL_Joystick* j = pad();
    auto c = controllers()->Item(1);
    auto e = listen(*c);
    c->Initialize();
    EXPECT_EQ(e->initialized, 1);
    EXPECT_TRUE(e->errors.empty());
    EXPECT_TRUE(c->InUse());
    // Only the stick's two axes are flagged; slots 2 to 7 stay false.
    const std::array<bool, 8> axes = c->GetAxis();
    EXPECT_TRUE(axes[0] && axes[1]);
    EXPECT_FALSE(axes[2] || axes[7]);
    const qx::QX_DEVCAPS caps = c->Capabilities();
    EXPECT_EQ(caps.Size, 44);
    EXPECT_EQ(caps.Axes, 2);
    EXPECT_EQ(caps.Buttons, 4);
    EXPECT_EQ(caps.POVs, 1);
    EXPECT_EQ(caps.DevType, 0x15);
    EXPECT_EQ(caps.Flags & 1, 1);
    EXPECT_EQ(c->GetButtonCount(), 4);
    EXPECT_TRUE(c->IsConnected());

    struct Case {
        int16_t x, y;
        int32_t X, Y;
    };
    // Dead zone 10 %, saturation 95 %, range 0..10000.
    // The state is read when new data come: nothing is read before the stick first moves.
    c->Poll();
    EXPECT_EQ(c->ControllerState().X, 0);
    // Each case sets both axes, polls, and checks the scaled state; y mirrors x, so Y is 10000 −
    // X. 3000 is about 9 % of 32767, inside the 10 % dead zone, so both read centre 5000; 31500 is
    // about 96 %, past saturation, so X reads 10000 and Y 0; 18022 is about 55 %, and (55 − 10) /
    // (95 − 10) ≈ 0.529 of the 5000 half-range above centre gives 7647, Y 2353; 0 returns to 5000.
    for (const Case k : {Case{3000, -3000, 5000, 5000}, Case{32767, -32768, 10000, 0}, Case{31500, -31500, 10000, 0},
                         Case{18022, -18022, 7647, 2353}, Case{0, 0, 5000, 5000}}) {
        sdl_.SetAxis(j, 0, k.x);
        sdl_.SetAxis(j, 1, k.y);
        c->Poll();
        EXPECT_EQ(c->ControllerState().X, k.X) << k.x;
        EXPECT_EQ(c->ControllerState().Y, k.Y) << k.y;
    }
}

TEST_F(ControllerTest, HatsAndButtons)
{
    SDL_Joystick* j = pad();
    auto c = controllers()->Item(1);
    auto e = listen(*c);
    c->Initialize();
    struct Case {
        uint8_t hat;
        int32_t pov;
    };
    // The point of view is in hundredths of a degree clockwise from up: right is 90° or 9000,
    // left-down is 225° or 22500, and a centred hat reads −1.
    for (const Case k : {Case{SDL_HAT_UP, 0}, Case{SDL_HAT_RIGHT, 9000}, Case{SDL_HAT_LEFTDOWN, 22500},
                         Case{SDL_HAT_CENTERED, -1}}) {
        sdl_.SetHat(j, 0, k.hat);
        frame();
        EXPECT_EQ(e->last.PointOfView0, k.pov) << int{k.hat};
    }
    EXPECT_EQ(e->last.PointOfView1, -1); // a hat the device lacks reads centred
    sdl_.SetButton(j, 3, 1);
    frame();
    EXPECT_EQ(e->last.Buttons[3], 128);
    EXPECT_EQ(e->last.Buttons[0], 0);
    // A frame end with no new data from the stick must leave the change count where it was.
    const int before = e->changes;
    frame(); // nothing new: no event
    EXPECT_EQ(e->changes, before);
}

TEST_F(ControllerTest, TheDataFormatChoosesWhichStateFollowsTheStick)
{
    SDL_Joystick* j = pad();
    auto list = controllers();
    auto c = list->Item(1);
    auto e = listen(*c);
    c->Initialize();
    sdl_.SetAxis(j, 0, 32767);
    frame();
    EXPECT_EQ(c->ControllerState().X, 10000);
    EXPECT_EQ(c->ControllerStateAdvanced().X, 0);
    EXPECT_EQ(e->lastAdvanced.X, 0);

    // The first controller gives up its device before the same stick is listed again through a
    // second collection and opened with the other data format.
    c->UnloadController();
    auto fresh = qx::GameControllers8::Create();
    fresh->GetControllers();
    auto c2 = fresh->Item(1);
    // The data format is chosen before Initialize; with eDIJoyStick2 the advanced state follows
    // the stick and the basic state stays at zero, the reverse of the eDIJoyStick1 case above.
    c2->DataFormat(qx::eDIJoyStick2);
    auto e2 = listen(*c2);
    c2->Initialize();
    sdl_.SetAxis(j, 0, -32768);
    c2->Poll();
    EXPECT_EQ(c2->ControllerStateAdvanced().X, 0 + 0);
    EXPECT_EQ(e2->lastAdvanced.X, 0);
    // Full positive Y deflection reaches 10000 in the advanced state only.
    sdl_.SetAxis(j, 1, 32767);
    c2->Poll();
    EXPECT_EQ(c2->ControllerStateAdvanced().Y, 10000);
    EXPECT_EQ(c2->ControllerState().Y, 0);
    EXPECT_EQ(c2->ConvertDIStateToQXState(c2->ControllerState()).Y, 0);
}

TEST_F(ControllerTest, AOneAxisWheelSkipsTheMissingYAxis)
{
    // One axis, two buttons and no hat: Initialize sets up X and leaves the absent Y axis
    // unflagged without raising an error.
    joysticks_->attach(SDL_JOYSTICK_TYPE_WHEEL, 1, 2, 0);
    auto c = controllers()->Item(1);
    auto e = listen(*c);
    c->Initialize();
    EXPECT_EQ(e->initialized, 1);
    EXPECT_TRUE(e->errors.empty());
    EXPECT_TRUE(c->InUse());
    EXPECT_TRUE(c->GetAxis()[0]);
    EXPECT_FALSE(c->GetAxis()[1]);
}

TEST_F(ControllerTest, UnloadThenInitializeFailsInTheEffectRefresh)
{
    pad();
    auto c = controllers()->Item(1);
    auto e = listen(*c);
    c->Initialize();
    // Unloading raises UnInitialized and drops the device but leaves InUse as it was.
    c->UnloadController();
    EXPECT_EQ(e->uninitialized, 1);
    EXPECT_EQ(c->DirectInputDevice(), nullptr);
    EXPECT_TRUE(c->InUse()); // kept as it was
    // The second Initialize reports one OBJECT_MISSING error from "Initialize Method" and then
    // clears InUse.
    c->Initialize();
    ASSERT_EQ(e->errors.size(), 1u);
    EXPECT_EQ(e->errors[0].first, qx::QX_ERR_OBJECT_MISSING);
    EXPECT_EQ(e->errors[0].second, "Initialize Method");
    EXPECT_FALSE(c->InUse());
}

TEST_F(ControllerTest, AControllerThatWentAwayRaisesNoChangeAndFailsToInitialize)
{
    SDL_Joystick* j = pad();
    const SDL_JoystickID id = joysticks_->lastId();
    auto list = controllers();
    auto c = list->Item(1);
    auto spare = list->Item(1);
    auto e = listen(*c);
    c->Initialize();
    sdl_.SetAxis(j, 0, 1000);
    // The stick is detached after its axis moved but before any frame end, so the pending change
    // never reaches the controller.
    joysticks_->detach(id);
    frame();
    c->Poll();
    EXPECT_EQ(e->changes, 0);
    EXPECT_FALSE(c->IsConnected());

    // Listing again after the detach finds no stick, so the collection empties.
    list->GetControllers();
    EXPECT_EQ(list->Count(), 0);
    // Handlers are set on spare before unloading it, after its stick is gone from the list.
    auto gone = listen(*spare);
    spare->UnloadController();
    // A controller made by Create was never taken from a list, so Initialize has no device to
    // open.
    auto again = GameController8::Create();
    again->Initialize(); // never listed: nothing to open
    EXPECT_FALSE(again->InUse());
}

TEST_F(ControllerTest, ForceFeedbackWithoutAHapticDevice)
{
    pad();
    auto c = controllers()->Item(1);
    auto e = listen(*c);
    // A default effect description is used for every call; only the sample counts differ below.
    const qx::QX_EFFECT info;
    const std::string sine = "{13541C23-8E33-11D0-9AD0-00A0C9A06E35}";

    // Before Initialize there is no device: neutral results, no events.
    EXPECT_EQ(c->CreateForceFeedEffect(sine, info), nullptr);
    EXPECT_EQ(c->CreateCustomForceFeedEffect(info, 1, 1000, 2, {1, 2}), nullptr);
    EXPECT_EQ(c->GetForceFeedbackState(), 0);
    EXPECT_EQ(c->SendForceFeedbackCommand(2), 0);
    EXPECT_NO_THROW(c->RefreshForceFeedEffects(qx::qx_PERIODIC));
    EXPECT_TRUE(e->errors.empty());

    c->Initialize();
    ASSERT_TRUE(c->InUse());
    EXPECT_EQ(c->Effects()->Count(), 0);
    EXPECT_EQ(c->Effects()->Parent(), c);
    EXPECT_EQ(c->Capabilities().Flags & 0x100, 0);

    // After Initialize the pad has a device but no haptic support, so each call records an
    // UNSUPPORTED error instead of returning neutrally.
    EXPECT_EQ(c->CreateForceFeedEffect(sine, info), nullptr);
    EXPECT_EQ(c->GetForceFeedbackState(), qx::QX_INPUT_UNSUPPORTED);
    EXPECT_EQ(c->SendForceFeedbackCommand(2), qx::QX_INPUT_UNSUPPORTED);
    // More samples declared than given: refused before any device call.
    EXPECT_EQ(c->CreateCustomForceFeedEffect(info, 1, 1000, 1000000, {1, 2}), nullptr);
    EXPECT_EQ(c->CreateCustomForceFeedEffect(info, 1, 1000, 2, {1, 2}), nullptr);
    // The errors appear in call order; the invalid sample count gives INVALIDPARAM before the
    // well-formed custom call gives UNSUPPORTED.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {qx::QX_INPUT_UNSUPPORTED, "CreateForceFeedEffect"},
        {qx::QX_INPUT_UNSUPPORTED, "GetForceFeedbackState"},
        {qx::QX_INPUT_UNSUPPORTED, "SendForceFeedbackCommand"},
        {qx::QX_INPUT_INVALIDPARAM, "CreateCustomForceFeedEffect"},
        {qx::QX_INPUT_UNSUPPORTED, "CreateCustomForceFeedEffect"},
    };
    EXPECT_EQ(e->errors, expected);
    // Refreshing every effect type adds nothing to an empty list when the device has no force
    // feedback.
    c->RefreshForceFeedEffects(qx::qx_ALL);
    EXPECT_EQ(c->Effects()->Count(), 0);
}

TEST_F(ControllerTest, TheEffectListHoldsDescriptions)
{
    auto effects = std::make_shared<qx::ForceFeedEffects8>();
    // The arguments fill, in order of the checks below: the key, DynamicParams, the GUID, the
    // name, StaticParams and the effect type.
    auto added = effects->Add("{A}", 0x40, "{A}", "Sine", 0x1C1, 3, "{A}");
    // An empty key is allowed; this entry is reached only by index.
    effects->Add("", 1, "", "Unkeyed", 2, 1, "");
    ASSERT_EQ(effects->Count(), 2);
    // Lookup by key ignores letter case: "{a}" finds the entry added as "{A}".
    EXPECT_EQ(effects->Item(std::string("{a}")), added);
    EXPECT_EQ(added->Parent(), effects);
    EXPECT_EQ(added->EffectName(), "Sine");
    EXPECT_EQ(added->EffectType(), 3);
    EXPECT_EQ(added->StaticParams(), 0x1C1);
    EXPECT_EQ(added->DynamicParams(), 0x40);
    EXPECT_EQ(added->Guid(), "{A}");
    EXPECT_EQ(effects->NewEnum().size(), 2u);
    // Removing index 1 shifts the unkeyed entry to the front and drops the "{A}" key, so the
    // lookup below throws.
    effects->Remove(1);
    EXPECT_EQ(effects->Item(1)->EffectName(), "Unkeyed");
    EXPECT_THROW((void)effects->Item(std::string("{A}")), qx::Error);
    effects->Clear();
    EXPECT_EQ(effects->Count(), 0);
}

TEST_F(ControllerTest, OnlyTheNewestCollectionReceivesEvents)
{
    SDL_Joystick* j = pad();
    auto older = controllers();
    auto c = older->Item(1);
    auto e = listen(*c);
    c->Initialize();
    // Creating a second collection takes event delivery away from the first, so the button press
    // below reaches no handler of c.
    auto newer = qx::GameControllers8::Create();
    sdl_.SetButton(j, 0, 1);
    frame();
    EXPECT_EQ(e->changes, 0);
    // The engine state keeps the newest collection only by weak reference, so releasing it leaves
    // nothing to lock.
    newer.reset();
    EXPECT_EQ(qx::engineState().input.EngineWindowControllers.lock(), nullptr);
}

} // namespace

// Keyboard and mouse input over the fed backend: construction, the per-frame update and the queries.
#include "InputTestSupport.h"

#include "engine/core/Error.h"
#include "engine/core/GameControllers8.h"

#include <thread>

using qx::InputEngine8;

namespace {

// Tests share the fed backend fed_ made by the base fixture, feed it motion, keys and buttons, and
// read results back through the engine's own queries.
class InputEngineTest : public qxtest::InputTest {
protected:
    std::shared_ptr<InputEngine8> make() { return InputEngine8::Create(); }

    // The engine-wide absolute mouse record, which keeps the offsets that the clamping adds at the
    // edges.
    static qx::AbsoluteMouseRecord& mouse() { return qx::engineState().input.AbsoluteMouse; }

    static std::pair<int32_t, int32_t> position(const InputEngine8& engine)
    {
        // Outputs start at −1 so that a query that leaves them unwritten cannot pass as a zero
        // result.
        int32_t x = -1, y = -1;
        engine.GetAbsMouseState(x, y);
        return {x, y};
    }

    static std::pair<int32_t, int32_t> deltas(const InputEngine8& engine)
    {
        int32_t x = -1, y = -1;
        engine.GetMouseState(x, y);
        return {x, y};
    }

    // Motion fed to the backend shows in the engine only after an update, so every move is
    // followed by ForceUpdate.
    void moveAndUpdate(InputEngine8& engine, int32_t dx, int32_t dy)
    {
        fed_->MoveMouse(dx, dy);
        engine.ForceUpdate();
    }
};

TEST_F(InputEngineTest, BeforeTheEngineStartsTheObjectIsAShell)
{
    // Turning off the device information makes Create log that the engine must start first and
    // leaves a shell with no devices, no controllers and sensitivity 0.
    qx::engineState().input.SetDeviceInfo(false, false);
    auto engine = make();
    const std::string text = log();
    EXPECT_NE(text.find("INPUT : Global initialization"), std::string::npos);
    EXPECT_NE(text.find("INPUT ERROR : The 3D engine must be initialized before. InputEngine"), std::string::npos);
    EXPECT_EQ(engine->GameControllers(), nullptr);
    EXPECT_EQ(engine->MouseSensitivity(), 0);
    EXPECT_FALSE(qx::engineState().input.InputEnabled);
    EXPECT_EQ(qx::engineState().core.CurrentInputEngine, nullptr);
    EXPECT_FALSE(engine->IsMouseConnected());
    try {
        engine->Poll();
        FAIL() << "Poll without devices must fail";
    } catch (const qx::Error& e) {
        EXPECT_EQ(e.code(), qx::QX_ERR_OBJECT_MISSING);
    }
    EXPECT_THROW(engine->ForceUpdate(), qx::Error);
    // The key queries answer from the engine-wide key state.
    qx::engineState().input.KeyState[30] = 128;
    EXPECT_TRUE(engine->IsKeyPressed(30));
    EXPECT_NO_THROW(InputEngine8::UpdateFromFrameEnd());
}

TEST_F(InputEngineTest, ConstructionOpensBothDevicesAndBecomesCurrent)
{
    auto engine = make();
    const std::string text = log();
    EXPECT_NE(text.find("INPUT : Keyboard Acquired"), std::string::npos);
    EXPECT_NE(text.find("INPUT : ABS Mouse Acquired"), std::string::npos);
    // Without the full-screen device information neither device is opened exclusively.
    EXPECT_EQ(text.find("Exclusive"), std::string::npos);
    EXPECT_EQ(text.find("INPUT ERROR"), std::string::npos);
    EXPECT_EQ(engine->MouseSensitivity(), 1);
    EXPECT_NE(engine->GameControllers(), nullptr);
    EXPECT_EQ(engine->GameControllers()->Parent(), engine);
    EXPECT_TRUE(qx::engineState().input.InputEnabled);
    EXPECT_EQ(qx::engineState().core.CurrentInputEngine, engine);
    EXPECT_EQ(InputEngine8::FedBackend(), fed_);
    EXPECT_TRUE(fed_->KeyboardAcquired());
    EXPECT_TRUE(fed_->MouseAcquired());
    EXPECT_TRUE(engine->IsMouseConnected());
}

TEST_F(InputEngineTest, FullScreenOpensTheDevicesExclusively)
{
    // With both device flags set, Create opens the keyboard and the mouse exclusively and logs
    // each.
    qx::engineState().input.SetDeviceInfo(true, true);
    auto engine = make();
    const std::string text = log();
    EXPECT_NE(text.find("INPUT : Key Exclusive "), std::string::npos);
    EXPECT_NE(text.find("INPUT : Mouse Exclusive"), std::string::npos);
}

TEST_F(InputEngineTest, ThePositionStartsAtTheOriginWhateverTheRawAxes)
{
    // The raw axes already read 1234 and −77 before the engine exists; the first reading is taken
    // as the baseline, so position and deltas both start at zero.
    qx::engineState().input.BackendFactory = [this] {
        fed_ = std::make_shared<qx::FedInputBackend>();
        fed_->MoveMouse(1234, -77);
        return fed_;
    };
    auto engine = make();
    engine->ForceUpdate();
    EXPECT_EQ(position(*engine), std::make_pair(0, 0));
    EXPECT_EQ(deltas(*engine), std::make_pair(0, 0));
}

TEST_F(InputEngineTest, MovingPastTheLeftEdgeMovesTheOffset)
{
    auto engine = make();
    // Moving 30 left and 12 up from the origin pins the position at 0,0 and stores the excess in
    // the offsets, so the next move of 5,7 lands at 5,7 and not at −25,−5.
    moveAndUpdate(*engine, -30, -12);
    EXPECT_EQ(position(*engine), std::make_pair(0, 0));
    EXPECT_EQ(mouse().OffsetX, -30);
    EXPECT_EQ(mouse().OffsetY, -12);
    moveAndUpdate(*engine, 5, 7);
    EXPECT_EQ(position(*engine), std::make_pair(5, 7));
    EXPECT_EQ(deltas(*engine), std::make_pair(5, 7));
}

TEST_F(InputEngineTest, ThePositionReachesTheBackBufferSizeAndLeavesTheEdgeAtOnce)
{
    auto engine = make();
    // The default range is 0..800 by 0..600; motion past the far edge is dropped, so moving back
    // 10,20 gives 790,580 at once.
    moveAndUpdate(*engine, 800, 600);
    EXPECT_EQ(position(*engine), std::make_pair(800, 600));
    moveAndUpdate(*engine, 50, 40);
    EXPECT_EQ(position(*engine), std::make_pair(800, 600));
    EXPECT_EQ(deltas(*engine), std::make_pair(50, 40));
    moveAndUpdate(*engine, -10, -20);
    EXPECT_EQ(position(*engine), std::make_pair(790, 580));
}

TEST_F(InputEngineTest, ClampingFollowsTheBackBufferSizeTheDeviceSets)
{
    auto engine = make();
    // The size set after construction still bounds the next update: 1000,1000 is clamped to
    // 320,200.
    qx::engineState().input.SetBackBufferSize(320, 200);
    moveAndUpdate(*engine, 1000, 1000);
    EXPECT_EQ(position(*engine), std::make_pair(320, 200));
}

TEST_F(InputEngineTest, SetMousePositionReadsBackThenMovesByTheRawMotion)
{
    auto engine = make();
    moveAndUpdate(*engine, 17, 9);
    int32_t x = 2000, y = 2000;
    // SetMousePosition stores the value without clamping, so it reads back as 2000,2000; the next
    // update clamps it to 800,600 and no raw motion has come in meanwhile.
    engine->SetMousePosition(x, y);
    EXPECT_EQ(position(*engine), std::make_pair(2000, 2000));
    EXPECT_EQ(deltas(*engine), std::make_pair(17, 9)); // untouched until the next update
    engine->ForceUpdate();
    EXPECT_EQ(position(*engine), std::make_pair(800, 600));

    struct Case {
        int32_t x, y, dx, dy;
    };
    // In each case the position set is moved by exactly the raw motion; the last case lands on
    // 0,600, on the edges themselves and not past them.
    for (const Case c : {Case{100, 200, 25, -40}, Case{0, 0, 3, 4}, Case{400, 300, -400, 300}}) {
        int32_t px = c.x, py = c.y;
        engine->SetMousePosition(px, py);
        moveAndUpdate(*engine, c.dx, c.dy);
        EXPECT_EQ(position(*engine), std::make_pair(c.x + c.dx, c.y + c.dy)) << c.x << "," << c.y;
        EXPECT_EQ(deltas(*engine), std::make_pair(c.dx, c.dy));
    }
}

TEST_F(InputEngineTest, DeltasHoldBetweenUpdatesAndTheWheelAccumulates)
{
    auto engine = make();
    // Each wheel notch counts 120 and the roll adds up: 2 notches give 240, then −1 leaves 120.
    fed_->TurnWheel(2);
    moveAndUpdate(*engine, 4, -3);
    int32_t mx = 0, my = 0, roll = 0;
    int16_t b1 = -1, b2 = -1, b3 = -1;
    engine->GetMouseState(mx, my, &b1, &b2, &b3, &roll);
    EXPECT_EQ(roll, 240);
    // Reading the deltas twice gives the same values: they change only at the next update.
    EXPECT_EQ(deltas(*engine), std::make_pair(4, -3));
    EXPECT_EQ(deltas(*engine), std::make_pair(4, -3));
    fed_->TurnWheel(-1);
    moveAndUpdate(*engine, 0, 0);
    engine->GetMouseState(mx, my, &b1, &b2, &b3, &roll);
    EXPECT_EQ(roll, 120);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(b1, 0);
}

TEST_F(InputEngineTest, ButtonsReadAs128)
{
    auto engine = make();
    fed_->SetButton(0, true);
    fed_->SetButton(2, true);
    engine->ForceUpdate();
    int32_t x = 0, y = 0;
    // b2 starts at −1 so that writing 0 for the released middle button is visible.
    int16_t b1 = 0, b2 = -1, b3 = 0;
    engine->GetAbsMouseState(x, y, &b1, &b2);
    EXPECT_EQ(b1, 128);
    EXPECT_EQ(b2, 0);
    engine->GetMouseState(x, y, &b1, &b2, &b3);
    EXPECT_EQ(b3, 128);
}

TEST_F(InputEngineTest, GetKeyPressedGivesTheTwoLowestKeysDown)
{
    auto engine = make();
    struct Case {
        std::vector<int32_t> down;
        int32_t key1, key2;
    };
    // The two lowest codes held down come back as key1 and key2, with 0 for a missing one; with 0
    // and 255 held, code 0 is ignored, giving 255 and 0.
    const Case cases[] = {
        {{}, 0, 0},
        {{30, 17, 57}, 17, 30},
        {{201}, 201, 0},
        {{0, 255}, 255, 0}, // a set byte at code 0 has no effect
        {{1, 2, 3}, 1, 2},
    };
    for (const Case& c : cases) {
        fed_->ReleaseAllKeys();
        for (int32_t key : c.down) fed_->SetKey(key, true);
        engine->ForceUpdate();
        int32_t key1 = -1, key2 = -1;
        engine->GetKeyPressed(key1, key2);
        EXPECT_EQ(key1, c.key1);
        EXPECT_EQ(key2, c.key2);
    }
}

TEST_F(InputEngineTest, IsKeyPressedChecksTheCode)
{
    auto engine = make();
    fed_->SetKey(qx::QX_KEY_SPACE, true);
    EXPECT_FALSE(engine->IsKeyPressed(qx::QX_KEY_SPACE)); // not before the update
    engine->ForceUpdate();
    EXPECT_TRUE(engine->IsKeyPressed(qx::QX_KEY_SPACE));
    EXPECT_FALSE(engine->IsKeyPressed(qx::QX_KEY_PAGEUP));
    // Codes outside 0..255 throw QX_ERR_SUBSCRIPT instead of answering false.
    for (int32_t bad : {256, -1}) {
        try {
            (void)engine->IsKeyPressed(bad);
            FAIL() << bad;
        } catch (const qx::Error& e) {
            EXPECT_EQ(e.code(), qx::QX_ERR_SUBSCRIPT);
        }
    }
}

TEST_F(InputEngineTest, AFailingFrameEndIsLoggedOncePerStreakAndNeverThrows)
{
    auto engine = make();
    // Unloading the devices leaves input enabled, so every frame end still tries an update and
    // fails.
    engine->UnloadDevices();
    EXPECT_TRUE(qx::engineState().input.InputEnabled);
    // Three failing frame ends swallow the error and log it once for the whole run of failures.
    for (int frame = 0; frame < 3; ++frame) EXPECT_NO_THROW(InputEngine8::UpdateFromFrameEnd());
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Input update failed"), 1);
    try {
        // ForceUpdate throws the failure the frame end only logs.
        engine->ForceUpdate();
        FAIL() << "an unacquired keyboard must fail the update";
    } catch (const qx::Error& e) {
        EXPECT_EQ(e.code(), qx::QX_INPUT_NOTACQUIRED);
    }

    fed_->MoveMouse(3, 4);
    // Re-acquiring ends the run of failures; motion fed while unacquired, here 3,4, is not added
    // to the position.
    engine->ReAcquire(true, true);
    InputEngine8::UpdateFromFrameEnd();
    EXPECT_EQ(position(*engine), std::make_pair(0, 0)); // re-acquiring the mouse puts it at the origin
    fed_->MoveMouse(6, 8);
    InputEngine8::UpdateFromFrameEnd();
    EXPECT_EQ(position(*engine), std::make_pair(6, 8));
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Input update failed"), 1);

    // A later failure starts a new run and logs again.
    engine->UnloadDevices();
    InputEngine8::UpdateFromFrameEnd();
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Input update failed"), 2); // a new streak
}

TEST_F(InputEngineTest, ReAcquireWithItsDefaultsKeepsTheMouseWorking)
{
    auto engine = make();
    engine->ReAcquire();
    fed_->MoveMouse(12, 5);
    fed_->SetKey(qx::QX_KEY_A, true);
    InputEngine8::UpdateFromFrameEnd();
    EXPECT_EQ(log().find("INPUT ERROR"), std::string::npos);
    EXPECT_EQ(position(*engine), std::make_pair(12, 5));
    EXPECT_TRUE(engine->IsKeyPressed(qx::QX_KEY_A));
    EXPECT_TRUE(fed_->MouseAcquired());
}

TEST_F(InputEngineTest, ReAcquireKeepsTheLastRawValuesSoTheDeltaSpansIt)
{
    auto engine = make();
    moveAndUpdate(*engine, 10, 10);
    // The last raw reading survives unloading, so the first delta after ReAcquire spans the whole
    // 30,40 moved meanwhile, while the position restarts at 0,0.
    engine->UnloadDevices();
    fed_->MoveMouse(30, 40);
    engine->ReAcquire(true, true);
    engine->ForceUpdate();
    EXPECT_EQ(deltas(*engine), std::make_pair(30, 40));
    EXPECT_EQ(position(*engine), std::make_pair(0, 0));
}

TEST_F(InputEngineTest, AFailingReAcquireIsLoggedAndReturns)
{
    auto engine = make();
    engine->UnloadDevices();
    // With acquisition refused, ReAcquire logs the code and returns without throwing.
    fed_->SetAcquireRefused(true, true);
    EXPECT_NO_THROW(engine->ReAcquire(true, true));
    EXPECT_NE(log().find("Error : ReAcquire error " + std::to_string(qx::QX_INPUT_OTHERAPPHASPRIO) + " "),
              std::string::npos);
    EXPECT_FALSE(fed_->MouseAcquired()); // the failure ended ReAcquire before the mouse
}

TEST_F(InputEngineTest, AKeyboardHeldElsewhereIsLoggedAndRecoveredByReAcquire)
{
    // The backend refuses acquisition from the start, so construction logs the failures but still
    // enables input.
    qx::engineState().input.BackendFactory = [this] {
        fed_ = std::make_shared<qx::FedInputBackend>();
        fed_->SetAcquireRefused(true, true);
        return fed_;
    };
    auto engine = make();
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Class_Initialize ("), 2); // acquire and poll
    EXPECT_TRUE(qx::engineState().input.InputEnabled);
    InputEngine8::UpdateFromFrameEnd();
    InputEngine8::UpdateFromFrameEnd();
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Input update failed"), 1);
    // After the refusal is lifted, ReAcquire with its defaults lets the next update succeed.
    fed_->SetAcquireRefused(true, false);
    engine->ReAcquire();
    EXPECT_NO_THROW(engine->ForceUpdate());
}

TEST_F(InputEngineTest, WithoutAnInputSystemEveryDeviceStepIsLogged)
{
    // A factory that returns no backend makes each device step log an error; the controller
    // collection is still created.
    qx::engineState().input.BackendFactory = [] { return std::shared_ptr<qx::InputBackend>(); };
    auto engine = make();
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Class_Initialize ("), 3);
    EXPECT_TRUE(qx::engineState().input.InputEnabled);
    EXPECT_NE(engine->GameControllers(), nullptr);
    InputEngine8::UpdateFromFrameEnd();
    InputEngine8::UpdateFromFrameEnd();
    EXPECT_EQ(qxtest::countOf(log(), "INPUT ERROR : Input update failed"), 1);
    try {
        // Without a backend an update throws OBJECT_MISSING, while ReAcquire and UnloadDevices
        // below do not throw.
        engine->ForceUpdate();
        FAIL();
    } catch (const qx::Error& e) {
        EXPECT_EQ(e.code(), qx::QX_ERR_OBJECT_MISSING);
    }
    EXPECT_NO_THROW(engine->ReAcquire(true, true));
    EXPECT_NO_THROW(engine->UnloadDevices());
    EXPECT_FALSE(engine->IsMouseConnected());
}

TEST_F(InputEngineTest, PollNeedsBothDevicesAcquired)
{
    auto engine = make();
    // Poll succeeds while both devices are acquired and throws once they are unloaded.
    EXPECT_NO_THROW(engine->Poll());
    engine->UnloadDevices();
    EXPECT_THROW(engine->Poll(), qx::Error);
}

TEST_F(InputEngineTest, MouseSensitivityRoundsHalvesToEven)
{
    auto engine = make();
    struct Case {
        float in;
        int32_t out;
    };
    // Halves round to the even neighbour: 2.5 to 2, 3.5 to 4, −1.5 to −2; 7.4 rounds down to 7.
    for (const Case c : {Case{2.5f, 2}, Case{3.5f, 4}, Case{-1.5f, -2}, Case{7.4f, 7}}) {
        float sens = c.in;
        engine->SetMouseSensitivity(sens);
        EXPECT_EQ(engine->MouseSensitivity(), c.out) << c.in;
    }
    // 1e10 lies beyond the int32 range, and setting it throws.
    float huge = 1e10f;
    EXPECT_THROW(engine->SetMouseSensitivity(huge), qx::Error);
    engine->MouseSensitivity(9);
    EXPECT_EQ(engine->MouseSensitivity(), 9);
}

TEST_F(InputEngineTest, ANewerObjectTakesOverAndAnOlderOneLeavesItsDevicesAlone)
{
    // Each Create builds its own backend; the newer object becomes current and keeps the backend
    // as DirectInput after the older one is destroyed, with its keyboard still acquired.
    auto older = make();
    auto olderFed = fed_;
    auto newer = make();
    EXPECT_NE(fed_, olderFed);
    EXPECT_EQ(qx::engineState().core.CurrentInputEngine, newer);
    older.reset();
    EXPECT_EQ(qx::engineState().input.DirectInput, fed_);
    EXPECT_TRUE(fed_->KeyboardAcquired());
    fed_->SetKey(qx::QX_KEY_W, true);
    newer->ForceUpdate();
    EXPECT_TRUE(newer->IsKeyPressed(qx::QX_KEY_W));
}

TEST_F(InputEngineTest, KeyboardAndMouseEventsAreRaisedOnlyWhenAsked)
{
    auto engine = make();
    int mouseEvents = 0, keyEvents = 0;
    // Mouse and keyboard handlers only count calls; the mouse handler also expects x 5 and the
    // first button down.
    engine->MouseChanged = [&](int32_t x, int32_t, int32_t, bool b1, bool, bool, bool) {
        ++mouseEvents;
        EXPECT_EQ(x, 5);
        EXPECT_TRUE(b1);
    };
    engine->KeyboardChanged = [&] { ++keyEvents; };
    fed_->MoveMouse(5, 5);
    fed_->SetKey(qx::QX_KEY_Q, true);
    engine->ForceUpdate();
    // Updates, frame ends and RouteInputEvent(0) raise no handler; only RaiseInputEvent does.
    InputEngine8::UpdateFromFrameEnd();
    InputEngine8::RouteInputEvent(0);
    EXPECT_EQ(mouseEvents + keyEvents, 0);
    // Code 1 delivers the mouse values 5 and true; of the three raises, one reaches MouseChanged
    // and one KeyboardChanged.
    engine->RaiseInputEvent(1, true, false, false, false, 5, 6, 7);
    engine->RaiseInputEvent(2, false, false, false, false, 0, 0, 0);
    engine->RaiseInputEvent(3, false, false, false, false, 0, 0, 0);
    EXPECT_EQ(mouseEvents, 1);
    EXPECT_EQ(keyEvents, 1);
}

TEST_F(InputEngineTest, TheSmallOperationsAnswerAsDocumented)
{
    auto engine = make();
    // A missing cursor file still returns true and leaves no cursor set.
    EXPECT_TRUE(engine->CreateMouseCursorFromFile("/no/such/file.cur"));
    EXPECT_EQ(engine->MouseCursor(), nullptr);
    int32_t hwnd = 0;
    EXPECT_NO_THROW(engine->ShowControlPanel(hwnd));
    EXPECT_NO_THROW(engine->RenderMouse());
    // IsMouseConnected follows what the backend reports at the time of the query.
    fed_->SetMouseConnected(false);
    EXPECT_FALSE(engine->IsMouseConnected());
}

// The current input engine is released before the input state it reads when its thread ends.
TEST(InputEngineThreadExit, TheCurrentObjectClosesItsDevicesWhenItsThreadEnds)
{
    // The backend is created outside the worker so its device flags can be read after the thread
    // has ended.
    auto fed = std::make_shared<qx::FedInputBackend>();
    std::thread worker([fed] {
        qx::InputState& in = qx::engineState().input;
        // The worker sets its own device information and factory before Create; the created object
        // is discarded at once but stays current, as the check below shows.
        in.SetDeviceInfo(true, false);
        in.BackendFactory = [fed] { return fed; };
        (void)InputEngine8::Create();
        EXPECT_NE(qx::engineState().core.CurrentInputEngine, nullptr);
    });
    worker.join();
    EXPECT_TRUE(fed->HasKeyboard() == false && fed->KeyboardAcquired() == false) << "the teardown closed the devices";
}

} // namespace

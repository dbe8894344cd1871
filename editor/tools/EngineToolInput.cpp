// The tools' input over the engine's input object.
#include "editor/tools/EngineToolInput.h"

#include "editor/shell/ModMovement.h"
#include "engine/core/InputEngine8.h"

// A null input installs nullptr rather than a wrapper around nothing, so ModToolInput gets its
// resting input back; otherwise the installed wrapper holds only a weak reference.
void EngineToolInput::Install(std::shared_ptr<qx::InputEngine8> input)
{
    if (!input) {
        ModToolInput::Install(nullptr);
        return;
    }
    ModToolInput::Install(std::make_shared<EngineToolInput>(input));
}

int32_t EngineToolInput::MouseY()
{
    int32_t x = 0;
    int32_t y = 0;
    // When the map's input object is gone, lock fails and 0 is returned without a reading; the X
    // reading is taken and discarded.
    if (const auto input = input_.lock()) input->GetAbsMouseState(x, y);
    return y;
}

bool EngineToolInput::KeyDown(int16_t key)
{
    const auto input = input_.lock();
    // The short-circuit makes every key read as up once the input object is gone.
    return input && input->IsKeyPressed(static_cast<int32_t>(key));
}

bool EngineToolInput::EditButtonDown()
{
    // These three read the camera step's shared state in ModMovement, not the engine object, so
    // they keep answering after the map's input is gone.
    return ModMovement::EditButtonDown;
}

int16_t EngineToolInput::TouchUpKeyDirection()
{
    return ModMovement::TouchUpKeyDirection;
}

float EngineToolInput::TouchUpKeyTime()
{
    return ModMovement::TouchUpKeyTime;
}

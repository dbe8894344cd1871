// The game controllers attached to the machine, by 1-based position or by instance GUID.
#include "engine/core/GameControllers8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/InputEngine8.h"
#include "engine/platform/input/InputBackend.h"
#include "engine/platform/input/SdlJoysticks.h"

namespace qx {

// The engine keeps only a weak reference, so the returned pointer is what owns the collection, and
// a later Create replaces the registration that PumpEvents uses.
std::shared_ptr<GameControllers8> GameControllers8::Create()
{
    auto collection = std::make_shared<GameControllers8>(Token{});
    engineState().input.EngineWindowControllers = collection;
    return collection;
}

GameControllers8::~GameControllers8()
{
    // While this runs, the collection's own shared count is already zero, so its registration
    // reads as expired; a newer collection that is still alive does not.
    std::weak_ptr<GameControllers8>& window = engineState().input.EngineWindowControllers;
    // Only this collection's own registration is cleared; a newer one keeps its events.
    if (window.expired()) window.reset();
}

void GameControllers8::GetControllers()
{
    // The list is cleared first, so a repeated call rebuilds it instead of appending, and a failed
    // start-up leaves it empty.
    Clear();
    if (!system_) system_ = SdlJoysticks::Acquire();
    if (!system_) {
        throw Error(QX_INPUT_NOTINITIALIZED, "GetControllers", "The controller subsystem could not be started.");
    }
    EnumDevices(system_->Enumerate());
}

void GameControllers8::EnumDevices(const std::vector<JoystickInstance>& devices)
{
    // The system keyboard and mouse are never among these devices.
    for (const JoystickInstance& device : devices) Add(device);
}

std::shared_ptr<GameController8> GameControllers8::Add(const JoystickInstance& device)
{
    auto controller = GameController8::Create();
    // Count() + 1 is read before the item is added, so the first controller gets the suffix |1 and
    // the second gets |2.
    controller->Key(SdlJoysticks::GuidText(device.ProductGuid) + "|" + std::to_string(Count() + 1));
    controller->SetDeviceInfo(system_, device);
    items_.Add(controller, controller->GuidInstance(), "Add");
    return controller;
}

void GameControllers8::RouteEvent(int32_t eventId)
{
    // The loop does not stop at the first match: every in-use controller with that handle is
    // updated.
    for (const std::shared_ptr<GameController8>& controller : items_.Items()) {
        if (controller->GetEventHandle() == eventId && controller->InUse()) controller->UpdateState();
    }
}

void GameControllers8::PumpEvents()
{
    std::shared_ptr<GameControllers8> collection = engineState().input.EngineWindowControllers.lock();
    // Nothing happens when no collection is registered or when GetControllers has not yet started
    // the subsystem.
    if (!collection || !collection->system_) return;
    // The subsystem is updated once before the loop, so every TakeNewData call sees the same fresh
    // read.
    collection->system_->Update();
    for (const std::shared_ptr<GameController8>& controller : collection->items_.Items()) {
        if (controller->InUse() && controller->TakeNewData()) InputEngine8::RouteInputEvent(controller->GetEventHandle());
    }
}

} // namespace qx

// The game controllers attached to the machine, by 1-based position or by instance GUID.
#pragma once

#include "engine/core/GameController8.h"
#include "engine/platform/input/KeyedCollection.h"

#include <memory>
#include <vector>

namespace qx {

class InputEngine8;
class SdlJoysticks;

class GameControllers8 : public std::enable_shared_from_this<GameControllers8> {
    struct Token {};

public:
    // An empty collection that becomes the one the engine's controller events go through.
    static std::shared_ptr<GameControllers8> Create();
    explicit GameControllers8(Token) {}
    ~GameControllers8();
    GameControllers8(const GameControllers8&) = delete;
    GameControllers8& operator=(const GameControllers8&) = delete;

    // Rebuilds the collection from the attached controllers; their devices are not opened.
    void GetControllers();
    std::shared_ptr<InputEngine8> Parent() const { return parent_.lock(); }
    void Clear() { items_.Clear(); }
    std::shared_ptr<GameController8> Item(const IndexKey& vntIndexKey) const { return items_.Item(vntIndexKey, "Item"); }
    int32_t Count() const { return items_.Count(); }
    void Remove(const IndexKey& vntIndexKey) { items_.Remove(vntIndexKey, "Remove"); }
    std::vector<std::shared_ptr<GameController8>> NewEnum() const { return items_.Items(); }

    // Engine-internal.
    void SetParent(std::weak_ptr<InputEngine8> parent) { parent_ = std::move(parent); }
    // Hands event `eventId` to the in-use controller that owns it.
    void RouteEvent(int32_t eventId);
    // Takes in new controller data and delivers an event for every controller whose state changed.
    static void PumpEvents();

private:
    void EnumDevices(const std::vector<JoystickInstance>& devices);
    std::shared_ptr<GameController8> Add(const JoystickInstance& device);

    KeyedCollection<GameController8> items_;
    std::weak_ptr<InputEngine8> parent_; // the input object holds this collection
    std::shared_ptr<SdlJoysticks> system_;
};

} // namespace qx

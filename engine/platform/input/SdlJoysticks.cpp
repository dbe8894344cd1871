// The controller subsystem of SDL for the engine: start-up and shut-down, the list of attached controllers.
#include "engine/platform/input/SdlJoysticks.h"

#include <SDL.h>

#include <cstdio>

namespace qx {

std::shared_ptr<SdlJoysticks> SdlJoysticks::Acquire()
{
    thread_local std::weak_ptr<SdlJoysticks> running;
    if (auto existing = running.lock()) return existing;
    // A library leaves the host's signals alone, and controllers are read whichever window has the focus;
    // a client's or the environment's own setting of either wins.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    // Force feedback is optional: without it the controllers still work.
    const bool haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    std::shared_ptr<SdlJoysticks> started(new SdlJoysticks(haptic));
    running = started;
    return started;
}

SdlJoysticks::~SdlJoysticks()
{
    if (haptic_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::vector<JoystickInstance> SdlJoysticks::Enumerate() const
{
    SDL_JoystickUpdate();
    std::vector<JoystickInstance> list;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        JoystickInstance item;
        item.InstanceId = SDL_JoystickGetDeviceInstanceID(index);
        if (item.InstanceId < 0) continue;
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        std::copy(std::begin(guid.data), std::end(guid.data), item.ProductGuid.begin());
        const char* name = SDL_JoystickNameForIndex(index);
        item.Name = name != nullptr ? name : "";
        item.Type = static_cast<int32_t>(SDL_JoystickGetDeviceType(index));
        list.push_back(std::move(item));
    }
    return list;
}

void SdlJoysticks::Update() const
{
    SDL_JoystickUpdate();
}

std::string SdlJoysticks::GuidText(const std::array<uint8_t, 16>& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[0],
                  g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

std::string SdlJoysticks::InstanceGuidText(const JoystickInstance& instance)
{
    std::array<uint8_t, 16> guid = instance.ProductGuid;
    const auto id = static_cast<uint32_t>(instance.InstanceId);
    guid[0] = static_cast<uint8_t>(id >> 24);
    guid[1] = static_cast<uint8_t>(id >> 16);
    guid[2] = static_cast<uint8_t>(id >> 8);
    guid[3] = static_cast<uint8_t>(id);
    return GuidText(guid);
}

} // namespace qx

// What the tool steps read of the mouse, the keys and the shell's edit-button state, behind one small
// interface so the steps run without the engine.
#pragma once

#include <cstdint>
#include <memory>

class ToolInput {
public:
    // Key codes of the engine's keyboard table that the tools test.
    static constexpr int16_t KeyPageUp = 201;
    static constexpr int16_t KeyPageDown = 209;

    virtual ~ToolInput() = default;
    // Vertical pointer position in the 3D view, pixels growing downward (GetAbsMouseState).
    virtual int32_t MouseY() = 0;
    // True while the key is down in the last keyboard poll (IsKeyPressed).
    virtual bool KeyDown(int16_t key) = 0;
    // The picking step's edit-button state of this iteration (ModMovement.EditButtonDown).
    virtual bool EditButtonDown() = 0;
    // The camera step's Touch Up key state: 1 Page Up, -1 Page Down, 0 none; and how long it is held (ms).
    virtual int16_t TouchUpKeyDirection() = 0;
    virtual float TouchUpKeyTime() = 0;
};

// Readings set directly by the caller: the neutral input before the engine is wired, and tests.
class FedToolInput : public ToolInput {
public:
    int32_t mouseY = 0;
    bool pageUp = false;
    bool pageDown = false;
    bool editButton = false;
    int16_t keyDirection = 0;
    float keyTime = 0;

    int32_t MouseY() override { return mouseY; }
    bool KeyDown(int16_t key) override
    {
        return (key == KeyPageUp && pageUp) || (key == KeyPageDown && pageDown);
    }
    bool EditButtonDown() override { return editButton; }
    int16_t TouchUpKeyDirection() override { return keyDirection; }
    float TouchUpKeyTime() override { return keyTime; }
};

namespace ModToolInput {

// The input the steps read; a FedToolInput at rest until one is installed.
ToolInput& Current();
// Installs the input; nullptr restores a fresh resting one.
void Install(std::shared_ptr<ToolInput> input);

} // namespace ModToolInput

// The tools' input read from the engine's input object of the map and the camera step's key state.
#pragma once

#include "editor/tools/ToolInput.h"

#include <memory>

namespace qx {
class InputEngine8;
}

class EngineToolInput : public ToolInput {
public:
    explicit EngineToolInput(std::shared_ptr<qx::InputEngine8> input) : input_(std::move(input)) {}

    // Makes the engine input object of a new map the input of the tool steps; nullptr puts the
    // resting input back.
    static void Install(std::shared_ptr<qx::InputEngine8> input);

    int32_t MouseY() override;
    bool KeyDown(int16_t key) override;
    bool EditButtonDown() override;
    int16_t TouchUpKeyDirection() override;
    float TouchUpKeyTime() override;

private:
    std::shared_ptr<qx::InputEngine8> input_;
};

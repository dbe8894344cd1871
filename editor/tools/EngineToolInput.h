// The tools' input read from the engine's input object of the map and the camera step's key state.
#pragma once

#include "editor/tools/ToolInput.h"

#include <memory>

namespace qx {
class InputEngine8;
}

class EngineToolInput : public ToolInput {
public:
    // The input object is not kept alive here: it goes with its map, and the readings rest then.
    explicit EngineToolInput(const std::shared_ptr<qx::InputEngine8>& input) : input_(input) {}

    // Makes the engine input object of a new map the input of the tool steps; nullptr puts the
    // resting input back.
    static void Install(std::shared_ptr<qx::InputEngine8> input);

    int32_t MouseY() override;
    bool KeyDown(int16_t key) override;
    bool EditButtonDown() override;
    int16_t TouchUpKeyDirection() override;
    float TouchUpKeyTime() override;

private:
    std::weak_ptr<qx::InputEngine8> input_;
};

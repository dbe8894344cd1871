// The input the tool steps read.
#include "editor/tools/ToolInput.h"

namespace ModToolInput {

namespace {

std::shared_ptr<ToolInput>& slot()
{
    static std::shared_ptr<ToolInput> input = std::make_shared<FedToolInput>();
    return input;
}

} // namespace

ToolInput& Current() { return *slot(); }

void Install(std::shared_ptr<ToolInput> input)
{
    slot() = input ? std::move(input) : std::make_shared<FedToolInput>();
}

} // namespace ModToolInput

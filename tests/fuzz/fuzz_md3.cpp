// Fuzzes the MD3 reader through an actor: loading, then animating, tags and drawing on a recording device.
#include "FuzzActorModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.md3");
    return qxfuzz::fuzzActorModel(input, data, size);
}

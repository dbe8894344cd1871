// Fuzzes the WAD3 pack reader: the directory, name lookups and every entry's texture.
#include "engine/levels/Wad3Pack.h"

#include "runtime/LoadBudget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const qx::Wad3Pack pack = qx::readWad3Pack(std::vector<uint8_t>(data, data + size));
        // What the textures make of the pack is held to its size, as a level holds it.
        const rt::LoadBudget textures("WAD3 textures", size, qx::kWadTextureBound);
        (void)pack.find("WALL");
        const size_t count = std::min<size_t>(pack.Directory.size(), 64);
        for (size_t i = 0; i < count; ++i) {
            try {
                const qx::WadTexture t = pack.texture(pack.Directory[i]);
                (void)qx::wadColourTable(t.Palette, i % 2 == 0);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}

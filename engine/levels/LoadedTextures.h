// LoadedTextures: the textures one level load has made, by what they were made from.
#pragma once

#include "engine/platform/gfx/Device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace qx::levels {

// Records of a level may name the same image file or pack lump many times (and names differing in case
// find one file): each is made once per load and shared, so a repeated name costs a lookup, not a texture.
// A failure is kept too, so a broken file is not decoded again for every record naming it.
class LoadedTextures {
public:
    using PackLump = std::tuple<int32_t, int32_t, bool>; // offset, length, keyed

    gfx::TexturePtr file(const std::string& key, const std::function<gfx::TexturePtr()>& make)
    {
        return once(files_, key, make);
    }
    gfx::TexturePtr packLump(const PackLump& key, const std::function<gfx::TexturePtr()>& make)
    {
        return once(lumps_, key, make);
    }
    void clear()
    {
        files_.clear();
        lumps_.clear();
    }

private:
    template <typename Key>
    static gfx::TexturePtr once(std::map<Key, gfx::TexturePtr>& made, const Key& key,
                                const std::function<gfx::TexturePtr()>& make)
    {
        if (const auto it = made.find(key); it != made.end()) return it->second;
        return made.emplace(key, make()).first->second;
    }

    std::map<std::string, gfx::TexturePtr> files_;
    std::map<PackLump, gfx::TexturePtr> lumps_;
};

// The key of an image file a level names: the file found on disk (whatever the case and form of the
// name), or the name without regard to case when it is not on disk (the archive looks names up that way).
std::string textureFileKey(const std::string& file);

} // namespace qx::levels

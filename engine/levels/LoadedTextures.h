// LoadedTextures: the textures one level load has made, by what they were made from.
#pragma once

#include "engine/names/LoadNames.h"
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
    // The texture of an image file the level names, made by `make` from the file it reached. The name is
    // resolved within the running load (findNamedFile): every name reaching one file, made the same way
    // (`how`), shares one texture; a refused name makes nothing; a missing one is `missing(given)` (the
    // path the level would open; the name when empty).
    gfx::TexturePtr named(const std::string& name, const std::string& how,
                          const std::function<gfx::TexturePtr(const NamedFile&)>& make,
                          const std::string& given = {});
    // The same of an answer already looked up (findImage's): made from the file it reached, nothing when
    // refused, `missing(given)` when missing.
    gfx::TexturePtr reached(const NamedFile& found, const std::string& how,
                            const std::function<gfx::TexturePtr(const NamedFile&)>& make, const std::string& given);
    // No texture for a file found nowhere: nothing opens or looks it up again, and the log tells it once
    // per load, whatever its case.
    gfx::TexturePtr missing(const std::string& given);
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

} // namespace qx::levels

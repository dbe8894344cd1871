// LoadedTextures: the textures one level load makes of the image files it names.
#include "engine/levels/LoadedTextures.h"

#include "engine/names/LoadNames.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/TextCase.h"

namespace qx::levels {

gfx::TexturePtr LoadedTextures::named(const std::string& name, const std::string& how,
                                      const std::function<gfx::TexturePtr(const NamedFile&)>& make,
                                      const std::string& given)
{
    // An empty given falls back to the name, so a missing file is logged under the name the level
    // used.
    return reached(findNamedFile(name), how, make, given.empty() ? name : given);
}

gfx::TexturePtr LoadedTextures::reached(const NamedFile& found, const std::string& how,
                                        const std::function<gfx::TexturePtr(const NamedFile&)>& make,
                                        const std::string& given)
{
    if (found.status == NamedFile::Status::Refused) return nullptr;
    // The key joins the reached file with `how`, so one file made two ways yields two textures,
    // while every name reaching it the same way shares one. A null result is cached too.
    if (found.found()) return file(found.key + how, [&] { return make(found); });
    return missing(given);
}

gfx::TexturePtr LoadedTextures::missing(const std::string& given)
{
    // The name is upper-cased in the key, so names differing only in case share one entry. The log
    // line is written only when that entry is first made.
    return file("missing:" + rt::upperCase(given), [&] {
        QuillmarenGlobal::WriteLog("Error loading surface : " + given + " no found.");
        return gfx::TexturePtr();
    });
}

} // namespace qx::levels

// LoadedTextures: the textures one level load makes of the image files it names.
#include "engine/levels/LoadedTextures.h"

#include "engine/core/LoadNames.h"
#include "runtime/TextCase.h"

namespace qx::levels {

gfx::TexturePtr LoadedTextures::named(const std::string& name, const std::string& how,
                                      const std::function<gfx::TexturePtr(const std::string&)>& make,
                                      const std::string& given)
{
    const NamedFile found = findNamedFile(name);
    if (found.status == NamedFile::Status::Refused) return nullptr;
    if (found.found()) return file(found.key + how, [&] { return make(found.path); });
    const std::string& path = given.empty() ? name : given;
    return file("name:" + rt::upperCase(path) + how, [&] { return make(path); });
}

} // namespace qx::levels

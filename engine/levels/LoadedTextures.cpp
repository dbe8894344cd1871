// LoadedTextures: the key of an image file named by a level.
#include "engine/levels/LoadedTextures.h"

#include "engine/core/QuillmarenGlobal.h"
#include "runtime/Paths.h"

#include <cctype>
#include <filesystem>

namespace qx::levels {

std::string textureFileKey(const std::string& file)
{
    if (QuillmarenGlobal::FileExists(file)) {
        // "a/./b", "a//b" and links name one file too.
        std::error_code ec;
        const std::filesystem::path found = std::filesystem::canonical(rt::mapPath(file), ec);
        return "file:" + (ec ? rt::mapPath(file) : found.string());
    }
    std::string key = file;
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "name:" + key;
}

} // namespace qx::levels

// LandscapeImage: image files read for the landscape (from a PAK archive too) as 24-bit surface bytes.
#include "engine/landscape/LandscapeImage.h"

#include "engine/names/ClientFile.h"
#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "engine/platform/image/DdsFile.h"

namespace qx::LandscapeImage {

image::Image load(std::string fileName, const char* method, const std::string& what)
{
    const std::string& asked = fileName;
    std::string why;
    std::optional<image::Image> img;
    try {
        // On disk or in the open archive, read in memory; a DDS file gives its first face.
        if (const auto read = readClientImage(fileName, why)) {
            const image::PictureFile file = boundIdentity(read->file);
            if (image::isDds(read->bytes)) {
                if (auto dds = image::readDds(read->bytes, &why, {}, file)) img = std::move(dds->faces.front());
            } else {
                img = image::decodeImage(read->bytes, &why, {}, file);
            }
        }
    } catch (...) {
        LoadRefusal::rethrowAsError(method, asked);
    }
    if (!img) throw Error(QX_ERR_FILE_NOT_FOUND, method, "cannot read " + what + " " + asked + ": " + why);
    const size_t pixels = static_cast<size_t>(img->width) * static_cast<size_t>(img->height);
    if (img->width <= 0 || img->height <= 0 || img->argb.size() < pixels)
        throw Error(QX_ERR_INVALID_CALL, method, what + " " + asked + " has no pixels");
    return std::move(*img);
}

std::vector<uint8_t> bgrBytes(const image::Image& img, size_t spare)
{
    const size_t pixels = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
    std::vector<uint8_t> out(pixels * 3 + spare, 0);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t c = img.argb[i];
        out[i * 3] = uint8_t(c);
        out[i * 3 + 1] = uint8_t(c >> 8);
        out[i * 3 + 2] = uint8_t(c >> 16);
    }
    return out;
}

} // namespace qx::LandscapeImage

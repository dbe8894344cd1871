// Screenshots of the back buffer and dumps of textures, as 24-bit BMP files.
#include "engine/core/Quillmaren8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/Quillmaren8Global.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/gfx/BmpImage.h"

namespace qx {

void Quillmaren8::ScreenShot(const std::string& file)
{
    DeviceState& dev = engineState().device;
    if (!dev.Device3D) throw Error(QX_ERR_OBJECT_MISSING, "ScreenShot", "the device has not been created");
    const gfx::SurfaceData pixels = dev.Device3D->ReadBackBuffer();
    // Both calls check the pixel bytes against their stated size before reading them.
    if (gfx::formatBytes(pixels.format) == 4) {
        const auto b = gfx::BmpImage::bottomLeftBytes(pixels);
        QuillmarenGlobal::WriteLog(std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) +
                                   " " + std::to_string(b[3]));
    }
    gfx::BmpImage::write(file, pixels);
}

} // namespace qx

namespace qx::QuillmarenGlobal {

void SaveTextureToBMP(const std::string& FileName, const gfx::TexturePtr& Texture)
{
    if (!Texture) throw Error(QX_ERR_OBJECT_MISSING, "SaveTextureToBMP", "no texture");
    gfx::BmpImage::write(FileName, Texture->ReadLevel(0));
}

} // namespace qx::QuillmarenGlobal

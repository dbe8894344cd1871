// Engine-wide procedures of the device: texture formats, presenting, texture dumps, screen effects.
#pragma once

#include "engine/platform/gfx/Device.h"

#include <string>

namespace qx::QuillmarenGlobal {

// Picks DefaultTextureFormat and DefaultAlphaTextureFormat from what the device accepts, logging each check.
void CheckTextureFormats();
// Presents the back buffer on the device window.
void PresentFrame();
// Writes level 0 of a texture as a 24-bit BMP file.
void SaveTextureToBMP(const std::string& FileName, const gfx::TexturePtr& Texture);

} // namespace qx::QuillmarenGlobal

namespace qx::QuillmarenSurface {

// Advances the fade and the flash by the frame time and draws their overlays.
void DrawScreenEffects();

} // namespace qx::QuillmarenSurface

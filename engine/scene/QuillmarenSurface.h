// QuillmarenSurface.LoadSurface: an image file as a device texture that is not entered in the texture table.
#pragma once

#include "engine/names/LoadNames.h"
#include "engine/platform/gfx/Device.h"

#include <cstdint>
#include <string>

namespace qx::QuillmarenSurface {

// Loads the image (from the PAK archive too) with its full mip chain, in DefaultAlphaTextureFormat when
// ColorKey is not 0 (that colour becoming transparent), else DefaultTextureFormat. Width and Height
// (-1 or 0: the image's) come back as the device made them. A missing file logs
// "Error loading surface : <file> no found.", any other refusal "Error loading surface : <file> : <why>";
// nothing is returned when no texture could be made.
gfx::TexturePtr LoadSurface(std::string& Filename, int32_t& ColorKey, int32_t& Width, int32_t& Height);
// The same of the file a load's name reached (findNamedFile), read from that answer.
gfx::TexturePtr LoadSurface(const NamedFile& File, int32_t& ColorKey, int32_t& Width, int32_t& Height);

} // namespace qx::QuillmarenSurface

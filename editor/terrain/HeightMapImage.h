// The height-map stage and the preview it samples: images shown stretched in a fixed-size preview,
// whose grey levels become added heights.
#pragma once

#include "editor/terrain/GenerationProgress.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace HeightMapImage {

// The preview's inner area in pixels: a 289-pixel box less its 2-pixel sunken border on each side.
constexpr int kPreviewInner = 285;

// The colour bytes of a colour value with red in the lowest byte (0 to 16,777,215).
uint8_t ExtractR(int32_t currentColor);
uint8_t ExtractG(int32_t currentColor);
uint8_t ExtractB(int32_t currentColor);

// Whether a path names a supported image by its ending (".BMP", ".GIF", ".JPG", ".JPEG", any case).
bool SupportedName(const std::string& path);

// The picture of an image file at its own size, or a null image when the path is not supported by
// name or the file cannot be read as an image.
QImage LoadPicture(const std::string& path);
// The picture drawn stretched into the whole preview (nearest pixel); null stays null.
QImage StretchToPreview(const QImage& picture);

// "Generating Height Map...": adds each point's grey level from the preview, shifted, scaled by
// BitMapHeightMulti, rounded to the height step and inverted by BitMapInvertColors. A null preview
// (no image loaded) adds nothing.
void Run(const QImage& preview, GenerationProgress& progress);

} // namespace HeightMapImage

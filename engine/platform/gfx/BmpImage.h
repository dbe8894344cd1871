// Uncompressed 24-bit BMP files from device pixels: conversion of each surface format and the writer.
#pragma once

#include "engine/platform/gfx/GfxTypes.h"

#include <array>
#include <string>
#include <vector>

namespace qx::gfx::BmpImage {

// The pixel rows of the file: bottom row first, three bytes blue, green, red per pixel, each row padded
// with zeros to a multiple of 4 bytes. Sixteen-bit formats are unpacked by shifting only (R5G6B5 white
// becomes 248, 252, 248). Throws qx::Error for a format it cannot read or pixels shorter than stated.
std::vector<uint8_t> pixelRows(const SurfaceData& pixels);

// The whole file: 14-byte file header, 40-byte information header, pixel rows.
std::vector<uint8_t> encode(const SurfaceData& pixels);

// Writes the file the client's name names (qx::nameForWrite) through a temporary file renamed into place;
// throws qx::Error(53 or 75 class) naming the path when it cannot be written or is no regular file. Nothing is
// written when the conversion fails.
void write(const std::string& path, const SurfaceData& pixels);

// The stored bytes of the first pixel of the bottom row (zeros past its size), as a screenshot logs them.
std::array<uint8_t, 4> bottomLeftBytes(const SurfaceData& pixels);

} // namespace qx::gfx::BmpImage

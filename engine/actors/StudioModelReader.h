// Reads a Half-Life studio model file ("IDST") and its companion files into an MDLBlock.
#pragma once

#include "engine/actors/StudioModelTypes.h"
#include "runtime/LoadBudget.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qx {
struct NamedFile;
}

namespace qx::StudioModelReader {

// The 244-byte header; bytes past the end of a shorter file read as zero.
MDLHeader readHeader(std::span<const uint8_t> file);

// A studio model read from memory, checked whole: every count, offset and index lies inside the file
// and its tables. Throws rt::FormatError naming the first fault; nothing is returned half-read.
struct LoadedModel {
    MDLBlock Block;                      // the model's tables, FileData and animation start state
    std::vector<MDLTextureImage> Images; // one per entry of Block.Textures, for the device textures
};
// Its companion files are looked up beside the model's own answer (`model`: on disk, or in its folder inside
// the archive), or in the folder of fileName when there is none.
LoadedModel read(std::span<const uint8_t> file, const std::string& fileName, const NamedFile* model = nullptr);

// The budget of one studio model load, its companion files and skins included, open while the object lives.
// read charges the load running on the thread, or a budget of its own when none is.
rt::LoadBudget loadBudget(std::span<const uint8_t> file);

// R5G6B5 of one palette entry.
uint16_t packR5G6B5(uint8_t r, uint8_t g, uint8_t b);

// The textures of a file (the model or its companion) through its own header. Throws rt::FormatError.
void readTextures(std::span<const uint8_t> file, const MDLHeader& header, std::vector<MDLTexture>& textures,
                  std::vector<MDLTextureImage>& images);

// The companion texture file name: the model name without its last four characters, then "t.mdl".
std::string companionTextureName(const std::string& fileName);
// The name of sequence group g: the model name without its last four characters, g as two digits, ".mdl".
std::string sequenceGroupName(const std::string& fileName, int32_t group);

} // namespace qx::StudioModelReader

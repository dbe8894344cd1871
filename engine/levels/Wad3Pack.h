// Wad3Pack: the directory and the palettised textures of a WAD3 texture pack, read inside their lumps.
#pragma once

#include "runtime/LoadBudget.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

// The file (32-bit little-endian numbers):
//   header, 12 bytes      identification (not tested), directory entry count, directory offset
//   directory entry, 32   filepos, disksize, full size, type (8-bit), compression (8-bit), 2 padding bytes,
//                         name (16 bytes, NUL-padded)
//   texture at filepos    40-byte header (name, width, height, 4 mip offsets), width x height palette indices
//                         right after it, further mips, a 16-bit colour count, 768 palette bytes and 2 padding
//                         bytes: the palette begins 770 bytes before the end of the lump.
struct WadEntry {
    int32_t FilePos = 0;
    int32_t DiskSize = 0;
    int32_t Size = 0;
    uint8_t Type = 0;
    uint8_t Compression = 0;
    std::string Name; // cut at its first NUL, blank-padded to 16
};

struct WadTexture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Indices;     // Width x Height, row by row
    std::array<uint8_t, 768> Palette{}; // R, G, B per entry
};

// Larger pack files are not read.
inline constexpr uint64_t kMaxWadBytes = 1ull << 30;

// What reading a pack's directory may build for each byte of the pack: an entry of 32 bytes is kept in
// about 130 (its record, its name and its place in the lookup by name).
inline constexpr rt::ExpansionBound kWadBound{8, uint64_t(1) << 20};
// What a level may make of a pack's textures for each byte of the pack: a texel is one byte of its lump
// (which also holds its smaller mips) and makes 9 bytes (a copy, a 16-bit block, a picture and a
// texture). Textures are made once per lump; lumps that overlap are legal, their total is bounded.
inline constexpr rt::ExpansionBound kWadTextureBound{12, uint64_t(4) << 20};

struct Wad3Pack {
    std::vector<uint8_t> Bytes;
    std::vector<WadEntry> Directory;
    std::unordered_map<std::string, size_t> Keys; // wadKey of each name: its first entry
    int32_t UncutNames = 0; // entry names without a NUL (each one logged error)

    // The first entry whose name equals name, both upper-cased and blank-padded to 16; nothing when none does.
    std::optional<WadEntry> find(const std::string& name) const;
    // The texture of an entry, its copy charged to the running load; qx::Error when its header, pixels or
    // palette lie outside its lump or the file.
    WadTexture texture(const WadEntry& entry) const;
};

// Reads the header and the whole directory; qx::Error when the directory lies outside the file.
Wad3Pack readWad3Pack(std::vector<uint8_t> bytes);

// Upper case, blank-padded (or cut) to 16 characters: the form pack names are compared in.
std::string wadKey(const std::string& name);

// The 16-bit colour of each palette entry: keyed textures A1R5G5B5 with (0, 0, 255) transparent black,
// others R5G6B5.
std::array<uint16_t, 256> wadColourTable(const std::array<uint8_t, 768>& palette, bool keyed);

} // namespace qx

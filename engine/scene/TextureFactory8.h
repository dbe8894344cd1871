// TextureFactory8: loads image files into the engine-wide texture table, reuses and frees its slots.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx::image {
struct Image;
}

namespace qx {

struct NamedFile;

enum CONST_QX_COLORKEY : int32_t {
    QX_COLORKEY_NO = 0,
    QX_COLORKEY_WHITE = -1,
    QX_COLORKEY_BLACK = -16777216,
    QX_COLORKEY_BLUE = -16776961,
    QX_COLORKEY_RED = -65536,
    QX_COLORKEY_GREEN = -16711936,
    QX_COLORKEY_YELLOW = -256,
    QX_COLORKEY_MAGENTA = -65281,
    QX_COLORKEY_CYAN = -16711681,
};

enum CONST_QX_TEXTUREMODE : int32_t {
    QX_TEXTUREMODE_16BITS = 0,
    QX_TEXTUREMODE_32BITS = 1,
    QX_TEXTUREMODE_COMPRESSED = 2,
    QX_TEXTUREMODE_BETTER = 3,
};

// The four characters DXT3 as a format code.
inline constexpr int32_t kFormatDxt3 = 0x33545844;

// Every instance works on the one table of the calling thread; an instance holds nothing that matters.
class TextureFactory8 {
public:
    void DeleteAll();
    // The first slot whose name matches without regard to case; nothing when none does.
    Texture8 Item(const std::string& Name) const;
    // Loads an image file into a slot (see the rules of reuse and overwrite in the source). Width and
    // Height are corrected to the size the device uses. A failed load is logged and gives nothing; the
    // table is then as it was.
    Texture8 LoadTexture(std::string& Filename, const std::string& Name, int32_t& Width, int32_t& Height,
                         int32_t Colorkey = QX_COLORKEY_NO, bool FilterTexture = true);
    Texture8 LoadTexture(const std::string& Filename, const std::string& Name = "", int32_t Width = -1,
                         int32_t Height = -1, int32_t Colorkey = QX_COLORKEY_NO, bool FilterTexture = true);
    void DeleteTexture(Texture8& Texture);
    void SetTextureMode(int32_t Depth);
    // Loads a DDS cube map; a failed load is logged and gives nothing.
    Texture8 LoadCubeTexture(const std::string& Filename, const std::string& Name = "", int32_t Size = -1);
    int64_t GetFreeTextureMemory() const;
    int64_t GetUsedTextureMemory() const;
    // Writes level 0 of the texture as a 24-bit BMP file (through a temporary file).
    void SaveTexture(const std::string& Filename, Texture8 Texture) const;

    // Engine-internal: reserves a slot for a texture its caller makes itself.
    int16_t AllocateTextureSlot();
    void SetLocal() { local_ = true; }

private:
    bool local_ = false;
};

// Engine-internal: a device texture of an image, sized by the device's requirement check and scaled linearly
// to it, with `levels` mip levels (0: the full chain). Fails without a device. What it makes is charged to
// the load running on this thread, which its caller opens: the copies it is made through while they live, the
// texture for good.
gfx::TexturePtr createImageTexture(const image::Image& source, int32_t width, int32_t height, int32_t format,
                                   int32_t levels);

// What a texture costs a load whatever its size, besides its texels, in bytes (work counted at the rate the
// engine builds a large picture's texture, 1 to 2 bytes of its charge a nanosecond: a microsecond is 1 KB).
// Every device texture: the driver's object and its creation and upload, measured at about 2 KB and 4 to 7 us a
// texture on Mesa's llvmpipe.
inline constexpr uint64_t kDeviceTextureBytes = uint64_t(8) << 10;
// A texture made from a file besides (LoadTexture's, a level's): reaching and reading the file, the device's
// requirements checked, its slot and its log line, measured at about 100 us a texture (a level naming 32,767 pictures
// of one pixel), so that a file naming thousands of tiny pictures makes no more of them once their work outgrows
// its bound.
inline constexpr uint64_t kFileTextureBytes = uint64_t(96) << 10;
// The work of a texture made from a file for each pixel of its picture, kept charged once the texture is made
// (what the picture and the copies it was made through held is given back then). libjpeg-turbo decodes
// OpenArena's JPEGs at about 7 ns a pixel; a level of 3,000 of them (98,000 pixels a texture on average) took
// 1.5 to 1.9 ms a texture, about 14 ns a pixel, and kept 511 KB resident a texture, 5.3 bytes a pixel, which
// its device texture's charge matches: the 13.3 bytes a pixel kept charged are its time at 1 KB a microsecond.
inline constexpr uint64_t kPictureWorkBytesPerPixel = 8;

// Engine-internal: a device texture of an image file at the wanted size (-1 or 0: the picture's) with the
// full chain, scaled by `linear` filtering, its colour key made transparent. The path is the client's own,
// answered by findClientFile (on disk, else in the open archive), inside a load or not.
// The whole texture is charged to the load running on this thread from the file's header, before decoding;
// once it is made, the load keeps charged its device texture, kFileTextureBytes and the picture's work, and
// gets back the rest; a picture its decoder refuses after its charge gives back all but the picture's work.
// Nothing when the file is missing, refused, unreadable, malformed or too large for its file, with why in
// error; a refused charge or a device failure throws qx::Error.
gfx::TexturePtr createFileTexture(std::string& path, int32_t width, int32_t height, int32_t colorKey, bool linear,
                                  int32_t format, std::string& error);
// The same of the file a name reached, on disk or an archive entry alike (readNamedFile: its first bytes, then
// only what carries its picture); a DDS file gives its first face.
gfx::TexturePtr createFileTexture(const NamedFile& file, int32_t width, int32_t height, int32_t colorKey,
                                  bool linear, int32_t format, std::string& error);

// How a texture named by a file gets its slot: by the file it reaches (every spelling of one file, made
// with the same colour key and size, shares one slot), or by its texture name as LoadTexture does (a texture
// script's own names), sharing only the pixels of a slot already made from that file.
enum class NamedTextureSlot { ByFile, ByName };

// Engine-internal: loads a texture that a file names (a material's map, a shader's stage, a level's
// texture), filtered, under textureName (none: the name with the folder it was found in, as the readers
// that look beside the model spell it). The name is resolved within the running load by findImage (the
// image it names, its extensions tried): a refused or missing name, and a file that failed earlier in the
// load, give slot 0 without opening anything; a missing one is reported as LoadTexture reports it, once per
// load. `filled`, when given, tells whether this call filled the slot.
Texture8 loadNamedTexture(const std::string& name, const std::optional<std::string>& textureName, int32_t colorKey,
                          NamedTextureSlot slotRule = NamedTextureSlot::ByFile, int32_t width = -1,
                          int32_t height = -1, bool* filled = nullptr);
// The same of findImage's answer, as a reader that looked the name up has it.
Texture8 loadNamedTexture(const NamedFile& image, const std::optional<std::string>& textureName, int32_t colorKey,
                          NamedTextureSlot slotRule = NamedTextureSlot::ByFile, int32_t width = -1,
                          int32_t height = -1, bool* filled = nullptr);

// The first texture slot in use whose name matches without regard to case; 0 when none does.
int16_t textureSlotByName(const std::string& Name);

// Engine-internal: tells the table's index what slot `slot` now holds, after its record was filled or freed.
void indexTextureSlot(int64_t slot);

// Empties the texture table, releasing every texture (engine teardown and DeleteAll).
void releaseTextureTable();

} // namespace qx

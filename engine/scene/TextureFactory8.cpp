// TextureFactory8: loads image files into the engine-wide texture table, reuses and frees its slots.
#include "engine/scene/TextureFactory8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/names/NamedRead.h"
#include "engine/names/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/gfx/TextureRequirements.h"
#include "engine/platform/image/DdsFile.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/Image.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

SceneState& scene()
{
    return engineState().scene;
}

TextureRecord& textureSlot(int64_t slot, const char* method)
{
    auto& table = scene().TextureTable;
    if (slot < 0 || static_cast<uint64_t>(slot) >= table.size())
        throw Error(QX_ERR_SUBSCRIPT, method, "texture slot " + std::to_string(slot) + " outside the table");
    return table[static_cast<size_t>(slot)];
}

auto textureEntry()
{
    return inUseAndNameOf(scene().TextureTable);
}

int32_t indexedTextures()
{
    return coveredSlots(scene().TextureCount, scene().TextureTable);
}

int32_t freeTextureSlot()
{
    return scene().TextureSlots.lowestFree(indexedTextures(), textureEntry());
}

// Grows the table by one slot (slot 0 comes with the first) and returns the new slot.
int16_t appendSlot()
{
    SceneState& s = scene();
    return static_cast<int16_t>(s.TextureSlots.append(
        indexedTextures(), INT16_MAX, textureEntry(),
        [&s] {
            s.TextureCount = static_cast<int16_t>(s.TextureCount + 1);
            s.TextureTable.resize(static_cast<size_t>(s.TextureCount) + 1);
        },
        [] { throw Error(QX_ERR_OVERFLOW, "TextureFactory8", "texture table full"); }));
}

// Undoes appendSlot when the new slot was not filled.
void dropAppendedSlot(int16_t slot)
{
    SceneState& s = scene();
    if (slot != s.TextureCount) return;
    SlotIndex& index = s.TextureSlots.follow(indexedTextures(), textureEntry());
    s.TextureCount = static_cast<int16_t>(s.TextureCount - 1);
    s.TextureTable.resize(static_cast<size_t>(s.TextureCount) + 1);
    index.pop();
}

// Where a load goes: the slot, and whether it is the one already loaded or a slot added at the end.
struct SlotChoice {
    int16_t slot = 0;
    bool alreadyLoaded = false;
    bool appended = false;
};

void reportLoadError(const std::string& file, const std::string& why, int32_t number);

// The first in-use slot of the name decides, unless a free slot comes before it: slots past the first free
// one are never compared. A full table is a failed load like any other: logged, and slot 0, whose handle is
// never bound, is returned as already loaded.
SlotChoice chooseSlot(const std::string& file, const std::string& name)
{
    const int32_t free = freeTextureSlot();
    const int32_t named = scene().TextureSlots.lowestNamed(name, indexedTextures(), textureEntry());
    if (named != 0 && (free == 0 || named < free)) {
        const auto slot = static_cast<int16_t>(named);
        if (scene().TextureTable[static_cast<size_t>(slot)].FileName == file) {
            WriteLog("TEXTURE FACTORY : Texture already loaded... Don't reload.");
            return {slot, true, false};
        }
        WriteLog("TEXTURE FACTORY : Texture name already used... overwrite the tex.");
        return {slot, false, false};
    }
    if (free != 0) return {static_cast<int16_t>(free), false, false};
    try {
        return {appendSlot(), false, true};
    } catch (const Error& e) {
        reportLoadError(file, e.what(), e.code());
        return {0, true, false};
    }
}

gfx::Platform* platform()
{
    return engineState().device.Direct3D.get();
}

// The size and format the device takes; sizes of -1 (or 0) come from the image.
void checkRequirements(int32_t& width, int32_t& height, int32_t& levels, int32_t& format)
{
    if (gfx::Platform* p = platform())
        gfx::CheckTextureRequirements(*p, gfx::DEVTYPE_HAL, width, height, levels, format);
}

uint32_t packTexel(uint32_t argb, int32_t format)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    switch (format) {
    case gfx::FMT_R5G6B5:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case gfx::FMT_X1R5G5B5:
        return 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case gfx::FMT_A1R5G5B5:
        return ((a >= 128) ? 0x8000u : 0u) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case gfx::FMT_A4R4G4B4:
        return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case gfx::FMT_X8R8G8B8:
        return 0xFF000000u | argb;
    default:
        return argb;
    }
}

static_assert(std::endian::native == std::endian::little, "texels are written as their little-endian bytes");

// Whether every pixel's alpha is 255. A reduction over all of them, which the compiler turns into vector
// instructions, where a search that stops at the first miss goes a pixel at a time.
bool allOpaque(const std::vector<uint32_t>& argb)
{
    uint32_t all = 0xFFFFFFFFu;
    for (const uint32_t p : argb)
        all &= p;
    return (all >> 24) == 0xFF;
}

// Whether a picture's packed ARGB words are texels of the format as they stand: A8R8G8B8, or X8R8G8B8 when
// every pixel is opaque.
bool wordsAreTexels(int32_t format, const image::Image& img)
{
    return format == gfx::FMT_A8R8G8B8 || (format == gfx::FMT_X8R8G8B8 && allOpaque(img.argb));
}

// A level from a picture of its size: its words as they stand when `asIs` (wordsAreTexels), else each pixel
// packed into the format through a lock.
void writeLevel(gfx::Texture& texture, int32_t level, const image::Image& img, bool asIs)
{
    const int32_t bytes = gfx::formatBytes(texture.Format());
    if (bytes < 1 || bytes > 4) throw Error(QX_ERR_DEVICE, "TextureFactory8", "texture format not writable");
    if (asIs && img.width == texture.Width(level) && img.height == texture.Height(level)) {
        const auto* texels = reinterpret_cast<const uint8_t*>(img.argb.data());
        texture.WriteLevel(level, {texels, img.argb.size() * 4}, img.width * 4);
        return;
    }
    int32_t pitch = 0;
    std::span<uint8_t> data = texture.LockRect(level, &pitch);
    const int32_t w = std::min(img.width, texture.Width(level)), h = std::min(img.height, texture.Height(level));
    const int32_t format = texture.Format();
    for (int32_t y = 0; y < h; ++y) {
        const size_t rowStart = size_t(y) * size_t(pitch);
        // Texels past the locked bytes are not written; a row that holds them all is written without a test.
        const size_t fits = rowStart >= data.size() ? 0 : (data.size() - rowStart) / size_t(bytes);
        const uint32_t* source = img.argb.data() + size_t(y) * size_t(img.width);
        uint8_t* row = data.data() + std::min(rowStart, data.size());
        const size_t n = std::min(size_t(w), fits);
        // The texel's bytes in memory order, lowest first (the machine is little-endian).
        if (bytes == 4) {
            for (size_t x = 0; x < n; ++x) {
                const uint32_t v = packTexel(source[x], format);
                std::memcpy(row + 4 * x, &v, 4);
            }
        } else {
            for (size_t x = 0; x < n; ++x) {
                const uint32_t v = packTexel(source[x], format);
                std::memcpy(row + size_t(bytes) * x, &v, size_t(bytes));
            }
        }
    }
    texture.UnlockRect(level);
}

// Mip levels down to 1 x 1.
int32_t wholeChain(int32_t width, int32_t height)
{
    int32_t levels = 1;
    for (int32_t s = std::max(width, height); s > 1; s /= 2)
        ++levels;
    return levels;
}

// A picture made after the decode (a resized or halved level), charged to the load before it is made.
void chargePicture(int32_t width, int32_t height)
{
    chargeLoad("TextureFactory8.LoadTexture", uint64_t(width) * uint64_t(height), sizeof(uint32_t));
}

// The picture's level and those below it, each halved from the one above in the picture's own words. An
// X8R8G8B8 texel's alpha is 255 whatever the picture's, and the mean of opaque pixels is opaque: a picture
// made opaque here goes to every level as it stands. `opaque`: the caller already knows the picture is, so
// it is not scanned again.
void fillLevelsFrom(gfx::Texture& texture, int32_t level, image::Image picture, bool opaque = false)
{
    const int32_t format = texture.Format();
    if (format == gfx::FMT_X8R8G8B8 && !opaque && !allOpaque(picture.argb))
        for (uint32_t& p : picture.argb)
            p |= 0xFF000000u;
    const bool asIs = format == gfx::FMT_A8R8G8B8 || format == gfx::FMT_X8R8G8B8;
    for (;;) {
        writeLevel(texture, level, picture, asIs);
        if (++level >= texture.LevelCount()) return;
        image::halveInPlace(picture);
    }
}

// The image in every level of the texture: resized to level 0 (unless it has that size), then halved for
// each level below. A picture given up becomes the levels in its own words.
void fillLevels(gfx::Texture& texture, image::Image&& source, bool linear)
{
    fillLevelsFrom(texture, 0, image::resize(std::move(source), texture.Width(0), texture.Height(0), linear));
}

void fillLevels(gfx::Texture& texture, const image::Image& source, bool linear)
{
    if (source.width != texture.Width(0) || source.height != texture.Height(0)) {
        fillLevels(texture, image::resize(source, texture.Width(0), texture.Height(0), linear), linear);
        return;
    }
    const bool asIs = wordsAreTexels(texture.Format(), source);
    writeLevel(texture, 0, source, asIs);
    // An X8R8G8B8 source taken as it stands is opaque, and so is its halved copy.
    if (texture.LevelCount() > 1)
        fillLevelsFrom(texture, 1, image::halve(source), asIs && texture.Format() == gfx::FMT_X8R8G8B8);
}

// The device texture of `faces` faces with its chain and the staging its largest level is written through,
// charged to the load before they are made. Returns what stays of it once the texture is made: the chain and
// the driver's object (the staging goes).
uint64_t chargeDeviceTexture(int32_t width, int32_t height, int32_t levels, int32_t format, uint64_t faces = 1)
{
    const auto texel = static_cast<uint64_t>(std::max(1, gfx::formatBytes(format)));
    uint64_t texels = 0;
    for (int32_t l = 0; l < levels; ++l)
        texels += uint64_t(std::max(1, width >> std::min(l, 30))) * uint64_t(std::max(1, height >> std::min(l, 30)));
    const uint64_t kept = texels * faces * texel + kDeviceTextureBytes;
    chargeLoad("TextureFactory8.LoadTexture", 1, kept + uint64_t(width) * uint64_t(height) * texel);
    return kept;
}

// What a picture becomes on the device: the size, levels and format the device takes.
struct TexturePlan {
    int32_t width = 0, height = 0, levels = 0, format = 0;
};

// The plan of a texture of the wanted size with `levels` mip levels (0: the full chain).
TexturePlan planTexture(int32_t width, int32_t height, int32_t format, int32_t levels = 0)
{
    checkRequirements(width, height, levels, format);
    if (levels <= 0) levels = wholeChain(width, height);
    return {width, height, levels, format};
}

// The pictures fillLevels makes from a picture of the given size: the scaled copy when the sizes differ,
// and each halved level.
void chargeLevelPictures(const TexturePlan& plan, int32_t pictureWidth, int32_t pictureHeight)
{
    if (pictureWidth != plan.width || pictureHeight != plan.height) chargePicture(plan.width, plan.height);
    for (int32_t l = 1; l < plan.levels; ++l)
        chargePicture(std::max(1, plan.width >> std::min(l, 30)), std::max(1, plan.height >> std::min(l, 30)));
}

// Everything a picture of the given size becomes as a texture of the plan, charged before any of it is made.
// Returns what stays of it once the texture is made (chargeDeviceTexture): the copies on the way go.
uint64_t chargeTexture(const TexturePlan& plan, int32_t pictureWidth, int32_t pictureHeight)
{
    const uint64_t kept = chargeDeviceTexture(plan.width, plan.height, plan.levels, plan.format);
    chargeLevelPictures(plan, pictureWidth, pictureHeight);
    return kept;
}

template <typename Picture>
gfx::TexturePtr makeTexture(const TexturePlan& plan, Picture&& source, bool linear)
{
    gfx::TexturePtr texture =
        requireDevice("TextureFactory8.LoadTexture").CreateTexture(plan.width, plan.height, plan.levels, plan.format);
    fillLevels(*texture, std::forward<Picture>(source), linear);
    return texture;
}

// A device texture of the image at the wanted size with `levels` mip levels (0: the full chain).
gfx::TexturePtr createTexture(const image::Image& source, int32_t width, int32_t height, int32_t format, bool linear,
                              int32_t levels = 0)
{
    const TexturePlan plan = planTexture(width, height, format, levels);
    // The copies it is made through are charged while they live; the texture keeps the rest.
    rt::LoadStep step;
    const uint64_t kept = chargeTexture(plan, source.width, source.height);
    gfx::TexturePtr texture = makeTexture(plan, source, linear);
    step.keep(kept);
    return texture;
}

// A device cube texture of the six faces (+X, -X, +Y, -Y, +Z, -Z) at the wanted edge, each with its mip chain.
gfx::CubeTexturePtr createCubeTexture(const std::vector<image::Image>& faces, int32_t edge, int32_t format)
{
    const TexturePlan plan = planTexture(edge, edge, format);
    rt::LoadStep step;
    const uint64_t kept = chargeDeviceTexture(plan.width, plan.width, plan.levels, plan.format, 6);
    for (const image::Image& face : faces) chargeLevelPictures(plan, face.width, face.height);
    gfx::CubeTexturePtr cube =
        requireDevice("TextureFactory8.LoadCubeTexture").CreateCubeTexture(plan.width, plan.levels, plan.format);
    for (int32_t f = 0; f < 6; ++f)
        fillLevels(*cube->Face(f), faces.at(static_cast<size_t>(f)), true);
    step.keep(kept);
    return cube;
}

// The name of a texture's own budget: inside a load it joins it (adding the load's one picture allowance the
// first time), alone it holds one picture of the largest size the engine takes.
constexpr const char* kTextureLoad = "texture";

void applyColorKey(image::Image& img, int32_t key)
{
    if (key == 0) return;
    for (uint32_t& p : img.argb)
        if (p == static_cast<uint32_t>(key)) p = 0;
}

void switchOnAlphaTest()
{
    gfx::Device& dev = requireDevice("TextureFactory8.LoadTexture");
    dev.SetRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATER);
    dev.SetRenderState(gfx::RS_ALPHATESTENABLE, 1);
    dev.SetRenderState(gfx::RS_ALPHAREF, 8);
}

std::string slotName(const std::string& name, int16_t slot)
{
    return name.empty() ? "Texture" + std::to_string(slot) : name;
}

// The bytes of the picture an answer holds, on disk or in the archive alike: only what carries the picture.
std::optional<std::vector<uint8_t>> readImageBytes(const NamedFile& file, std::string& error)
{
    return readNamedFile(file, NamedRead::image(), error);
}

// Decodes the picture an answer holds, a DDS file's first face included; the file grows the load's bound once.
std::optional<image::Image> readNamedImage(const NamedFile& file, std::string& error,
                                           const image::BeforeDecode& beforeDecode)
{
    const auto bytes = readImageBytes(file, error);
    if (!bytes) return std::nullopt;
    if (image::isDds(*bytes)) {
        auto dds = image::readDds(*bytes, &error, beforeDecode, boundIdentity(file));
        if (!dds) return std::nullopt;
        return std::move(dds->faces.front());
    }
    return image::decodeImage(*bytes, &error, beforeDecode, boundIdentity(file));
}

// Reads the image file the client's own path names (on disk, else in the open archive), inside a load or not.
std::optional<image::Image> readImage(const std::string& path, std::string& error,
                                      const image::BeforeDecode& beforeDecode)
{
    return readNamedImage(findClientFile(path), error, beforeDecode);
}

void logLoadError(const std::string& file, const std::string& why, int32_t number = QX_ERR_INVALID_CALL)
{
    if (why == image::kFileNotFound) {
        WriteLog("TEXTURE FACTORY : ERROR " + file + " texture NOT FOUND ! ");
    } else {
        WriteLog("TEXTURE FACTORY : ERROR " + why + " " + std::to_string(number));
    }
}

// LoadTexture's failure: the log line, and in debug mode the engine's error report as well.
void reportLoadError(const std::string& file, const std::string& why, int32_t number = QX_ERR_INVALID_CALL)
{
    logLoadError(file, why, number);
    const CoreState& core = engineState().core;
    if (core.DebugMode != 1 || !core.ReportError) return;
    if (why == image::kFileNotFound) {
        core.ReportError("TEXTURE FACTORY : Load Texture",
                         "Texture " + file + " not found.\r\nTO DO : Check your texture paths", 707);
    } else {
        core.ReportError("TEXTURE FACTORY : Unknown Error ",
                         "during loading texture " + file +
                             "\r\nTO DO : Check if the texture format is recognized by Quillmaren8",
                         2080);
    }
}

// A size asked for beyond the device's largest texture would be clamped only after gigabytes were spent.
void refuseOversize(int32_t width, int32_t height, const char* method = "TextureFactory8.LoadTexture")
{
    const gfx::Caps caps = requireDevice(method).GetDeviceCaps();
    const bool wide = caps.MaxTextureWidth > 0 && width > caps.MaxTextureWidth;
    const bool tall = caps.MaxTextureHeight > 0 && height > caps.MaxTextureHeight;
    if (!wide && !tall) return;
    throw Error(QX_ERR_INVALID_CALL, method,
                "texture size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is above the device's largest texture, " + std::to_string(caps.MaxTextureWidth) + " x " +
                    std::to_string(caps.MaxTextureHeight));
}

void releaseSlot(TextureRecord& r)
{
    r.InUse = 0;
    r.Name.clear();
    r.Texture.reset();
    r.CubeTexture.reset();
    r.Handle = Texture8{};
    r.RenderToSurface.reset();
    r.SourceKey.clear();
}

// The slot holding the texture made from `source`, or 0. Entries whose slot has changed since are dropped.
int16_t slotBySource(const std::string& source)
{
    SceneState& s = scene();
    const auto it = s.TexturesBySource.find(source);
    if (it == s.TexturesBySource.end()) return 0;
    const int16_t slot = it->second;
    if (slot >= 1 && slot <= s.TextureCount) {
        const TextureRecord& r = s.TextureTable[static_cast<size_t>(slot)];
        if (r.InUse != 0 && r.Texture && r.SourceKey == source) return slot;
    }
    s.TexturesBySource.erase(it);
    return 0;
}

// The slot filled with a texture made from a file.
Texture8 fillSlot(int16_t slot, gfx::TexturePtr texture, const std::string& fileName, const std::string& name,
                  int32_t colorKey, const std::string& source)
{
    TextureRecord& r = scene().TextureTable[static_cast<size_t>(slot)];
    r.Width = texture->Width(0);
    r.Height = texture->Height(0);
    r.Texture = std::move(texture);
    r.CubeTexture.reset();
    r.ColorKey = colorKey;
    r.FileName = fileName;
    r.Handle = Texture8{slot};
    r.InUse = -1;
    r.Name = slotName(name, slot);
    r.SourceKey = source;
    if (!source.empty()) scene().TexturesBySource[source] = slot;
    indexTextureSlot(slot);
    return r.Handle;
}

struct Loaded {
    Texture8 handle;
    bool filled = false; // the slot was filled by this load
};

// LoadTexture's steps. A non-empty `source` marks a texture named by a file: the slot records it, and
// when another slot already holds a texture made from the same source its texture is shared, not made again.
Loaded loadIntoTable(std::string& Filename, const std::string& Name, int32_t& Width, int32_t& Height,
                     int32_t Colorkey, bool FilterTexture, const std::string& source, const NamedFile* named = nullptr)
{
    WriteLog("TEXTURE FACTORY : Load texture " + Filename + " / Name : " + Name);
    const SlotChoice choice = chooseSlot(Filename, Name);
    if (choice.alreadyLoaded) return {scene().TextureTable[static_cast<size_t>(choice.slot)].Handle, false};
    std::string failure;
    int32_t number = QX_ERR_INVALID_CALL;
    try {
        const rt::LoadBudget budget(kTextureLoad, 0, image::kImageBound);
        int32_t format = scene().DefaultTextureFormat;
        if (Colorkey != 0) {
            format = scene().DefaultAlphaTextureFormat;
            switchOnAlphaTest();
        }
        refuseOversize(Width, Height);
        const std::string givenName = Filename;
        gfx::TexturePtr texture;
        if (const int16_t same = source.empty() ? 0 : slotBySource(source)) {
            texture = scene().TextureTable[static_cast<size_t>(same)].Texture;
        } else {
            std::string error;
            texture = named != nullptr
                          ? createFileTexture(*named, Width, Height, Colorkey, FilterTexture, format, error)
                          : createFileTexture(Filename, Width, Height, Colorkey, FilterTexture, format, error);
            if (!texture) failure = error;
        }
        if (texture) {
            Width = texture->Width(0);
            Height = texture->Height(0);
            return {fillSlot(choice.slot, std::move(texture), givenName, Name, Colorkey, source), true};
        }
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        failure = e.what();
        number = error != nullptr ? error->code() : 0;
    }
    // The slot goes back before the report, outside this load's budget: a load the report starts (an error
    // handler's) finds the table as it was and keeps the slots it takes.
    if (choice.appended) dropAppendedSlot(choice.slot);
    reportLoadError(Filename, failure, number);
    return {};
}

// What a texture named by a file is made from: the file, and the colour key and size it is made with.
std::string sourceOf(const NamedFile& file, int32_t colorKey, int32_t width, int32_t height)
{
    return file.key + "|" + std::to_string(colorKey) + "|" + std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

gfx::TexturePtr createImageTexture(const image::Image& source, int32_t width, int32_t height, int32_t format,
                                   int32_t levels)
{
    return createTexture(source, width, height, format, true, levels);
}

namespace {

static_assert(kPictureWorkBytesPerPixel <= 4 + image::kDecoderBytesPerPixel,
              "a picture's work is kept out of what its decode was charged");

// A device texture of the picture `read` decodes, charged whole from the file's header before the decode.
// Once it is made, the load keeps its texture and the work of its picture charged; the decode and the copies
// go back. A picture its decoder refuses gives back what it held and keeps its work: the decode ran, and a
// load naming many such files would otherwise decode each of them for nothing.
template <typename Read>
gfx::TexturePtr textureOfImage(const Read& read, int32_t width, int32_t height, int32_t colorKey, bool linear,
                               int32_t format)
{
    // What making a texture of a file costs beyond its picture, before the file is read.
    chargeLoad("TextureFactory8.LoadTexture", 1, kFileTextureBytes);
    rt::LoadStep step;
    TexturePlan plan;
    uint64_t kept = 0, work = 0;
    const auto charge = [&](int32_t pictureWidth, int32_t pictureHeight) {
        plan = planTexture(width > 0 ? width : pictureWidth, height > 0 ? height : pictureHeight, format);
        kept = chargeTexture(plan, pictureWidth, pictureHeight);
        work = uint64_t(pictureWidth) * uint64_t(pictureHeight) * kPictureWorkBytesPerPixel;
        kept += work;
    };
    std::optional<image::Image> img = read(charge);
    if (!img) {
        step.keep(work);
        return nullptr;
    }
    applyColorKey(*img, colorKey);
    gfx::TexturePtr texture = makeTexture(plan, std::move(*img), linear);
    step.keep(kept);
    return texture;
}

} // namespace

gfx::TexturePtr createFileTexture(std::string& path, int32_t width, int32_t height, int32_t colorKey, bool linear,
                                  int32_t format, std::string& error)
{
    return textureOfImage([&](const image::BeforeDecode& charge) { return readImage(path, error, charge); }, width,
                          height, colorKey, linear, format);
}

gfx::TexturePtr createFileTexture(const NamedFile& file, int32_t width, int32_t height, int32_t colorKey, bool linear,
                                  int32_t format, std::string& error)
{
    return textureOfImage([&](const image::BeforeDecode& charge) { return readNamedImage(file, error, charge); },
                          width, height, colorKey, linear, format);
}

Texture8 TextureFactory8::LoadTexture(std::string& Filename, const std::string& Name, int32_t& Width, int32_t& Height,
                                      int32_t Colorkey, bool FilterTexture)
{
    return loadIntoTable(Filename, Name, Width, Height, Colorkey, FilterTexture, "").handle;
}

Texture8 TextureFactory8::LoadTexture(const std::string& Filename, const std::string& Name, int32_t Width,
                                      int32_t Height, int32_t Colorkey, bool FilterTexture)
{
    std::string file = Filename;
    return LoadTexture(file, Name, Width, Height, Colorkey, FilterTexture);
}

Texture8 TextureFactory8::LoadCubeTexture(const std::string& Filename, const std::string& Name, int32_t Size)
{
    WriteLog("TEXTURE FACTORY : Load cubic texture from DDS " + Filename + " / Name : " + Name);
    const SlotChoice choice = chooseSlot(Filename, Name);
    if (choice.alreadyLoaded) return scene().TextureTable[static_cast<size_t>(choice.slot)].Handle;
    try {
        const rt::LoadBudget budget(kTextureLoad, 0, image::kImageBound);
        const std::string& path = Filename;
        std::string error;
        const NamedFile file = findClientFile(path);
        const auto bytes = readImageBytes(file, error);
        std::optional<image::DdsFile> dds;
        if (bytes) dds = image::readDds(*bytes, &error, {}, boundIdentity(file));
        if (dds && !dds->cube) {
            dds.reset();
            error = "not a cube map";
        }
        if (!dds) {
            logLoadError(path, error);
            if (choice.appended) dropAppendedSlot(choice.slot);
            return Texture8{};
        }
        const int32_t edge = Size > 0 ? Size : dds->faces.front().width;
        refuseOversize(edge, edge, "TextureFactory8.LoadCubeTexture");
        gfx::CubeTexturePtr cube = createCubeTexture(dds->faces, edge, scene().DefaultTextureFormat);
        TextureRecord& r = scene().TextureTable[static_cast<size_t>(choice.slot)];
        r.Texture.reset();
        r.Width = r.Height = cube->Width(0);
        r.CubeTexture = std::move(cube);
        r.ColorKey = 0;
        r.SourceKey.clear();
        r.FileName = Filename;
        r.Handle = Texture8{choice.slot};
        r.InUse = -1;
        r.Name = slotName(Name, choice.slot);
        indexTextureSlot(choice.slot);
        return r.Handle;
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        logLoadError(Filename, e.what(), error != nullptr ? error->code() : 0);
        if (choice.appended) dropAppendedSlot(choice.slot);
        return Texture8{};
    }
}

int16_t TextureFactory8::AllocateTextureSlot()
{
    SceneState& s = scene();
    auto slot = static_cast<int16_t>(freeTextureSlot());
    if (slot == 0) slot = appendSlot();
    TextureRecord& r = s.TextureTable[static_cast<size_t>(slot)];
    r.InUse = -1;
    r.Handle = Texture8{slot};
    r.Name = "No need";
    indexTextureSlot(slot);
    return slot;
}

void TextureFactory8::DeleteTexture(Texture8& Texture)
{
    releaseSlot(textureSlot(Texture.GetIndex(), "TextureFactory8.DeleteTexture"));
    indexTextureSlot(Texture.GetIndex());
    Texture = Texture8{};
}

void TextureFactory8::DeleteAll()
{
    releaseTextureTable();
}

Texture8 TextureFactory8::Item(const std::string& Name) const
{
    return Texture8{textureSlotByName(Name)};
}

void TextureFactory8::SetTextureMode(int32_t Depth)
{
    SceneState& s = scene();
    const auto supported = [](int32_t format) {
        int32_t w = 256, h = 256, levels = 0, f = format;
        try {
            if (platform() == nullptr) return format != kFormatDxt3;
            checkRequirements(w, h, levels, f);
        } catch (const Error&) {
            return false;
        }
        return f == format;
    };
    std::string text;
    const auto row = [&](int32_t plain, int32_t alpha, const char* name) {
        if (supported(plain)) s.DefaultTextureFormat = plain;
        if (supported(alpha)) s.DefaultAlphaTextureFormat = alpha;
        text = name;
    };
    if (Depth == QX_TEXTUREMODE_16BITS || Depth == QX_TEXTUREMODE_BETTER)
        row(gfx::FMT_R5G6B5, gfx::FMT_A4R4G4B4, "16 BITS");
    if (Depth == QX_TEXTUREMODE_32BITS || Depth == QX_TEXTUREMODE_BETTER)
        row(gfx::FMT_X8R8G8B8, gfx::FMT_A8R8G8B8, "32 BITS");
    if (Depth == QX_TEXTUREMODE_COMPRESSED || Depth == QX_TEXTUREMODE_BETTER)
        row(kFormatDxt3, kFormatDxt3, "COMPRESSED DXT3");
    WriteLog("TEXTURE FACTORY : Changed default Texture format to " + text);
}

int64_t TextureFactory8::GetFreeTextureMemory() const
{
    return requireDevice("TextureFactory8.GetFreeTextureMemory").GetAvailableTextureMem();
}

int64_t TextureFactory8::GetUsedTextureMemory() const
{
    return engineState().device.InitialTextureMemory - GetFreeTextureMemory();
}

void TextureFactory8::SaveTexture(const std::string& Filename, Texture8 Texture) const
{
    TextureRecord& r = textureSlot(Texture.GetIndex(), "TextureFactory8.SaveTexture");
    if (!r.Texture) throw Error(QX_ERR_OBJECT_MISSING, "TextureFactory8.SaveTexture", "slot holds no texture");
    gfx::BmpImage::write(Filename, r.Texture->ReadLevel(0));
}

int32_t Texture8::GetTextureWidth() const
{
    return textureSlot(Slot, "Texture8.GetTextureWidth").Width;
}

int32_t Texture8::GetTextureHeight() const
{
    return textureSlot(Slot, "Texture8.GetTextureHeight").Height;
}

Texture8 loadNamedTexture(const std::string& name, const std::optional<std::string>& textureName, int32_t colorKey,
                          NamedTextureSlot slotRule, int32_t width, int32_t height, bool* filled)
{
    return loadNamedTexture(findImage(name), textureName, colorKey, slotRule, width, height, filled);
}

Texture8 loadNamedTexture(const NamedFile& file, const std::optional<std::string>& textureName, int32_t colorKey,
                          NamedTextureSlot slotRule, int32_t width, int32_t height, bool* filled)
{
    if (filled != nullptr) *filled = false;
    const std::string& slotName = textureName ? *textureName : file.spelling;
    if (!file.found()) {
        // A missing name is reported as a missing texture file, once per load.
        if (file.status == NamedFile::Status::Missing && !file.again) {
            WriteLog("TEXTURE FACTORY : Load texture " + file.spelling + " / Name : " + slotName);
            reportLoadError(file.spelling, image::kFileNotFound);
        }
        return Texture8{};
    }
    const std::string source = sourceOf(file, colorKey, width, height);
    if (slotRule == NamedTextureSlot::ByFile) {
        if (const int16_t slot = slotBySource(source)) {
            WriteLog("TEXTURE FACTORY : Load texture " + file.spelling + " / Name : " + slotName);
            WriteLog("TEXTURE FACTORY : Texture already loaded... Don't reload.");
            return scene().TextureTable[static_cast<size_t>(slot)].Handle;
        }
    }
    if (namedFileFailed(source)) return Texture8{};
    std::string path = file.path;
    const Loaded loaded = loadIntoTable(path, slotName, width, height, colorKey, true, source, &file);
    if (loaded.handle.GetIndex() == 0) markNamedFileFailed(source);
    if (filled != nullptr) *filled = loaded.filled;
    return loaded.handle;
}

int16_t textureSlotByName(const std::string& Name)
{
    // A freed slot keeps nothing that can be found.
    return static_cast<int16_t>(scene().TextureSlots.lowestNamedIgnoringCase(Name, indexedTextures(), textureEntry()));
}

void indexTextureSlot(int64_t slot)
{
    scene().TextureSlots.refresh(indexedTextures(), textureEntry(), slot);
}

void releaseTextureTable()
{
    SceneState& s = scene();
    s.TextureTable.clear();
    s.TextureTable.resize(1);
    s.TextureCount = 0;
    s.TextureSlots.clear();
    s.TexturesBySource.clear();
}

} // namespace qx

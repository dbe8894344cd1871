// BSPTree8 Half-Life textures: WAD3 pack textures, image-file fallbacks, copies and the trigger texture.
#include "engine/levels/BSPTree8.h"

#include "engine/names/ClientFile.h"
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/names/LoadNames.h"
#include "engine/names/WriteName.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/levels/LevelText.h"
#include "engine/levels/LoadingPanel.h"
#include "engine/levels/Picture16.h"
#include "engine/levels/Wad3Pack.h"
#include "engine/platform/image/Image.h"
#include "engine/scene/QuillmarenSurface.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/ClockText.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace qx {

using QuillmarenGlobal::WriteLog;

namespace {

// What each texel of a pack texture builds: a 16-bit block, a picture and a 16-bit texture.
constexpr uint64_t kPackTexelBytes = 2 + 4 + 2;

std::string trimmedBlanks(const std::string& s)
{
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string& loadStep()
{
    return engineState().core.TextureLoadStep;
}

void logTextureError(const std::exception& e, int32_t i)
{
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    const auto* qe = dynamic_cast<const Error*>(&e);
    WriteLog(rt::logDateTimeNow() + " Error in LoadTextures " + cwd + " " + (qe ? qe->description() : e.what()) +
             " " + std::to_string(qe ? qe->code() : 0) + " " + std::to_string(i) + " " + loadStep());
}

// The path a texture name gives in a folder.
std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// The last part of a texture name: a copy is written into the copy folder itself, whatever folders the
// name went through to find its image.
std::string lastPart(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

void BSPTree8::RoundTextureSize(int32_t& Width, int32_t& Height)
{
    for (int32_t* v : {&Width, &Height}) {
        int32_t r = 256;
        for (int32_t p : {8, 16, 32, 64, 128})
            if (*v <= p) {
                r = p;
                break;
            }
        *v = r;
    }
}

gfx::TexturePtr BSPTree8::CreateTextureFromWadMiptex(const Wad3Pack& pack, const WadEntry& entry) const
{
    // Compiled levels key every pack texture on blue and keep its size, however small.
    return textureFromPack(pack, entry, true, false);
}

gfx::TexturePtr BSPTree8::textureFromPack(const Wad3Pack& pack, const WadEntry& entry, bool keyed, bool raise) const
{
    const WadTexture t = pack.texture(entry);
    // Charged to the pack's textures (LoadHalfLifeTextures): lumps may overlap, so each one made counts.
    rt::chargeLoad(uint64_t(t.Width) * uint64_t(t.Height), kPackTexelBytes);
    const std::array<uint16_t, 256> table = wadColourTable(t.Palette, keyed);
    std::vector<uint16_t> block(t.Indices.size());
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = table[t.Indices[k]];
    image::Image img = levels::pictureOf16(block, t.Width, t.Height, keyed);
    // Opaque black becomes transparent black, as the pack's colour key asks.
    for (uint32_t& p : img.argb)
        if (p == 0xff000000u) p = 0;
    const int32_t least = raise ? 8 : 1;
    return createImageTexture(img, std::max(t.Width, least), std::max(t.Height, least),
                              keyed ? gfx::FMT_A1R5G5B5 : gfx::FMT_R5G6B5, 1);
}

gfx::TexturePtr BSPTree8::textureFromImage(int32_t i, bool TextureNumber, int32_t w, int32_t h,
                                           const std::string& folder)
{
    const std::string name = trimmedBlanks(Level.MipTex[size_t(i)].Name);
    loadStep() = TextureNumber ? "Use Number" : "Dont Use numbers";
    const std::string file = (TextureNumber ? std::to_string(i) : name) + ".bmp";
    // Looked up in the texture folder (LoadHalfLifeTextures' LoadNames).
    std::optional<NamedFile> madeFrom;
    gfx::TexturePtr texture =
        TexturesMade.named(file, " " + std::to_string(w) + "x" + std::to_string(h), [&](const NamedFile& found) {
            madeFrom = found;
            int32_t key = int32_t(0xff0000ff);
            return QuillmarenSurface::LoadSurface(found, key, w, h);
        }, inFolder(folder, file));
    // A name repeated by later headers is copied once.
    if (madeFrom && !TextureNumber && !CopyTexturesFolder.empty()) {
        const std::string target =
            inFolder(CopyTexturesFolder, (CopyByNumber ? std::to_string(i) : lastPart(name)) + ".bmp");
        std::string why;
        const auto bytes = readNamedFile(*madeFrom, kMaxWadBytes, why);
        if (!bytes) throw Error(QX_ERR_FILE_NOT_FOUND, "BSPTree8.LoadHalfLifeTextures", "File not found");
        std::string error;
        if (!rt::writeFileAtomically(nameForWrite(target), *bytes, &error))
            throw Error(QX_ERR_PATH_ACCESS, "BSPTree8.LoadHalfLifeTextures", error);
    }
    return texture;
}

void BSPTree8::LoadHalfLifeTextures(bool TextureNumber, int32_t Width, int32_t Height, const std::string& folder)
{
    const LoadNames names({folder});
    try {
        LoadingPanel::drawLine("Load textures...", 46);
    } catch (const std::exception& e) {
        logTextureError(e, -1);
    }
    std::optional<Wad3Pack> pack;
    std::optional<rt::LoadBudget> packTextures;
    if (WadOpen) {
        try {
            std::string why;
            auto file = readClientFile(CurrentWad, kMaxWadBytes, why);
            if (!file) throw Error(QX_ERR_FILE_NOT_FOUND, "BSPTree8.LoadHalfLifeTextures", "File not found");
            pack = readWad3Pack(std::move(file->bytes));
            // What the textures make of the pack is held to the pack's size.
            packTextures.emplace("WAD3 textures", pack->Bytes.size(), kWadTextureBound);
            for (int32_t k = 0; k < pack->UncutNames; ++k)
                logTextureError(Error(QX_ERR_INVALID_CALL, "", "pack entry name without NUL"), -1);
        } catch (const std::exception& e) {
            logTextureError(e, -1);
        }
    }
    for (int32_t i = 0; i < int32_t(Level.MipTex.size()); ++i) {
        try {
            const HlMipTex& m = Level.MipTex[size_t(i)];
            int32_t w = Width != 0 ? Width : m.Width, h = Height != 0 ? Height : m.Height;
            const bool keyed = !m.Name.empty() && m.Name[0] == '{';
            loadStep() = "Debug 1";
            RoundTextureSize(w, h);
            gfx::TexturePtr texture;
            bool fromPack = false;
            if (pack) {
                if (const auto entry = pack->find(m.Name)) {
                    texture = TexturesMade.packLump({entry->FilePos, entry->DiskSize, keyed},
                                                    [&] { return textureFromPack(*pack, *entry, keyed); });
                    fromPack = true;
                } else {
                    WriteLog(m.Name + " no found in WAD3 Pack");
                }
            }
            if (!fromPack) texture = textureFromImage(i, TextureNumber, w, h, folder);
            // The texture slots follow the texture headers; a level with more headers than texinfo grows them.
            if (size_t(i) >= LevelTextures.size()) LevelTextures.resize(size_t(i) + 1);
            LevelTextures[size_t(i)] = std::move(texture);
            if (rt::upperCase(m.Name).find("AAATRIGGER") != std::string::npos) {
                if (!fromPack) loadStep() = "Trigger";
                TriggerTexture = i;
            }
        } catch (const std::exception& e) {
            logTextureError(e, i);
        }
    }
}

} // namespace qx

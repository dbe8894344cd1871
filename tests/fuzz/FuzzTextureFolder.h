// The folder the harnesses of readers that name textures run in: small images (BMP, TGA, PNG, JPG), a
// studio model's companion texture file and a WAD3 pack under the names their seeds use, so each input's
// names reach real files and the texture path is fuzzed; and a count, printed at exit, of the inputs whose
// load made textures.
#pragma once

#include "engine/core/EngineState.h"
#include "tests/engine/actors/MdlBuilder.h"
#include "tests/engine/levels/Wad3Fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace qxfuzz {

namespace textures {

enum class Format { Bmp, Tga, Png, Jpg };

struct Picture {
    const char* name; // relative to the folder, as the seeds name it
    Format format;
    int width, height; // small, not square, each its own
};

// The names the seeds use: 3DS tex.bmp, X red.bmp and a.png, skinned X red.bmp, MilkShape hull_wood.bmp,
// hull_wood.png and mast.bmp, sector wall.bmp, native model skin.bmp, shader script sky.bmp, MD3
// models/skin.tga and models/metal.tga (only its .jpg exists), Quake 3 textures/fixture/floor (+ .TGA), QSP
// fixture_wall (+ .jpg), Half-Life WALL (+ .bmp; FLOOR is in the pack), VRML TEX.BMP.
inline const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> all{
        {"tex.bmp", Format::Bmp, 8, 4},          {"red.bmp", Format::Bmp, 4, 2},
        {"a.png", Format::Png, 6, 3},            {"hull_wood.bmp", Format::Bmp, 5, 9},
        {"hull_wood.png", Format::Png, 9, 5},    {"mast.bmp", Format::Bmp, 2, 6},
        {"wall.bmp", Format::Bmp, 16, 8},        {"skin.bmp", Format::Bmp, 3, 5},
        {"sky.bmp", Format::Bmp, 12, 4},         {"models/skin.tga", Format::Tga, 10, 6},
        {"models/metal.jpg", Format::Jpg, 8, 16}, {"textures/fixture/floor.tga", Format::Tga, 7, 3},
        {"fixture_wall.jpg", Format::Jpg, 24, 8}, {"WALL.bmp", Format::Bmp, 16, 16},
        {"TEX.BMP", Format::Bmp, 4, 12},
    };
    return all;
}

inline void append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// A picture whose every texel differs (red across, green down, alpha along the diagonal).
inline std::vector<uint8_t> encode(const Picture& p)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int v : {x * 255 / p.width, y * 255 / p.height, 40 + 7 * (x + y), 255 - 9 * (x + y)})
                rgba.push_back(uint8_t(v));
    std::vector<uint8_t> out;
    switch (p.format) {
    case Format::Bmp: stbi_write_bmp_to_func(append, &out, p.width, p.height, 4, rgba.data()); break;
    case Format::Tga: stbi_write_tga_to_func(append, &out, p.width, p.height, 4, rgba.data()); break;
    case Format::Png: stbi_write_png_to_func(append, &out, p.width, p.height, 4, rgba.data(), p.width * 4); break;
    case Format::Jpg: stbi_write_jpg_to_func(append, &out, p.width, p.height, 4, rgba.data(), 80); break;
    }
    return out;
}

inline bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && whole;
}

// The folder of the process, removed at exit.
class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-textures-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        bool made = true;
        for (const Picture& p : pictures()) made = write(path + "/" + p.name, encode(p)) && made;
        // The studio model harness loads model.mdl, whose companion file holds its textures.
        actortest::MdlBuilder companion;
        made = write(path + "/modelt.mdl", companion.build()) && made;
        // The Half-Life harness opens this pack: FLOOR comes from it, WALL from WALL.bmp.
        made = write(path + "/textures.wad", leveltest::wadPack({{"FLOOR", {200, 40, 10}}})) && made;
        // A harness that reaches none of its files fuzzes no texture: better to stop at once.
        if (!made) std::abort();
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string path;
};

// Inputs run, inputs whose load made textures, and the textures made; printed when the process ends.
struct Tally {
    uint64_t inputs = 0, textured = 0, made = 0;
    ~Tally()
    {
        if (inputs > 0)
            std::fprintf(stderr, "fuzz textures: %llu of %llu inputs made textures, %llu in all\n",
                         static_cast<unsigned long long>(textured), static_cast<unsigned long long>(inputs),
                         static_cast<unsigned long long>(made));
    }
};

inline Tally& tally()
{
    static Tally t;
    return t;
}

} // namespace textures

inline const std::string& textureFolder()
{
    static const textures::Folder folder;
    return folder.path;
}

// While it lives the process works in the texture folder, where names relative to the current folder
// lead; the folder before it is taken back after the input (libFuzzer writes its corpus and artifacts
// relative to it).
class InTextureFolder {
public:
    InTextureFolder() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (previous_ < 0 || ::chdir(textureFolder().c_str()) != 0) std::abort();
    }
    ~InTextureFolder()
    {
        if (::fchdir(previous_) != 0) std::abort();
        ::close(previous_);
    }
    InTextureFolder(const InTextureFolder&) = delete;
    InTextureFolder& operator=(const InTextureFolder&) = delete;

private:
    int previous_;
};

// Notes what one input's load made; `made` counts the textures that came from files it named.
inline void countTextures(uint64_t made)
{
    textures::Tally& t = textures::tally();
    ++t.inputs;
    t.textured += made > 0;
    t.made += made;
}

// The textures of the engine's texture table (loaders that name files load them there).
inline uint64_t texturesInTable()
{
    uint64_t n = 0;
    for (const qx::TextureRecord& r : qx::engineState().scene.TextureTable) n += r.Texture != nullptr;
    return n;
}

// The distinct textures of a level.
template <typename Level>
uint64_t levelTextures(const Level& level)
{
    std::set<const void*> distinct;
    for (const auto& t : level.LevelTextures)
        if (t) distinct.insert(t.get());
    return distinct.size();
}

} // namespace qxfuzz

// The files of bench_names_load: levels, models and pictures whose names reach (or miss) files in a large
// folder, made with the level and actor tests' builders. Every fixture is the same bytes on every run.
#pragma once

#include "tests/engine/actors/MdlBuilder.h"
#include "tests/engine/actors/QuakeModelBuilder.h"
#include "tests/engine/levels/LevelTestSupport.h"
#include "tests/engine/levels/QspFixture.h"
#include "tests/engine/levels/Quake3Fixture.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/OpenArenaJpegs.h"
#include "tests/support/PictureFiles.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace namesbench {

// How the driver loads a case's file.
enum class Loader { Level, Actor, Texture };

struct Fixture {
    std::string file;                        // the file loaded, in the case's folder
    std::vector<std::string> files;          // every file written (removed after the case)
    Loader loader = Loader::Level;
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        done += size_t(n);
    }
    ::close(fd);
}

// prefix, i written with at least `digits` digits, suffix.
inline std::string numbered(const std::string& prefix, int digits, int i, const std::string& suffix = "")
{
    std::string n = std::to_string(i);
    if (int(n.size()) < digits) n.insert(0, size_t(digits) - n.size(), '0');
    return prefix + n + suffix;
}

// The tests' one-face floor level naming `count` shaders that no file answers (no shader scripts).
inline std::vector<uint8_t> quake3Level(int count, const std::string& prefix, int digits)
{
    leveltest::Q3Fixture level = leveltest::Q3Fixture::floor();
    level.Shaders.clear();
    for (int i = 0; i < count; ++i) level.Shaders.push_back(numbered(prefix, digits, i));
    return level.bytes();
}

// The textures of the level of real pictures (case j).
constexpr int kJpegLevelTextures = 3000;

// The tests' QSP floor naming `count` textures, prefix and a number of `digits` digits each.
inline std::vector<uint8_t> qspLevel(int count, const std::string& prefix, int digits)
{
    leveltest::QspFixture level = leveltest::QspFixture::floor();
    level.Textures.clear();
    for (int i = 0; i < count; ++i) level.Textures.push_back(numbered(prefix, digits, i));
    return level.bytes();
}

// The tests' Half-Life room with `count` texture headers, none stored in the level (no pack opened).
inline std::vector<uint8_t> halfLifeLevel(int count)
{
    leveltest::BspFixture room = leveltest::roomFixture();
    room.TextureNames.clear();
    for (int i = 0; i < count; ++i) room.TextureNames.push_back(numbered("tex", 4, i));
    return room.bytes();
}

// The tests' studio model with `groups` sequence groups; groups 1 on are files "<model>NN.mdl" beside it.
inline std::vector<uint8_t> studioModel(int groups)
{
    actortest::MdlBuilder builder;
    std::vector<uint8_t> bytes = builder.build();
    const size_t table = bytes.size();
    for (int g = 0; g < groups; ++g) {
        rt::BinaryWriter w;
        w.writeFixedString(numbered("group", 3, g), 32, '\0');
        w.writeFixedString(numbered("model", 2, g, ".mdl"), 64, '\0');
        w.writeI32(0);
        w.writeI32(0);
        bytes.insert(bytes.end(), w.bytes().begin(), w.bytes().end());
    }
    actortest::MdlBuilder::put(bytes, 172, groups);
    actortest::MdlBuilder::put(bytes, 176, int32_t(table));
    actortest::MdlBuilder::put(bytes, 72, int32_t(bytes.size()));
    return bytes;
}

// A zlib stream of `size` copies of one byte, as compressed as zlib makes it.
inline std::vector<uint8_t> deflatedRun(size_t size, uint8_t value)
{
    const std::vector<uint8_t> text(size, value);
    uLongf length = compressBound(uLong(size));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, text.data(), uLong(size), 9) != Z_OK)
        throw std::runtime_error("zlib refused the text");
    out.resize(length);
    return out;
}

// A one-pixel grey PNG with `chunks` compressed text chunks (zTXt and iTXt in turn) after its header,
// each inflating to `textBytes`.
inline std::vector<uint8_t> pngWithText(int chunks, size_t textBytes)
{
    const std::vector<uint8_t> plain = qxtest::oneColourPng(1, 1, 0x80);
    constexpr size_t afterHeader = 8 + 12 + 13; // signature, IHDR
    std::vector<uint8_t> png(plain.begin(), plain.begin() + afterHeader);
    const std::vector<uint8_t> text = deflatedRun(textBytes, 'q');
    for (int i = 0; i < chunks; ++i) {
        const std::string keyword = numbered("Comment ", 2, i);
        std::vector<uint8_t> data(keyword.begin(), keyword.end());
        data.push_back(0);
        const bool international = i % 2 == 1;
        if (international) data.insert(data.end(), {1, 0, 'e', 'n', 0, 0}); // compressed, "en", no translation
        else data.push_back(0);                                               // deflate
        data.insert(data.end(), text.begin(), text.end());
        qxtest::onecolour::chunk(png, international ? "iTXt" : "zTXt", data);
    }
    png.insert(png.end(), plain.begin() + afterHeader, plain.end());
    return png;
}

// The file a case loads and how (no file written); nothing for an unknown case.
inline std::optional<Fixture> fixtureOf(const std::string& caseName)
{
    static const std::vector<std::pair<std::string, Fixture>> known = {
        {"q3-shaders", {"shaders.bsp", {}, Loader::Level}}, {"q3-names", {"names.bsp", {}, Loader::Level}},
        {"hl-textures", {"room.bsp", {}, Loader::Level}},   {"mdl-groups", {"model.mdl", {}, Loader::Actor}},
        {"md3-skin", {"skin.md3", {}, Loader::Actor}},      {"png-tail", {"tail.png", {}, Loader::Texture}},
        {"png-plain", {"plain.png", {}, Loader::Texture}},  {"png-text", {"text.png", {}, Loader::Texture}},
        {"png-one", {"one.png", {}, Loader::Texture}},      {"q3-existing", {"existing.bsp", {}, Loader::Level}},
        {"qsp-names", {"names.qsp", {}, Loader::Level}},    {"qsp-existing", {"existing.qsp", {}, Loader::Level}},
        {"qsp-jpegs", {"jpegs.qsp", {}, Loader::Level}},    {"qsp-jpeg-names", {"jpeg-names.qsp", {}, Loader::Level}}};
    for (const auto& [name, f] : known)
        if (name == caseName) return f;
    return std::nullopt;
}

// Writes the case's files into `folder`.
inline Fixture makeFixture(const std::string& caseName, const std::string& folder)
{
    const std::optional<Fixture> known = fixtureOf(caseName);
    if (!known) throw std::runtime_error("no case " + caseName);
    Fixture f = *known;
    const auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        writeBytes(folder + "/" + name, bytes);
        f.files.push_back(name);
    };
    if (caseName == "q3-shaders") {
        put(f.file, quake3Level(30000, "textures/bench/wall_", 5));
    } else if (caseName == "q3-names") {
        put(f.file, quake3Level(3000, "n", 4));
    } else if (caseName == "q3-existing") {
        // 3,000 names of files that exist (one byte each, no picture), the last one a real picture.
        put(f.file, quake3Level(3000, "e", 4));
        for (int i = 0; i < 2999; ++i) put(numbered("e", 4, i, ".tga"), {'x'});
        put("e2999.png", qxtest::oneColourPng(8, 4, 0x6b));
    } else if (caseName == "qsp-names") {
        put(f.file, qspLevel(33000, "nam_", 6));
    } else if (caseName == "qsp-existing") {
        // 33,000 names (594 KB) of distinct 1 x 1 pictures that exist.
        put(f.file, qspLevel(33000, "tex_", 6));
        for (int i = 0; i < 33000; ++i) {
            const uint32_t rgb = (uint32_t(i) * 2654435761u) & 0xFFFFFF;
            put(numbered("tex_", 6, i, ".bmp"),
                qxtest::bmpFile({1, 1, 24, false, 40, 0, {}, {}, [rgb](int, int) { return rgb; }}));
        }
    } else if (caseName == "qsp-jpegs") {
        // 3,000 names of JPEG files, each a file of its own: the OpenArena textures in turn (1,332 of them, so
        // later files repeat earlier ones' bytes).
        const std::vector<std::vector<char>> pictures = qxtest::openArenaJpegs();
        if (pictures.empty()) throw std::runtime_error("no OpenArena textures: run ./scripts/sample-data");
        put(f.file, qspLevel(kJpegLevelTextures, "jpg_", 4));
        for (int i = 0; i < kJpegLevelTextures; ++i) {
            const std::vector<char>& p = pictures[size_t(i) % pictures.size()];
            put(numbered("jpg_", 4, i, ".jpg"), std::vector<uint8_t>(p.begin(), p.end()));
        }
    } else if (caseName == "qsp-jpeg-names") {
        put(f.file, qspLevel(kJpegLevelTextures, "njp_", 4));
    } else if (caseName == "hl-textures") {
        put(f.file, halfLifeLevel(2000));
    } else if (caseName == "mdl-groups") {
        put(f.file, studioModel(1000));
    } else if (caseName == "md3-skin") {
        put(f.file, actortest::buildMd3(1, 0, 1, true, {"SKIN.PNG"}));
        put("skin.png", qxtest::oneColourPng(32, 16, 0x5a));
    } else if (caseName == "png-tail" || caseName == "png-plain") {
        const std::vector<uint8_t> picture = qxtest::oneColourPng(64, 64, 0x33);
        put(f.file, picture);
        if (caseName == "png-tail") {
            // A hole, not written blocks: 900 MiB past the picture's end.
            const std::string path = folder + "/" + f.file;
            if (::truncate(path.c_str(), off_t(picture.size()) + (off_t(900) << 20)) != 0)
                throw std::runtime_error("cannot extend " + path);
        }
    } else if (caseName == "png-text") {
        put(f.file, pngWithText(64, 7980000));
    } else {
        put(f.file, pngWithText(0, 0));
    }
    return f;
}

} // namespace namesbench

// Small X files of our own for the parser and reader tests: text, the same in binary, and compressed forms.
#pragma once

#include "engine/platform/xfile/XFile.h"
#include "tests/support/FileBytes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qxtest {

// An X file on disk parsed as the engine's readers parse the bytes they read.
inline qx::xfile::XFile loadXFile(const std::string& path)
{
    const std::string bytes = fileBytes(path);
    return qx::xfile::XFile::parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

using XBytes = std::vector<uint8_t>;

// A frame Body (raised 10 units) with a quad of material Red (a reference to a top-level material with a
// texture), a frame Arm inside it with a triangle, a template of the file's own, and an animation of Arm with
// one rotation key (w, x, y, z) = (0.7071, 0.7071, 0, 0) at time 5.
inline const char* kBodyArmText = R"(xof 0303txt 0032
// a comment
template Tag {
 <11111111-2222-3333-4444-555555555555>
 DWORD value;
 STRING label;
}
Tag tagA { 7; "hello"; }
Material Red {
 1.0;0.0;0.0;0.5;;
 10.0;
 0.0;0.0;0.0;;
 0.0;0.0;0.0;;
 TextureFilename { "red.bmp"; }
}
Frame Body {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,10.0,0.0,1.0;; }
 Mesh BodyMesh {
  4;
  0.0;0.0;0.0;,
  1.0;0.0;0.0;,
  1.0;1.0;0.0;,
  0.0;1.0;0.0;;
  1;
  4;0,1,2,3;;
  MeshMaterialList { 1; 1; 0;; { Red } }
 }
 Frame Arm {
  Mesh ArmMesh {
   3;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   0.0;1.0;0.0;;
   1;
   3;0,1,2;;
  }
 }
}
AnimationSet Walk {
 Animation {
  { Arm }
  AnimationKey { 0; 1; 5;4;0.7071,0.7071,0.0,0.0;;; }
 }
}
)";

inline XBytes textBytes(const std::string& text) { return XBytes(text.begin(), text.end()); }

// Writes binary X tokens.
class XBinaryWriter {
public:
    explicit XBinaryWriter(int floatBytes = 4) : floatBytes_(floatBytes)
    {
        const std::string head = floatBytes == 8 ? "xof 0303bin 0064" : "xof 0303bin 0032";
        bytes.assign(head.begin(), head.end());
    }
    XBinaryWriter& token(uint16_t id) { return u16(id); }
    XBinaryWriter& name(const std::string& s) { return token(1).u32(uint32_t(s.size())).raw(s); }
    XBinaryWriter& string(const std::string& s) { return token(2).u32(uint32_t(s.size())).raw(s).token(20); }
    XBinaryWriter& guid() { return token(5).raw(std::string(16, '\x11')); }
    XBinaryWriter& open() { return token(10); }
    XBinaryWriter& close() { return token(11); }
    XBinaryWriter& semicolon() { return token(20); }
    XBinaryWriter& ints(const std::vector<uint32_t>& v)
    {
        token(6).u32(uint32_t(v.size()));
        for (uint32_t x : v) u32(x);
        return *this;
    }
    XBinaryWriter& floats(const std::vector<double>& v)
    {
        token(7).u32(uint32_t(v.size()));
        for (double x : v) {
            if (floatBytes_ == 8) {
                raw(std::string(reinterpret_cast<const char*>(&x), 8));
            } else {
                const float f = float(x);
                raw(std::string(reinterpret_cast<const char*>(&f), 4));
            }
        }
        return *this;
    }
    XBinaryWriter& u16(uint16_t v) { return raw(std::string{char(v & 0xFF), char(v >> 8)}); }
    XBinaryWriter& u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)).u16(uint16_t(v >> 16)); }
    XBinaryWriter& raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    XBytes bytes;

private:
    int floatBytes_;
};

// kBodyArmText in the binary form.
inline XBytes bodyArmBinary(int floatBytes = 4)
{
    XBinaryWriter w(floatBytes);
    // template Tag { <guid> DWORD value; LPSTR label; }
    w.token(31).name("Tag").open().guid().token(41).name("value").semicolon().token(49).name("label").semicolon()
        .close();
    w.name("Tag").name("tagA").open().ints({7}).string("hello").close();
    w.name("Material").name("Red").open().floats({1, 0, 0, 0.5, 10, 0, 0, 0, 0, 0, 0});
    w.name("TextureFilename").open().string("red.bmp").close().close();
    w.name("Frame").name("Body").open();
    w.name("FrameTransformMatrix").open().floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1}).close();
    w.name("Mesh").name("BodyMesh").open().ints({4}).floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})
        .ints({1, 4, 0, 1, 2, 3});
    w.name("MeshMaterialList").open().ints({1, 1, 0}).open().name("Red").close().close();
    w.close();
    w.name("Frame").name("Arm").open();
    w.name("Mesh").name("ArmMesh").open().ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 3, 0, 1, 2});
    w.close().close().close();
    w.name("AnimationSet").name("Walk").open().name("Animation").open().open().name("Arm").close();
    w.name("AnimationKey").open().ints({0, 1, 5, 4}).floats({0.7071, 0.7071, 0, 0}).close();
    w.close().close();
    return w.bytes;
}

// The body of a file (after its 16-byte header) as a compressed file of stored deflate blocks of at most
// blockBytes each; format "tzip" or "bzip".
inline XBytes compressStored(const XBytes& file, const std::string& format, size_t blockBytes = 100)
{
    XBytes out(file.begin(), file.begin() + 16);
    std::memcpy(out.data() + 8, format.data(), 4);
    auto u16 = [&](size_t v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t(v >> 8));
    };
    const size_t total = file.size();
    u16(total & 0xFFFF);
    u16(total >> 16);
    for (size_t at = 16; at < file.size(); at += blockBytes) {
        const size_t n = std::min(blockBytes, file.size() - at);
        u16(n);
        u16(n + 2 + 5);
        out.push_back('C');
        out.push_back('K');
        out.push_back(0x01); // final stored block
        u16(n);
        u16(~n & 0xFFFF);
        out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + n));
    }
    return out;
}

} // namespace qxtest

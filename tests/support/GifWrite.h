// GIF files made by giflib's own encoder for fixtures: one image of any size, indices into a table of colours.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <vector>

namespace qxtest {

namespace gifwrite {

inline int append(GifFileType* gif, const GifByteType* bytes, int n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

} // namespace gifwrite

// A GIF89a of w x h whose rows from the top are `indices`, into `colours` (0xRRGGBB; 2, 4, ... 256 of them)
// as its global table; empty when giflib refuses.
inline std::vector<uint8_t> writeGif(int w, int h, const std::vector<uint32_t>& colours, std::vector<uint8_t> indices)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifwrite::append, &error);
    if (gif == nullptr) return {};
    std::vector<GifColorType> table;
    for (uint32_t c : colours) table.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
    ColorMapObject* map = GifMakeMapObject(int(table.size()), table.data());
    EGifSetGifVersion(gif, true);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(w), w) == GIF_OK;
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
    return out;
}

} // namespace qxtest

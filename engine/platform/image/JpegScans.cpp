// JpegScans: the blocks a JPEG file's scans make the decoder visit, counted over the marker walk.
#include "engine/platform/image/JpegScans.h"

#include "engine/platform/image/JpegMarkers.h"

#include <algorithm>
#include <array>

namespace qx::image {

namespace {

struct Component {
    uint8_t id = 0;
    uint32_t h = 1, v = 1;
    bool dc = false; // a scan gives its DC coefficients
};

struct Frame {
    uint32_t width = 0, height = 0;
    uint32_t hMax = 1, vMax = 1;
    std::array<Component, 4> components{};
    uint32_t count = 0;
    bool progressive = false;

    uint64_t mcusAcross() const { return (uint64_t(width) + 8 * hMax - 1) / (8 * hMax); }
    uint64_t mcusDown() const { return (uint64_t(height) + 8 * vMax - 1) / (8 * vMax); }
    // A component alone in its scan is decoded over its own blocks, not padded to whole units.
    uint64_t blocksAlone(const Component& c) const
    {
        const uint64_t w = (uint64_t(width) * c.h + hMax - 1) / hMax, h = (uint64_t(height) * c.v + vMax - 1) / vMax;
        return ((w + 7) / 8) * ((h + 7) / 8);
    }
    uint64_t blocksInterleaved(const Component& c) const { return mcusAcross() * mcusDown() * c.h * c.v; }
    Component* find(uint8_t id)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (components[i].id == id) return &components[i];
        return nullptr;
    }
};

uint32_t be16(std::span<const uint8_t> b, size_t at)
{
    return (uint32_t(b[at]) << 8) | uint32_t(b[at + 1]);
}

bool isFrameMarker(uint8_t m)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool readFrame(std::span<const uint8_t> seg, Frame& f)
{
    if (seg.size() < 6) return false;
    f.height = be16(seg, 1);
    f.width = be16(seg, 3);
    const uint32_t n = seg[5];
    if (n == 0 || n > f.components.size() || seg.size() < 6 + 3 * size_t(n)) return false;
    f.count = n;
    for (uint32_t i = 0; i < n; ++i) {
        Component& c = f.components[i];
        c.id = seg[6 + 3 * i];
        c.h = std::max<uint32_t>(1, seg[7 + 3 * i] >> 4);
        c.v = std::max<uint32_t>(1, seg[7 + 3 * i] & 15);
        f.hMax = std::max(f.hMax, c.h);
        f.vMax = std::max(f.vMax, c.v);
    }
    return true;
}

bool isProgressive(uint8_t frameMarker)
{
    return (frameMarker & 3) == 2;
}

// Baseline, extended sequential and progressive frames, Huffman-coded: the ones the decoder is given.
bool isHuffmanFrame(uint8_t frameMarker)
{
    return frameMarker == 0xC0 || frameMarker == 0xC1 || frameMarker == 0xC2;
}

// The scan being walked: the fewest bits its blocks can be coded in, and the coded bytes that follow it.
struct ScanBits {
    uint64_t fewest = 0, bytes = 0;
    bool open = false;

    void close(JpegWork& work)
    {
        if (open && fewest > bytes * 8) ++work.shortScans;
        *this = {};
    }
};

// Counts the blocks a scan visits into the work, as full visits when the scan walks every coefficient, and
// the fewest bits they take.
void countScan(std::span<const uint8_t> seg, Frame& f, JpegWork& work, ScanBits& bits)
{
    if (seg.empty()) return;
    const uint32_t n = seg[0];
    if (seg.size() < 4 + 2 * size_t(n)) return;
    const uint32_t spectralStart = seg[1 + 2 * n], approximationHigh = seg[3 + 2 * n] >> 4;
    // A DC refinement's bit a block adds to DC coefficients a first DC scan gave.
    const bool givesDc = !f.progressive || (spectralStart == 0 && approximationHigh == 0);
    uint64_t blocks = 0;
    bool firstDc = false;
    for (uint32_t i = 0; i < n; ++i) {
        Component* c = f.find(seg[1 + 2 * i]);
        if (c == nullptr) continue;
        blocks += n == 1 ? f.blocksAlone(*c) : f.blocksInterleaved(*c);
        firstDc = firstDc || (givesDc && !c->dc);
        c->dc = c->dc || givesDc;
    }
    work.scanBlocks += blocks;
    if (!f.progressive || (spectralStart > 0 && approximationHigh > 0)) work.fullBlocks += blocks;
    // The scans that first give a component its DC coefficients make the picture; what later scans add or
    // repeat is bounded by the work allowed.
    bits.open = firstDc;
    bits.fewest = f.progressive ? blocks : 2 * blocks;
}

} // namespace

JpegWork jpegWork(std::span<const uint8_t> b)
{
    JpegWork work;
    Frame frame;
    bool haveFrame = false;
    ScanBits bits;
    walkJpegMarkers(
        b, [](uint8_t) {},
        [&](uint8_t marker, std::span<const uint8_t> seg) {
            bits.close(work);
            if (isFrameMarker(marker) && !haveFrame) {
                haveFrame = readFrame(seg, frame);
                if (!haveFrame) return false;
                frame.progressive = isProgressive(marker);
                if (isHuffmanFrame(marker)) work.components = frame.count;
                for (uint32_t i = 0; i < frame.count; ++i)
                    work.pictureBlocks += frame.blocksInterleaved(frame.components[i]);
            } else if (marker == 0xDA) {
                ++work.scans;
                if (haveFrame) countScan(seg, frame, work, bits);
            }
            return true;
        },
        [&](size_t from, size_t to) { bits.bytes += to - from; });
    bits.close(work);
    for (uint32_t i = 0; i < frame.count; ++i)
        work.componentsWithoutDc += frame.components[i].dc ? 0 : 1;
    return work;
}

bool jpegWorkFits(const JpegWork& work)
{
    const uint64_t picture = std::max<uint64_t>(1, work.pictureBlocks);
    return work.scanBlocks <= kMaxJpegPasses * picture && work.fullBlocks <= kMaxJpegFullPasses * picture;
}

bool jpegWorkFits(std::span<const uint8_t> bytes)
{
    return jpegWorkFits(jpegWork(bytes));
}

bool jpegBytesFillPicture(const JpegWork& work)
{
    return work.components > 0 && work.componentsWithoutDc == 0 && work.shortScans == 0;
}

} // namespace qx::image

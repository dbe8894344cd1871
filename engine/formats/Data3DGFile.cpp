// The "3dg" data file: Data3DG in the order and widths of its table, read whole before it is used.
#include "engine/formats/Data3DGFile.h"

#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace qx::Data3DGFile {

namespace {

// Smallest element sizes on disk (an empty texture name), for the check before a list is allocated.
constexpr uint64_t kWallBytes = 82, kFloorBytes = 70, kTriangleBytes = 78, kObliqueBytes = 98;
// Each minimum is the element's fixed fields plus 2 bytes for an empty texture name. A wall is 11
// floats (44) + Sector (4) + 8 texture floats (32) + 2 = 82, and a sector is 3 floats (12) + 4
// reserved + two flags (4) + Sector (4) + two scales (8) + 2 reserved + 2 = 36.
constexpr uint64_t kSectorBytes = 36, kIntBytes = 4;

// A separate type lets read() report a list of the wrong shape, or a count past its list, as
// QX_ERR_SUBSCRIPT, apart from a reader FormatError.
class ListFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <size_t N>
void writeFloats(rt::BinaryWriter& w, const std::array<float, N>& values)
{
    for (float f : values) w.writeF32(f);
}

template <size_t N>
void readFloats(rt::BinaryReader& r, std::array<float, N>& values)
{
    for (float& f : values) f = r.readF32();
}

void writeFloatList(rt::BinaryWriter& w, std::initializer_list<float> values)
{
    for (float f : values) w.writeF32(f);
}

// The field order here is the file's layout, and readElement for the same type must read the same
// order.
void writeElement(rt::BinaryWriter& w, const Wall3DG& e)
{
    writeFloatList(w, {e.x1, e.X2, e.High1, e.Bottom1, e.High2, e.Bottom2, e.z1, e.z2, e.TileW, e.TileH, e.Color});
    w.writeCountedString(e.Texture);
    w.writeI32(e.Sector);
    writeFloats(w, e.TexU);
    writeFloats(w, e.TexV);
}

void readElement(rt::BinaryReader& r, Wall3DG& e)
{
    // The pointers are filled in the order writeElement wrote the floats.
    for (float* f : {&e.x1, &e.X2, &e.High1, &e.Bottom1, &e.High2, &e.Bottom2, &e.z1, &e.z2, &e.TileW, &e.TileH,
             &e.Color})
        *f = r.readF32();
    e.Texture = r.readCountedString();
    e.Sector = r.readI32();
    readFloats(r, e.TexU);
    readFloats(r, e.TexV);
}

void writeElement(rt::BinaryWriter& w, const Floor3DG& e)
{
    writeFloatList(w, {e.Left, e.Top, e.Height, e.Width, e.High, e.TileW, e.TileH, e.Color});
    w.writeCountedString(e.Texture);
    w.writeI32(e.Sector);
    writeFloats(w, e.TexU);
    writeFloats(w, e.TexV);
}

void readElement(rt::BinaryReader& r, Floor3DG& e)
{
    for (float* f : {&e.Left, &e.Top, &e.Height, &e.Width, &e.High, &e.TileW, &e.TileH, &e.Color}) *f = r.readF32();
    e.Texture = r.readCountedString();
    e.Sector = r.readI32();
    readFloats(r, e.TexU);
    readFloats(r, e.TexV);
}

void writeElement(rt::BinaryWriter& w, const Triangle3DG& e)
{
    writeFloatList(w, {e.x1, e.X2, e.X3, e.High1, e.High2, e.High3, e.z1, e.z2, e.Z3, e.TileW, e.TileH, e.Color});
    w.writeCountedString(e.Texture);
    w.writeI32(e.Sector);
    writeFloats(w, e.TexU);
    writeFloats(w, e.TexV);
}

void readElement(rt::BinaryReader& r, Triangle3DG& e)
{
    for (float* f : {&e.x1, &e.X2, &e.X3, &e.High1, &e.High2, &e.High3, &e.z1, &e.z2, &e.Z3, &e.TileW, &e.TileH,
             &e.Color})
        *f = r.readF32();
    e.Texture = r.readCountedString();
    e.Sector = r.readI32();
    readFloats(r, e.TexU);
    readFloats(r, e.TexV);
}

void writeElement(rt::BinaryWriter& w, const Oblique3DG& e)
{
    writeFloatList(w, {e.x1, e.X2, e.X3, e.X4, e.High1, e.High2, e.High3, e.High4, e.z1, e.z2, e.Z3, e.Z4, e.TileW,
                          e.TileH, e.Color});
    w.writeCountedString(e.Texture);
    w.writeI32(e.Sector);
    writeFloats(w, e.TexU);
    writeFloats(w, e.TexV);
}

void readElement(rt::BinaryReader& r, Oblique3DG& e)
{
    for (float* f : {&e.x1, &e.X2, &e.X3, &e.X4, &e.High1, &e.High2, &e.High3, &e.High4, &e.z1, &e.z2, &e.Z3, &e.Z4,
             &e.TileW, &e.TileH, &e.Color})
        *f = r.readF32();
    e.Texture = r.readCountedString();
    e.Sector = r.readI32();
    readFloats(r, e.TexU);
    readFloats(r, e.TexV);
}

void writeElement(rt::BinaryWriter& w, const Sector3DG& e)
{
    writeFloatList(w, {e.X, e.Y, e.Z});
    w.writeBytes(e.Reserved1);
    w.writeCountedString(e.Texture);
    // The flags go out as 16-bit values, keeping values other than 0 and -1.
    w.writeI16(e.UseSectorTexture);
    w.writeI16(e.Additive);
    w.writeI32(e.Sector);
    writeFloatList(w, {e.ScaleX, e.ScaleY});
    w.writeBytes(e.Reserved2);
}

void readElement(rt::BinaryReader& r, Sector3DG& e)
{
    for (float* f : {&e.X, &e.Y, &e.Z}) *f = r.readF32();
    // The reserved bytes are read as they stand, so a later write returns them unchanged.
    const auto first = r.readBytes(e.Reserved1.size());
    std::copy(first.begin(), first.end(), e.Reserved1.begin());
    e.Texture = r.readCountedString();
    e.UseSectorTexture = r.readI16();
    e.Additive = r.readI16();
    e.Sector = r.readI32();
    e.ScaleX = r.readF32();
    e.ScaleY = r.readF32();
    const auto last = r.readBytes(e.Reserved2.size());
    std::copy(last.begin(), last.end(), e.Reserved2.begin());
}

// EnvMapMeshes entries are plain 32-bit integers.
void writeElement(rt::BinaryWriter& w, int32_t e) { w.writeI32(e); }
void readElement(rt::BinaryReader& r, int32_t& e) { e = r.readI32(); }

template <typename T>
void writeList(rt::BinaryWriter& w, const List3DG<T>& list)
{
    // An unsized list is just a 16-bit 0. A sized one is 1, its count, a lower bound of 0, then
    // its elements, so an empty sized list (1, 0, 0) stays distinct from an unsized one.
    if (!list.Sized) {
        w.writeI16(0);
        return;
    }
    // The count is written as 32 bits, so a longer list throws before any of it is written.
    if (list.size() > size_t(INT32_MAX)) throw Error(QX_ERR_OVERFLOW, "Mesh3DG.SaveToFile", "a list is too long");
    w.writeI16(1);
    w.writeI32(static_cast<int32_t>(list.size()));
    w.writeI32(0);
    for (const T& e : list.Items) writeElement(w, e);
}

template <typename T>
List3DG<T> readList(rt::BinaryReader& r, uint64_t minBytes, const char* name, const char* method)
{
    List3DG<T> list;
    const int16_t dims = r.readI16();
    if (dims == 0) return list;
    // Only the one-dimensional, zero-based form that writeList produces is accepted.
    if (dims != 1) throw ListFault(std::string(name) + ": " + std::to_string(dims) + " dimensions");
    const int32_t count = r.readI32();
    const int32_t lower = r.readI32();
    if (lower != 0) throw ListFault(std::string(name) + ": lower bound " + std::to_string(lower));
    if (count < 0) throw ListFault(std::string(name) + ": negative element count");
    // The reader's check on count records of at least minBytes each runs before resizeTo allocates
    // count elements.
    r.requireRecords(uint64_t(count), minBytes);
    chargeLoadOf<T>(method, uint64_t(count));
    list.resizeTo(size_t(count));
    // Elements are read in place after resizeTo, each through the readElement for T.
    for (T& e : list.Items) readElement(r, e);
    return list;
}

// Valid entries 0 to count - 1 of a face list, or 1 to count of a list used from index 1.
void checkCount(int32_t count, size_t listSize, bool fromOne, const char* name)
{
    // A list used from 1 also needs its placeholder: SectorCount 3 needs 4 entries and WallCount 3
    // needs 3. A count of 0 needs none, so it fits even an unsized list.
    const uint64_t needed = uint64_t(count < 0 ? 0 : count) + (fromOne && count > 0 ? 1 : 0);
    if (count < 0 || needed > listSize)
        throw ListFault(std::string(name) + " " + std::to_string(count) + " passes its list of " +
                        std::to_string(listSize));
}

} // namespace

// Sections go out in the fixed order read() expects: the five face lists, their five counts,
// sectors and their count, spare sectors and their count, then EnvMapCount before its list.
std::vector<uint8_t> write(const Data3DG& d)
{
    rt::BinaryWriter w;
    writeList(w, d.Walls);
    writeList(w, d.Floors);
    writeList(w, d.Ceilings);
    writeList(w, d.Triangles);
    writeList(w, d.Obliques);
    for (int32_t count : {d.WallCount, d.FloorCount, d.CeilingCount, d.FreeTriangleCount, d.ObliqueCount})
        w.writeI32(count);
    writeList(w, d.Sectors);
    w.writeI32(d.SectorCount);
    writeList(w, d.SpareSectors);
    w.writeI32(d.SpareSectorCount);
    w.writeI32(d.EnvMapCount);
    writeList(w, d.EnvMapMeshes);
    return std::move(w.bytes());
}

Data3DG read(std::span<const uint8_t> bytes, const char* method)
{
    Data3DG d;
    try {
        rt::BinaryReader r(bytes);
        // Lists must be read in the order write() put them, as each section starts where the
        // previous one ended.
        d.Walls = readList<Wall3DG>(r, kWallBytes, "Walls", method);
        d.Floors = readList<Floor3DG>(r, kFloorBytes, "Floors", method);
        d.Ceilings = readList<Floor3DG>(r, kFloorBytes, "Ceilings", method);
        d.Triangles = readList<Triangle3DG>(r, kTriangleBytes, "Triangles", method);
        d.Obliques = readList<Oblique3DG>(r, kObliqueBytes, "Obliques", method);
        // The five face counts sit together after the lists, in the same order as the lists.
        for (int32_t* count : {&d.WallCount, &d.FloorCount, &d.CeilingCount, &d.FreeTriangleCount, &d.ObliqueCount})
            *count = r.readI32();
        d.Sectors = readList<Sector3DG>(r, kSectorBytes, "Sectors", method);
        d.SectorCount = r.readI32();
        d.SpareSectors = readList<Sector3DG>(r, kSectorBytes, "SpareSectors", method);
        d.SpareSectorCount = r.readI32();
        d.EnvMapCount = r.readI32();
        d.EnvMapMeshes = readList<int32_t>(r, kIntBytes, "EnvMapMeshes", method);
        // The counts are checked only after every section is read, so a reader fault in a later
        // section is reported before any count fault.
        checkCount(d.WallCount, d.Walls.size(), false, "WallCount");
        checkCount(d.FloorCount, d.Floors.size(), false, "FloorCount");
        checkCount(d.CeilingCount, d.Ceilings.size(), false, "CeilingCount");
        checkCount(d.FreeTriangleCount, d.Triangles.size(), false, "FreeTriangleCount");
        checkCount(d.ObliqueCount, d.Obliques.size(), false, "ObliqueCount");
        checkCount(d.SectorCount, d.Sectors.size(), true, "SectorCount");
        checkCount(d.EnvMapCount, d.EnvMapMeshes.size(), true, "EnvMapCount");
    } catch (const rt::FormatError& e) {
        // Reader format faults become QX_ERR_INPUT_PAST_END and list faults QX_ERR_SUBSCRIPT, both
        // under the caller's method name.
        throw Error(QX_ERR_INPUT_PAST_END, method, e.what());
    } catch (const ListFault& e) {
        throw Error(QX_ERR_SUBSCRIPT, method, e.what());
    }
    return d;
}

} // namespace qx::Data3DGFile

// The mesh chunk table of the object container's readers.
#include "engine/formats/MeshChunkReader.h"

#include "engine/core/Error.h"
#include "engine/core/LoadCharge.h"
#include "engine/formats/QxoChunks.h"
#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/core/VectorRecord.h"

#include "runtime/BinaryRecord.h"
#include "runtime/Errors.h"

#include <string>
#include <utility>

namespace qx {

namespace {

// Ten 4-byte floats per normal vertex record (position, normal, two UV pairs): 10 × 4 = 40.
constexpr size_t kNormalVertexBytes = 40;
// Three position floats, two 32-bit colours and four UV floats make 9 × 4 = 36 bytes.
constexpr size_t kColorVertexBytes = 36;

// The read order must match the 40-byte record layout that requireRecords checks against.
void readVertex(rt::BinaryReader& in, NormalVertex& v)
{
    for (float* f : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v, &v.u2, &v.v2}) *f = in.readF32();
}

void readVertex(rt::BinaryReader& in, ColorVertex& v)
{
    v.x = in.readF32();
    v.y = in.readF32();
    v.z = in.readF32();
    v.diffuse = in.readI32();
    v.specular = in.readI32();
    for (float* f : {&v.u, &v.v, &v.u2, &v.v2}) *f = in.readF32();
}

} // namespace

MeshChunkReader::MeshChunkReader(const MeshGeometry& start, const char* method) : g_(start), method_(method)
{
    g_.colorVertices(); // caught up before the chunks replace the positions it copies
}

// Structure is tracked even when `apply` is false, so skipped runs keep the nesting flags right.
// act runs before the flags change, so a chunk sees the state of the chunks before it.
void MeshChunkReader::step(int16_t type, std::span<const uint8_t> data, bool apply)
{
    if (apply) {
        try {
            act(type, data);
        } catch (const rt::FormatError&) {
            throw Error(QX_ERR_INPUT_PAST_END, method_,
                "chunk " + std::to_string(type) + " holds fewer bytes than its layout needs");
        }
    }
    switch (type) {
    case CHUNK_MESH: inMesh_ = true; break;
    case CHUNK_FACE: inGroup_ = true; break;
    case CHUNK_ENDFACE: inGroup_ = false; break;
    case CHUNK_ENDMESH: inMesh_ = inGroup_ = false; break;
    default: break;
    }
}

FaceGroup& MeshChunkReader::currentGroup()
{
    // Groups holds GroupCount + 1 entries and the counter starts at 0. With chunk 5 saying 2, a
    // third chunk 4 makes the counter 3, and the next group chunk fails here.
    if (faceCounter_ > g_.GroupCount) {
        throw Error(QX_ERR_SUBSCRIPT, method_, "face group " + std::to_string(faceCounter_) + " of " +
            std::to_string(g_.GroupCount) + " announced by chunk 5");
    }
    return meshaccess::group(g_, faceCounter_, method_);
}

template <typename V>
void MeshChunkReader::readVertices(std::vector<V>& vertices, std::span<const uint8_t> data, size_t bytes)
{
    // A zero count leaves the existing vertices untouched.
    if (g_.VertexCount == 0) return;
    rt::BinaryReader in(data);
    // The chunk must hold VertexCount + 1 records. For example, 100 vertices need 101 × 40 = 4040
    // bytes. Both the size check and the load charge run before the vector is resized.
    in.requireRecords(uint64_t(g_.VertexCount) + 1, bytes);
    chargeLoadOf<V>(method_, uint64_t(g_.VertexCount) + 1);
    vertices.assign(size_t(g_.VertexCount) + 1, V{});
    for (V& v : vertices) readVertex(in, v);
}

void MeshChunkReader::act(int16_t type, std::span<const uint8_t> data)
{
    rt::BinaryReader in(data);
    switch (type) {
    case CHUNK_FEATURES:
        g_.Position = readVector3(in);
        g_.Rotation = readVector3(in);
        g_.Scale = readVector3(in);
        break;
    case CHUNK_FACE: ++faceCounter_; break;
    case CHUNK_NBFACE: {
        // A repeated chunk 5 replaces every group and restarts the group numbering at 0.
        const int16_t count = in.readI16();
        if (count < 0) throw Error(QX_ERR_SUBSCRIPT, method_, "negative face group count");
        // Two bytes of a chunk make up to 32768 groups: a run that repeats the chunk pays for each.
        chargeLoadOf<FaceGroup>(method_, uint64_t(count) + 1);
        g_.Groups.assign(size_t(count) + 1, FaceGroup{});
        g_.GroupCount = count;
        faceCounter_ = 0;
        break;
    }
    case CHUNK_VERTEX:
        // Vertex data outside a mesh run is ignored.
        if (!inMesh_) break;
        readVertices(g_.Vertices, data, kNormalVertexBytes);
        g_.VertexType = QX_NORMAL_VERTEX;
        break;
    case CHUNK_NBVERTEX:
        // The count only sets the size that later vertex chunks and check() use; it resizes
        // nothing.
        g_.VertexCount = in.readI32();
        if (g_.VertexCount < 0) throw Error(QX_ERR_SUBSCRIPT, method_, "negative vertex count");
        break;
    case CHUNK_SPRITE: g_.Sprite = -1; break;
    // The value is read and discarded, but a chunk shorter than two bytes still fails.
    case CHUNK_NBTEXTURE: (void)in.readI16(); break;
    case CHUNK_LVERTEX:
        if (!inMesh_) break;
        readVertices(g_.colorVertices(), data, kColorVertexBytes);
        g_.VertexType = QX_COLOR_VERTEX;
        break;
    case CHUNK_PRIMITIVETYPE: g_.PrimitiveType = in.readI16(); break;
    case CHUNK_BILLBOARD: g_.Billboard = -1; break;
    case CHUNK_SPHEREMAPPING: currentGroup().GroupSphereMapping = in.readI16(); break;
    case CHUNK_FACETEXTURE: currentGroup().TextureSlot = in.readI16(); break;
    case CHUNK_FACEMATERIAL: currentGroup().MaterialSlot = in.readI16(); break;
    case CHUNK_FACELIGHTMAP: currentGroup().LightMapSlot = in.readI16(); break;
    case CHUNK_FACEVERTEXSTART: currentGroup().First = in.readI32(); break;
    case CHUNK_FACEVERTEXNUMBER: currentGroup().Count = in.readI32(); break;
    case CHUNK_MESHNAME:
        // At mesh level this chunk is the name, which this reader leaves alone.
        if (inGroup_) currentGroup().Blending = in.readI16();
        break;
    default: break;
    }
}

void MeshChunkReader::check() const
{
    // Only the vector of the current vertex type is measured.
    const size_t stored = g_.VertexType == QX_COLOR_VERTEX ? g_.colorVertices().size() : g_.Vertices.size();
    if (g_.VertexCount > 0 && stored < size_t(g_.VertexCount)) {
        throw Error(QX_ERR_SUBSCRIPT, method_, "the vertex count passes the stored vertices");
    }
    for (int32_t n = 1; n <= g_.GroupCount; ++n) {
        const FaceGroup& fg = meshaccess::group(g_, n, method_);
        // The sum is taken in 64 bits, so First and Count near INT32_MAX cannot wrap around and
        // pass the check.
        if (fg.First < 0 || fg.Count < 0 || int64_t(fg.First) + fg.Count > g_.VertexCount) {
            throw Error(QX_ERR_SUBSCRIPT, method_, "face group " + std::to_string(n) + " lies outside the vertices");
        }
    }
}

void MeshChunkReader::commitTo(const Mesh8& mesh)
{
    check();
    // The last group is copied before the move, because g_ is empty afterwards. With no groups, a
    // default group stands in.
    const int16_t last = g_.GroupCount;
    const FaceGroup lastGroup = g_.Groups.empty() ? FaceGroup{} : g_.Groups.back();
    mesh.record().Geometry = std::move(g_);
    // Selecting the last group starts it afresh; its read values are put back.
    Mesh8 handle = mesh;
    // SetGroupPointer resets the selected group, so the copy taken above is written back over it.
    handle.SetGroupPointer(last);
    FaceGroup& restored = meshaccess::group(mesh.record().Geometry, last, method_);
    restored = lastGroup;
}

} // namespace qx

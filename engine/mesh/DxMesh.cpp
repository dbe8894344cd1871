// DxMesh: the indexed mesh's buffers, subset drawing, bounds, ray test and normals.
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/DxMeshError.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/MeshMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

namespace qx {

namespace {

// 16-bit indices run from 0 to 65535, naming at most 65536 vertices.
constexpr int32_t kMax16BitVertices = 65536;

using dxmesh::fail;

} // namespace

// The checks come before any allocation, and the device buffers are made last, from the sizes of
// the zeroed CPU copies.
DxMesh::DxMesh(gfx::DevicePtr device, int32_t faceCount, int32_t vertexCount, uint32_t options, uint32_t fvf)
    : faces_(faceCount), vertices_(vertexCount), options_(options), fvf_(fvf), stride_(gfx::fvfStride(fvf))
{
    if (!device) fail(QX_ERR_OBJECT_MISSING, "Create", "no device");
    // Positions must be plain untransformed XYZ or carry blend values, and the stride must be
    // positive.
    if (((fvf & gfx::FVF_POSITION_MASK) != gfx::FVF_XYZ && gfx::fvfBlendValues(fvf) == 0) || stride_ <= 0)
        fail(QX_ERR_INVALID_CALL, "Create", "the vertex format has no untransformed position");
    if (faceCount < 1 || vertexCount < 1) fail(QX_ERR_INVALID_CALL, "Create", "a mesh needs faces and vertices");
    if (!is32Bit() && vertexCount > kMax16BitVertices)
        fail(QX_ERR_INVALID_CALL, "Create", "16-bit indices number at most 65536 vertices");
    // Sizes are worked out in 64 bits and capped at the int32 maximum, because the device buffers
    // are created with int32 sizes.
    const int64_t vertexBytes = int64_t(vertexCount) * stride_;
    const int64_t indexBytes = int64_t(faceCount) * 3 * (is32Bit() ? 4 : 2);
    if (vertexBytes > std::numeric_limits<int32_t>::max() || indexBytes > std::numeric_limits<int32_t>::max())
        fail(QX_ERR_OUT_OF_MEMORY, "Create", "the mesh is too large");
    vertexBytes_.assign(size_t(vertexBytes), 0);
    indexBytes_.assign(size_t(indexBytes), 0);
    // Every face starts with attribute 0, so a fresh mesh draws entirely as subset 0.
    attributes_.assign(size_t(faceCount), 0);
    createBuffers(device);
}

DxMesh::~DxMesh() = default;

void DxMesh::createBuffers(const gfx::DevicePtr& device)
{
    vertexBuffer_ = device->CreateVertexBuffer(int32_t(vertexBytes_.size()), fvf_);
    indexBuffer_ =
        device->CreateIndexBuffer(int32_t(indexBytes_.size()), is32Bit() ? gfx::FMT_INDEX32 : gfx::FMT_INDEX16);
    device_ = device;
    // Both buffers are marked dirty, so the next draw copies the CPU bytes into the new device
    // buffers.
    vertexDirty_ = true;
    indexDirty_ = true;
}

// Writes go only to the CPU copy; they reach the device at the next DrawSubset, once Unlock has
// marked the buffer dirty.
std::span<uint8_t> DxMesh::LockVertexBuffer() { return vertexBytes_; }

void DxMesh::UnlockVertexBuffer() { vertexDirty_ = true; }

std::span<uint8_t> DxMesh::LockIndexBuffer() { return indexBytes_; }

void DxMesh::UnlockIndexBuffer()
{
    indexDirty_ = true;
    // Runs record the range of vertices their indices name, so changing the indices makes them
    // stale.
    runsValid_ = false;
}

std::span<uint32_t> DxMesh::LockAttributeBuffer() { return attributes_; }

// Attributes decide only the runs; nothing on the device has to be copied again.
void DxMesh::UnlockAttributeBuffer() { runsValid_ = false; }

QX_VECTOR3 DxMesh::position(int32_t vertex) const
{
    if (vertex < 0 || vertex >= vertices_) fail(QX_ERR_SUBSCRIPT, "position", "vertex outside the mesh");
    QX_VECTOR3 p;
    // memcpy reads the first 12 bytes of the vertex whatever their alignment.
    std::memcpy(&p, vertexBytes_.data() + size_t(vertex) * size_t(stride_), sizeof p);
    return p;
}

uint32_t DxMesh::index(int32_t number) const
{
    // The bound is compared in 64 bits, so faces_ * 3 cannot overflow.
    if (number < 0 || int64_t(number) >= int64_t(faces_) * 3) fail(QX_ERR_SUBSCRIPT, "index", "index outside the mesh");
    if (is32Bit()) {
        uint32_t v = 0;
        std::memcpy(&v, indexBytes_.data() + size_t(number) * 4, 4);
        return v;
    }
    uint16_t v = 0;
    std::memcpy(&v, indexBytes_.data() + size_t(number) * 2, 2);
    return v;
}

// Runs of consecutive faces with one attribute id, with the range of vertices their indices name.
void DxMesh::buildRuns()
{
    runs_.clear();
    for (int32_t f = 0; f < faces_; ++f) {
        const uint32_t a = attributes_[size_t(f)];
        // A new run starts whenever the attribute changes, so attributes 0, 0, 1, 0 give three
        // runs: faces 0-1, face 2 and face 3.
        if (runs_.empty() || runs_.back().attrib != a || runs_.back().firstFace + runs_.back().faceCount != f) {
            // minIndex starts at the largest value, so the run's first index replaces it.
            runs_.push_back(Run{a, f, 0, std::numeric_limits<uint32_t>::max(), 0});
        }
        Run& r = runs_.back();
        ++r.faceCount;
        for (int k = 0; k < 3; ++k) {
            const uint32_t i = index(f * 3 + k);
            r.minIndex = std::min(r.minIndex, i);
            r.maxIndex = std::max(r.maxIndex, i);
        }
    }
    runsValid_ = true;
}

// Brings the device buffers in step with the CPU copies; buffers of another device are made anew.
void DxMesh::syncDevice(const gfx::DevicePtr& device)
{
    // Buffers are made anew when the mesh is drawn on a different device, or when either buffer is
    // missing.
    if (device_.lock() != device || !vertexBuffer_ || !indexBuffer_) createBuffers(device);
    if (vertexDirty_) {
        std::span<uint8_t> out = vertexBuffer_->Lock(0, 0);
        // Only the smaller of the two sizes is copied, so neither buffer is overrun.
        std::memcpy(out.data(), vertexBytes_.data(), std::min(out.size(), vertexBytes_.size()));
        vertexBuffer_->Unlock();
        vertexDirty_ = false;
    }
    if (indexDirty_) {
        std::span<uint8_t> out = indexBuffer_->Lock(0, 0);
        std::memcpy(out.data(), indexBytes_.data(), std::min(out.size(), indexBytes_.size()));
        indexBuffer_->Unlock();
        indexDirty_ = false;
    }
}

void DxMesh::DrawSubset(uint32_t attribId)
{
    const gfx::DevicePtr device = engineState().device.Device3D;
    if (!device) fail(QX_ERR_OBJECT_MISSING, "DrawSubset", "no device");
    // Runs are rebuilt lazily, only after the indices or attributes have been unlocked.
    if (!runsValid_) buildRuns();
    const bool any = std::any_of(runs_.begin(), runs_.end(), [&](const Run& r) { return r.attrib == attribId; });
    // When no face has the attribute, nothing is copied to the device and nothing is drawn.
    if (!any) return;
    syncDevice(device);
    device->SetVertexShader(fvf_);
    device->SetStreamSource(0, vertexBuffer_, stride_);
    device->SetIndices(indexBuffer_, 0);
    for (const Run& r : runs_) {
        if (r.attrib != attribId) continue;
        // A run with indices 10 to 25 draws with a lowest vertex of 10 and a vertex count of 16,
        // starting at index firstFace * 3.
        device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, int32_t(r.minIndex), int32_t(r.maxIndex - r.minIndex + 1),
            r.firstFace * 3, r.faceCount);
    }
}

void DxMesh::ComputeBoundingSphere(QX_VECTOR3& center, float& radius) const
{
    meshmath::boundingSphereOf(vertices_, [this](int32_t i) { return position(i); }, center, radius);
}

void DxMesh::ComputeBoundingBox(QX_VECTOR3& boxMin, QX_VECTOR3& boxMax) const
{
    // The constructor insists on at least one vertex, so vertex 0 always exists.
    boxMin = boxMax = position(0);
    for (int32_t i = 1; i < vertices_; ++i) {
        const QX_VECTOR3 p = position(i);
        boxMin = {std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z)};
        boxMax = {std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z)};
    }
}

bool DxMesh::faceCorners(int32_t face, QX_VECTOR3& a, QX_VECTOR3& b, QX_VECTOR3& c) const
{
    // A face whose indices name no vertex is skipped by its callers rather than raising an error.
    const uint32_t i0 = index(face * 3), i1 = index(face * 3 + 1), i2 = index(face * 3 + 2);
    const auto n = uint32_t(vertices_);
    if (i0 >= n || i1 >= n || i2 >= n) return false;
    a = position(int32_t(i0));
    b = position(int32_t(i1));
    c = position(int32_t(i2));
    return true;
}

DxMeshHit DxMesh::Intersect(QX_VECTOR3 origin, QX_VECTOR3 direction) const
{
    DxMeshHit best;
    for (int32_t f = 0; f < faces_; ++f) {
        QX_VECTOR3 a, b, c;
        if (!faceCorners(f, a, b, c)) continue;
        float t = 0, u = 0, v = 0;
        // The test is two-sided, so both windings are hit; hits behind the origin (t < 0) are
        // dropped.
        if (!RayTriangle::twoSided(origin, direction, a, b, c, t, u, v, nullptr, nullptr) || t < 0) continue;
        // Only the nearest hit is kept, with its face, its barycentric u and v, and its distance.
        if (!best.Hit || t < best.Distance) best = DxMeshHit{true, f, u, v, t};
    }
    return best;
}

void DxMesh::ComputeNormals()
{
    if ((fvf_ & gfx::FVF_NORMAL) == 0) fail(QX_ERR_INVALID_CALL, "ComputeNormals", "the vertex format has no normal");
    // One sum per distinct position, so that vertices repeated along seams get the same normal.
    std::map<std::tuple<float, float, float>, QX_VECTOR3> sums;
    // Positions are keyed by their exact float values, so corners that differ by any amount get
    // separate sums.
    const auto key = [](QX_VECTOR3 p) { return std::make_tuple(p.x, p.y, p.z); };
    for (int32_t f = 0; f < faces_; ++f) {
        QX_VECTOR3 a, b, c;
        if (!faceCorners(f, a, b, c)) continue;
        // The front face is clockwise: its outward normal is (b - a) x (c - a), as long as twice its area.
        const QX_VECTOR3 n = meshmath::cross(meshmath::sub(b, a), meshmath::sub(c, a));
        for (const QX_VECTOR3& p : {a, b, c}) {
            // The face normals are added unnormalised, so each face weighs by its area.
            QX_VECTOR3& s = sums[key(p)];
            s = meshmath::add(s, n);
        }
    }
    for (int32_t i = 0; i < vertices_; ++i) {
        const auto found = sums.find(key(position(i)));
        // A vertex whose position lies on no valid face gets the zero vector.
        const QX_VECTOR3 n = found == sums.end() ? QX_VECTOR3{} : meshmath::normalize(found->second);
        // The normal is written 12 bytes into the vertex, right after its position.
        std::memcpy(vertexBytes_.data() + size_t(i) * size_t(stride_) + 12, &n, sizeof n);
    }
    // Marking the vertices dirty makes the next draw copy the new normals to the device.
    vertexDirty_ = true;
}

} // namespace qx

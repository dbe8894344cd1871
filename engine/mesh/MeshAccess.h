// Engine-internal access to the mesh table: the handle's state and checked reads of slots, vertices and groups.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/KeyFrameAnim8.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// A value would pass the limit of the type that holds it.
inline constexpr int32_t kMeshOverflow = 6;

// What one handle object holds besides its count. Its destructor frees the slot when the last copy goes.
struct Mesh8::State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    int16_t Slot = 0;
    std::shared_ptr<KeyFrameAnim8> KeyFrameAnimator;
    std::vector<float> FaceU;
    std::vector<float> FaceV;
    int16_t CurrentGroup = 0;
    uint64_t Generation = 0; // matches the record's OwnerGeneration while this handle owns the slot
    MeshState* Table = nullptr; // the table of the thread that made the handle
    std::weak_ptr<int> TableLife;
};

namespace meshaccess {

inline std::string methodName(const char* method) { return std::string("Mesh8.") + method; }

[[noreturn]] inline void outOfRange(const char* method, const std::string& what)
{
    throw Error(QX_ERR_SUBSCRIPT, methodName(method), what);
}

// The failure paths, kept out of line so the checked accesses stay small.
[[noreturn]] void slotOutOfRange(int64_t slot, size_t tableSize, const char* method);
[[noreturn]] void indexOutOfRange(int64_t index, size_t size, const char* method, const char* what);

inline MeshRecord& slotRecord(MeshState& mesh, int64_t slot, const char* method)
{
    auto& table = mesh.MeshTable;
    if (slot < 0 || static_cast<uint64_t>(slot) >= table.size()) {
        slotOutOfRange(slot, table.size(), method);
    }
    return table[static_cast<size_t>(slot)];
}

inline MeshRecord& slotRecord(int64_t slot, const char* method)
{
    return slotRecord(engineState().mesh, slot, method);
}

template <typename T>
T& element(std::vector<T>& items, int64_t index, const char* method, const char* what)
{
    if (index < 0 || static_cast<uint64_t>(index) >= items.size()) {
        indexOutOfRange(index, items.size(), method, what);
    }
    return items[static_cast<size_t>(index)];
}

template <typename T>
const T& element(const std::vector<T>& items, int64_t index, const char* method, const char* what)
{
    return element(const_cast<std::vector<T>&>(items), index, method, what);
}

inline FaceGroup& group(MeshGeometry& g, int64_t number, const char* method)
{
    return element(g.Groups, number, method, "face group");
}

inline const FaceGroup& group(const MeshGeometry& g, int64_t number, const char* method)
{
    return element(g.Groups, number, method, "face group");
}

// Element First(group) + vertex of the vertex arrays, formed without overflow.
inline int64_t vertexIndex(const MeshGeometry& g, int32_t vertex, int16_t faceGroup, const char* method)
{
    return int64_t(group(g, faceGroup, method).First) + vertex;
}

// Called after any write of g's vertex arrays.
void verticesChanged(MeshGeometry& g);

// The numbers `count` calls of verticesChanged would give in turn, the first returned: for writes of many
// geometries at once.
uint64_t takeVertexChanges(uint64_t count);

// The number the next call of verticesChanged or takeVertexChanges gives, without taking it.
uint64_t nextVertexChange();

// Whether the bulk moves write positions with masked stores: where the processor has AVX, unless a test has
// turned them off to check the other way.
bool maskedVertexStores();
void setMaskedVertexStores(bool on);

[[noreturn]] inline void overflow(const char* method, const std::string& limit)
{
    throw Error(kMeshOverflow, methodName(method), limit);
}

} // namespace meshaccess
} // namespace qx

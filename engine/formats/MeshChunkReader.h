// MeshChunkReader: applies the chunks of a mesh run, one directory entry at a time, to a mesh's geometry.
#pragma once

#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"

#include <cstdint>
#include <span>

namespace qx {

// Works on a copy of the geometry, so a failing read leaves the mesh as it was. What the chunks make is
// charged to the load running (a refusal fails `method` with an out-of-memory error). Every read is bounded by
// the chunk's data; a cut-short chunk, a negative count, a group chunk outside the groups of chunk 5, or
// a vertex count the stored vertices do not cover fails with a qx::Error naming `method`.
//
// Chunk 2 opens a mesh run and 16 closes it; 4 opens a face group and 15 closes it. A chunk 25 inside a
// group is the group's blending mode; one at mesh level is the name, which the caller reads (as it
// does chunk 1000).
class MeshChunkReader {
public:
    MeshChunkReader(const MeshGeometry& start, const char* method);

    // Follows the run's structure always; acts on the data only with `apply`.
    void step(int16_t type, std::span<const uint8_t> data, bool apply);

    bool inMesh() const { return inMesh_; }
    // Inside a mesh run and outside its face groups: where the name chunks are.
    bool atMeshLevel() const { return inMesh_ && !inGroup_; }

    // Checks the vertex count against the stored vertices and each group's range against the vertices.
    void check() const;
    // Checks, then puts the geometry into the mesh and selects its last group.
    void commitTo(const Mesh8& mesh);

private:
    void act(int16_t type, std::span<const uint8_t> data);
    FaceGroup& currentGroup();
    template <typename V>
    void readVertices(std::vector<V>& vertices, std::span<const uint8_t> data, size_t bytes);

    MeshGeometry g_;
    const char* method_;
    bool inMesh_ = false;
    bool inGroup_ = false;
    int32_t faceCounter_ = 0;
};

} // namespace qx

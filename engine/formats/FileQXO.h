// FileQXO: one object container file ("QXOF"), open for reading or for writing.
#pragma once

#include "engine/core/Variant.h"
#include "engine/formats/QxoDirectory.h"
#include "engine/formats/QxoWriter.h"
#include "engine/mesh/Mesh8.h"
#include "engine/overlay/ParticleSystem8.h"

#include "runtime/Paths.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class Landscape8;

// File layout, little-endian, no padding; positions are 1-based (position p is byte p - 1):
//
// | byte offset      | size | field                                                             |
// |------------------|------|-------------------------------------------------------------------|
// | 0                | 4    | "QXOF"                                                            |
// | 4                | 4    | i32 DirPosition: position of the first directory entry            |
// | 8                | ...  | chunks: i16 type, then its data (no length); first the version    |
// |                  |      | chunk (type 1, i32 8); a container ends with the end chunk (0)    |
// | DirPosition - 1  | 10 E | directory entries 0 to E - 1; the file ends with the last one     |
//
// Directory entry (QXOChunkEntry):
//
// | field       | type | meaning                                                               |
// |-------------|------|-----------------------------------------------------------------------|
// | ChunkType   | i16  | the chunk's type                                                      |
// | ChunkLength | i32  | data bytes: (next chunk's position - 2) - this position; 0 for the last |
// | ChunkOffset | i32  | position of the chunk's data (right after its type)                   |
//
// Entry 0 is a placeholder {0, any, 0}. Chunk data (types in QxoChunks.h):
//
// | type     | data                                                                             |
// |----------|----------------------------------------------------------------------------------|
// | 1        | i32 8                                                                            |
// | 2 ... 16 | a mesh run (MeshQXO.h): 3 is 52 bytes, 5/14/17/18/19 i16, 7/20/21 i32, 6 40 bytes and |
// |          | 11 36 bytes per vertex, 12 i16, 25 the name or (inside a group) i16 blending      |
// | 500      | none: a landscape begins; then 501 with its i16 chunk count N and N chunk runs of     |
// |          | 510 (none), 511 (origin, i32 vertices along X and Z, f32 cell size, i32 texture, |
// |          | i32 material, i32 kept setting), 512 (sphere centre, f32 radius) and 515 (X x Z + 1 |
// |          | f32 heights, vertex z x X + x at z x X + x, the last 0)                           |
// | 200      | none: a particle system begins; then [1000 its name's characters]                |
// | 201      | "BSYS" and the particle state (ParticleStateBlock.h)                             |
// | any      | user data: an empty chunk of the caller's type, then 1000 with the name's        |
// |          | characters immediately followed by the data bytes                                |
//
// Reading takes the whole file read-only and checks the directory (QxoDirectory.h); a chunk's data is
// bounded by the next chunk. Writing builds the stream in memory with its own last chunk position and
// replaces the target through a temporary file at CloseQXO. OpenQXO on an open container, and the
// destructor, finish it first.
class FileQXO {
public:
    FileQXO() = default;
    ~FileQXO();
    FileQXO(const FileQXO&) = delete;
    FileQXO& operator=(const FileQXO&) = delete;

    // Writes an empty chunk of UserChunkType, then chunk 1000: ChunkName's characters and all of Data.
    // DataLength is not used.
    void AddUserData(int16_t UserChunkType, const std::string& ChunkName, const std::vector<uint8_t>& Data,
        int32_t DataLength);
    // Appends the run of CurrentLandscape's chunks; fails, writing nothing, without a current landscape or
    // with a chunk whose grid its vertices do not fill.
    void AddLandscape();
    void AddParticleSystem(const ParticleSystem8& Particle, const std::string& ParticleName = "");
    // Logs only.
    void AddScript(const std::string& Script, const std::string& ScriptName = "");
    // Appends the mesh's run; SaveName (when given) lets LoadMesh find it by that name too.
    void AddMesh(const Mesh8& MeshOb, const std::string& SaveName = "");
    void CloseQXO();
    // Leaves the outputs untouched for an index past ChunkNumber; a negative index is a subscript error.
    void GetChunkDesc(int16_t ChunkIndex, int16_t& ChunkType, int32_t& ChunkLength, int32_t& ChunkOffset) const;
    std::string GetChunkNameFromID(int16_t ChunkType) const;
    int16_t GetChunkNumber() const;
    // A new mesh named MeshName, filled from the first mesh whose name or save name holds MeshName
    // (upper-cased; "" takes the first mesh); empty when none does. A failing read leaves no new mesh in
    // the table.
    Mesh8 LoadMesh(const std::string& MeshName);
    // A new landscape, made CurrentLandscape, holding the stored chunks rebuilt; nothing unless reading.
    // A malformed landscape run fails with a qx::Error before any landscape is made.
    std::shared_ptr<Landscape8> LoadLandscape();
    // A new system with the state of the last "BSYS" block of the container; nothing unless reading.
    std::unique_ptr<ParticleSystem8> LoadParticleSystem(const std::string& ParticleName);
    void LoadScript(const Variant& ScriptName);
    void LoadTextureFactory();
    // Reading opens the file read-only and never creates it; a file without "QXOF", or with a damaged
    // directory, is logged and leaves GetChunkNumber at 0.
    void OpenQXO(const std::string& file, bool ForRead = true);
    void SaveTextureFactory(bool CopyTextureMemoryToo = false);

private:
    void openForRead(const std::string& file);
    void openForWrite(const std::string& file);
    // LoadMesh's reading into the mesh it made.
    void fillMesh(const Mesh8& mesh, const std::string& MeshName, const char* method) const;

    std::string fileName_;
    bool forRead_ = false;
    std::vector<uint8_t> bytes_;
    QxoDirectory directory_;
    std::unique_ptr<QxoWriter> writer_;
    std::unique_ptr<rt::AtomicFile> target_;
};

} // namespace qx

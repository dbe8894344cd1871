// The container's particle systems, user data, and the script and texture-factory calls that do no work.
#include "engine/formats/FileQXO.h"

#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/QxoChunks.h"

namespace qx {

using QuillmarenGlobal::WriteLog;

// Chunk 200 carries no data; the optional chunk 1000 and then chunk 201 with the state follow it,
// and each chunk's length is fixed only by where the next chunk begins.
void FileQXO::AddParticleSystem(const ParticleSystem8& Particle, const std::string& ParticleName)
{
    WriteLog("QXO FILE : Add particle system to QXO");
    if (!writer_) return;
    writer_->beginChunk(CHUNK_PARTICLESYSTEM);
    if (!ParticleName.empty()) {
        writer_->beginChunk(CHUNK_NAME);
        // The name is written at its own length with no length prefix, so a reader learns where it
        // ends only from the next chunk's position.
        writer_->out().writeFixedString(ParticleName, ParticleName.size());
    }
    writer_->beginChunk(CHUNK_STANDARDFORMAT);
    Particle.SaveToQXO(writer_->out());
}

// The name is not used to choose a system: every state chunk is loaded in turn into one system, so
// the last one's state is what remains.
std::unique_ptr<ParticleSystem8> FileQXO::LoadParticleSystem(const std::string& ParticleName)
{
    (void)ParticleName;
    // A container opened for writing has nothing to load.
    if (!forRead_) return nullptr;
    auto system = std::make_unique<ParticleSystem8>();
    try {
        // Only the state chunks: user data whose bytes happen to start with the tag is not a particle system.
        for (int32_t i = 1; i < directory_.chunkNumber(); ++i) {
            if (directory_.entries()[size_t(i)].ChunkType != CHUNK_STANDARDFORMAT) continue;
            // The reader is bounded by this chunk's data alone.
            rt::BinaryReader in(directory_.chunkData(i));
            system->LoadFromQXO(in);
        }
    } catch (...) {
        LoadRefusal::rethrowAsError("FileQXO.LoadParticleSystem", fileName_);
    }
    return system;
}

// Data follows the name inside the same chunk 1000 with no separator between them.
void FileQXO::AddUserData(int16_t UserChunkType, const std::string& ChunkName, const std::vector<uint8_t>& Data,
    int32_t DataLength)
{
    (void)DataLength;
    WriteLog("QXO FILE : Add user data to QXO");
    if (!writer_) return;
    writer_->beginChunk(UserChunkType);
    writer_->beginChunk(CHUNK_NAME);
    writer_->out().writeFixedString(ChunkName, ChunkName.size());
    writer_->out().writeBytes(Data);
}

void FileQXO::AddScript(const std::string& Script, const std::string& ScriptName)
{
    (void)Script;
    (void)ScriptName;
    WriteLog("QXO FILE : Add script to QXO");
}

// This call, LoadTextureFactory and SaveTextureFactory do no work.
void FileQXO::LoadScript(const Variant& ScriptName) { (void)ScriptName; }

void FileQXO::LoadTextureFactory() {}

void FileQXO::SaveTextureFactory(bool CopyTextureMemoryToo) { (void)CopyTextureMemoryToo; }

} // namespace qx

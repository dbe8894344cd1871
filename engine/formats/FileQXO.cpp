// The object container as a whole: opening, closing and its directory.
#include "engine/formats/FileQXO.h"

#include "engine/core/Error.h"
#include "engine/core/LoadRefusal.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/QxoChunks.h"
#include "engine/formats/QxoFileIO.h"
#include "engine/names/WriteName.h"
#include "runtime/Paths.h"

#include <utility>

namespace qx {

using QuillmarenGlobal::WriteLog;

// Destruction commits a container still open for writing; a write or commit failure is logged
// instead of thrown, because a destructor must not throw.
FileQXO::~FileQXO()
{
    try {
        CloseQXO();
    } catch (const std::exception& e) {
        WriteLog(std::string("QXO MANAGER : ") + e.what());
    }
}

void FileQXO::OpenQXO(const std::string& file, bool ForRead)
{
    // The previous write container is committed before fileName_ changes, so a CloseQXO failure
    // still names the file it was writing.
    if (writer_) CloseQXO();
    fileName_ = file;
    forRead_ = ForRead;
    bytes_.clear();
    // Reset before opening, so a failed or unrecognised open leaves no chunks from the previous
    // file visible through GetChunkNumber or GetChunkDesc.
    directory_ = QxoDirectory{};
    try {
        if (ForRead)
            openForRead(file);
        else
            openForWrite(file);
    } catch (...) {
        // A failure of any exception type becomes a qx::Error that names the file.
        LoadRefusal::rethrowAsError("FileQXO.OpenQXO", file);
    }
}

void FileQXO::openForRead(const std::string& file)
{
    WriteLog("QXO FILE : Open QXO file for reading");
    // The whole file stays in bytes_ for the later Load calls, which reach chunk data through
    // directory_.
    bytes_ = readQxoFile(file, "FileQXO.OpenQXO");
    std::string reason;
    // A file that is not a container, or whose directory is damaged, is only logged: the open
    // itself still succeeds.
    switch (directory_.read(bytes_, reason)) {
    case QxoDirectory::Status::Ok: break;
    case QxoDirectory::Status::NotQxo:
        WriteLog("QXO MANAGER : " + file + " isn't a QXO file ( Header QXOF can't be found ) ");
        break;
    case QxoDirectory::Status::Damaged: WriteLog("QXO MANAGER : " + file + " is damaged: " + reason); break;
    }
}

void FileQXO::openForWrite(const std::string& file)
{
    WriteLog("QXO FILE : Open QXO file for writing");
    // Bytes go to an atomic file, so the target is not replaced until CloseQXO commits it.
    auto target = std::make_unique<rt::AtomicFile>(nameForWrite(file));
    if (!target->isOpen()) throw Error(QX_ERR_PATH_ACCESS, "FileQXO.OpenQXO", file + ": " + target->error());
    // Both members are set only after the target opened, so a failed open leaves writer_ null and
    // CloseQXO has nothing to commit.
    target_ = std::move(target);
    writer_ = std::make_unique<QxoWriter>();
}

void FileQXO::CloseQXO()
{
    WriteLog("QXO FILE : Close the QXO file");
    // Without a writer (reading, or already closed), closing does nothing beyond the log line, so
    // a second call is harmless.
    if (!writer_) return;
    // Both members are moved into locals first, so a throwing write or commit still leaves the
    // object closed, and the destructor does not retry it.
    const std::unique_ptr<QxoWriter> writer = std::move(writer_);
    const std::unique_ptr<rt::AtomicFile> target = std::move(target_);
    const std::vector<uint8_t> bytes = writer->finish(true);
    // Commit runs only after the write succeeded.
    if (!target->write(bytes) || !target->commit()) {
        throw Error(QX_ERR_PATH_ACCESS, "FileQXO.CloseQXO", fileName_ + ": " + target->error());
    }
}

int16_t FileQXO::GetChunkNumber() const { return directory_.chunkNumber(); }

void FileQXO::GetChunkDesc(int16_t ChunkIndex, int16_t& ChunkType, int32_t& ChunkLength, int32_t& ChunkOffset) const
{
    if (ChunkIndex < 0) throw Error(QX_ERR_SUBSCRIPT, "FileQXO.GetChunkDesc", "negative chunk index");
    const auto& entries = directory_.entries();
    // An index equal to GetChunkNumber passes the first test, so the entry count also bounds it;
    // for example, with 5 entries, index 5 returns with the outputs untouched.
    if (ChunkIndex > GetChunkNumber() || size_t(ChunkIndex) >= entries.size()) return;
    const QXOChunkEntry& e = entries[size_t(ChunkIndex)];
    ChunkType = e.ChunkType;
    ChunkLength = e.ChunkLength;
    ChunkOffset = e.ChunkOffset;
}

std::string FileQXO::GetChunkNameFromID(int16_t ChunkType) const { return chunkNameFromId(ChunkType); }

} // namespace qx

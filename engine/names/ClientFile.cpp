// ClientFile: the client's own files read whole through the names door.
#include "engine/names/ClientFile.h"

#include "engine/names/NamedRead.h"
#include "engine/platform/image/DecodeLimits.h"

namespace qx {

// Reads a client's named file whole into memory, or reports why not, along two paths.
// readClientFile finds the name with findClientFile and hands the answer to readFoundFile, which
// checks that the door found a regular file and then reads it under the maxBytes cap.
// readClientImage does its own find and reads under the NamedRead::image limits instead of a byte
// cap, with no fault to report.
std::optional<ClientFile> readClientFile(const std::string& name, uint64_t maxBytes, std::string& error,
                                         ClientFileFault* fault)
{
    return readFoundFile(findClientFile(name), maxBytes, error, fault);
}

std::optional<ClientFile> readFoundFile(NamedFile file, uint64_t maxBytes, std::string& error, ClientFileFault* fault)
{
    ClientFile out;
    out.file = std::move(file);
    if (!out.file.found()) {
        // A refusal by the door is told apart from absence in error, yet both count as Missing in
        // fault.
        error = out.file.status == NamedFile::Status::Refused ? "refused" : image::kFileNotFound;
        if (fault) *fault = ClientFileFault::Missing;
        return std::nullopt;
    }
    auto bytes = readNamedFile(out.file, maxBytes, error);
    if (!bytes) {
        if (fault) *fault = ClientFileFault::Unreadable;
        return std::nullopt;
    }
    out.bytes = std::move(*bytes);
    // fault, when given, is written on every return path, so a caller may reuse one variable
    // across reads.
    if (fault) *fault = ClientFileFault::None;
    return out;
}

std::optional<ClientFile> readClientImage(const std::string& name, std::string& error)
{
    ClientFile out;
    out.file = findClientFile(name);
    if (!out.file.found()) {
        // Unlike readFoundFile, a name the door refuses is reported here as not found too.
        error = image::kFileNotFound;
        return std::nullopt;
    }
    auto bytes = readNamedFile(out.file, NamedRead::image(), error);
    if (!bytes) return std::nullopt;
    out.bytes = std::move(*bytes);
    return out;
}

} // namespace qx

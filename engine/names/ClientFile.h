// ClientFile: the client's own files (a model, level, data file or script it names) read whole through the names door.
#pragma once

#include "engine/names/NamedRead.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// A client's file as the door answered it (findClientFile: on disk from the current folder, then in the open
// archive) and its bytes, read in memory: an archive entry is never expanded to a file.
struct ClientFile {
    NamedFile file;
    std::vector<uint8_t> bytes;
};

// Why a client's file gave no bytes.
enum class ClientFileFault { None, Missing, Unreadable };

// The client's file read whole. Nothing, with why in error, when the name reaches no regular file (Missing:
// no such file, or one the door refuses, a FIFO or device included, which is never opened), or the file is
// larger than maxBytes or cannot be read (Unreadable).
std::optional<ClientFile> readClientFile(const std::string& name, uint64_t maxBytes, std::string& error,
                                         ClientFileFault* fault = nullptr);
// The same for an answer the caller had from the door itself (findFolderEntry, say).
std::optional<ClientFile> readFoundFile(NamedFile file, uint64_t maxBytes, std::string& error,
                                        ClientFileFault* fault = nullptr);

// The client's picture file, on disk or an archive entry alike, and its bytes: its first bytes read first, then
// only what carries the picture (NamedRead::image); its decode is given the file's boundIdentity. Nothing, with
// why in error, when the name reaches no regular file or the file cannot be read as a picture.
std::optional<ClientFile> readClientImage(const std::string& name, std::string& error);

} // namespace qx

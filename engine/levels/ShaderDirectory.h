// ShaderDirectory: the names of the shaders defined in a folder of Quake 3 ".shader" scripts, and where
// each body starts, so a level parses only the bodies it uses.
#pragma once

#include "engine/scene/ScriptLines.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx {

class ClientFolder;

struct ShaderIndexEntry {
    std::vector<std::string> Names;  // in file order
    std::string FilePath;
    // The folder the script was listed in (held) and its name there: the script is read through that folder by
    // that name alone, never by FilePath. Without a folder, FilePath is a client's name of the script.
    std::shared_ptr<const ClientFolder> Folder;
    std::string FileName;
    std::vector<int32_t> Positions;  // per name: the number of lines read up to and including the name line
    uint64_t Bytes = 0;              // the file's size when it was indexed
    uint64_t Digest = 0;             // of the bytes it was indexed from
};

class ShaderDirectory {
public:
    // The scripts one load has read, by entry: each is read, charged and split once however many of its
    // shaders the load parses (nothing when its read failed: it is not tried again).
    using ScriptsRead = std::unordered_map<size_t, std::optional<ScriptLines>>;

    // Appends one entry per "*.shader" file of the folder (extension in any case), in name order, each read
    // through the folder as listed. Where no folder is (missing, something that is no folder, a loop of links)
    // nothing is added and a log line says so; a folder that cannot be reached or listed, or a file that cannot
    // be read, fails with its error (logged too); the entries before it stay.
    void scan(const std::string& DirectoryPath);
    // Fills entry e's names, size and digest: lines at depth 0 that hold no brace, once cleaned (blanks and
    // tabs), are names.
    void indexFile(ShaderIndexEntry& e) const;
    // The engine shader table slot of the first body named exactly `name`, parsed (textures loaded)
    // from its recorded line; nothing when no script defines it. The script's lines are the running load's
    // while it lasts: the first of its shaders charges their bytes to it and reads them into `read`. A
    // script whose bytes changed since it was indexed is indexed again from what the load read (its names
    // charged to the load) before its line is trusted, and the name is looked up again.
    std::optional<int16_t> parse(const std::string& name, ScriptsRead& read);

    const std::vector<ShaderIndexEntry>& entries() const { return entries_; }

private:
    // Reads entry `entry`'s script for the running load; true when its index had to be made again.
    bool readScript(size_t entry, std::optional<ScriptLines>& lines);
    // Adds the names of entry `entry` to byName_ where no earlier entry defines them.
    void addNames(size_t entry);

    // The folder of a scan, held: one per folder, however often it is scanned.
    std::shared_ptr<const ClientFolder> hold(std::unique_ptr<const ClientFolder> folder);

    std::vector<ShaderIndexEntry> entries_;
    std::vector<std::shared_ptr<const ClientFolder>> folders_;
    // The first definition of each name, in directory order: its entry and its place among the entry's names.
    std::unordered_map<std::string, std::pair<size_t, size_t>> byName_;
};

} // namespace qx

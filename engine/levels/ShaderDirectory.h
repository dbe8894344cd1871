// ShaderDirectory: the names of the shaders defined in a folder of Quake 3 ".shader" scripts, and where
// each body starts, so a level parses only the bodies it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct ShaderIndexEntry {
    std::vector<std::string> Names;  // in file order
    std::string FilePath;
    std::vector<int32_t> Positions;  // per name: the number of lines read up to and including the name line
    uint64_t Bytes = 0;              // the file's size when it was indexed
};

class ShaderDirectory {
public:
    // Appends one entry per "*.shader" file of the folder (extension in any case), in name order. A folder
    // that is missing or holds no script adds nothing. A file that cannot be read fails with its error;
    // the entries before it stay.
    void scan(const std::string& DirectoryPath);
    // Fills entry e's names: lines at depth 0 that hold no brace, once cleaned (blanks and tabs), are names.
    void indexFile(ShaderIndexEntry& e) const;
    // The engine shader table slot of the first body named exactly `name`, parsed (textures loaded)
    // from its recorded line; nothing when no script defines it. Reading the script again is work of the
    // running load (a level naming many shaders), charged to it.
    std::optional<int16_t> parse(const std::string& name) const;

    const std::vector<ShaderIndexEntry>& entries() const { return entries_; }

private:
    std::vector<ShaderIndexEntry> entries_;
};

} // namespace qx

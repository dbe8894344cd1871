// ScriptLines: the lines of a text script, split at CR, LF or CR LF, read one after another.
#pragma once

#include "runtime/LoadBudget.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct NamedFile;

class ScriptLines {
public:
    // Largest script file read: scripts are small hand-written texts.
    static constexpr uint64_t kMaxFileBytes = 16u << 20;
    // What reading a script may build for each of its bytes. OpenArena's 57 shader scripts (117 bytes to
    // 67 KB) keep 1.8 to 3.9 bytes per byte as lines, and their bodies (a stage per 100 bytes, a texture
    // word per 150) as much again; a file of empty lines keeps 32.
    static constexpr rt::ExpansionBound kBound{16, uint64_t(4) << 20};

    ScriptLines() = default;
    // A CR, an LF or a CR LF ends a line; a last line without an ending counts, an ending at the very
    // end adds no empty line. NUL bytes are kept as they are. The lines are charged to the running load.
    explicit ScriptLines(std::string_view text);
    // The lines of a file (through the path rules), held to kBound of its size; fails with a file error
    // when it cannot be read or is larger than kMaxFileBytes, error 7 when its lines pass the bound.
    static ScriptLines fromFile(const std::string& fileName, const char* method);
    // The bytes of a script file, as fromFile reads them, for a caller that splits them under its own budget.
    static std::vector<uint8_t> readFile(const std::string& fileName, const char* method);
    // The same of a file the caller found itself (`shown` names it in the error).
    static std::vector<uint8_t> readFile(const NamedFile& file, const std::string& shown, const char* method);

    // The next line into line; false (line untouched) at the end.
    bool next(std::string& line);
    bool atEnd() const { return next_ >= lines_.size(); }
    size_t count() const { return lines_.size(); }
    // The bytes the lines were split from.
    size_t sourceBytes() const { return sourceBytes_; }
    // The 1-based number of the line read last (0 before the first).
    size_t lineNumber() const { return next_; }
    // Reads on from just after line `lineNumber` (0: from the first line; past the last: at the end).
    void seek(size_t lineNumber) { next_ = lineNumber < lines_.size() ? lineNumber : lines_.size(); }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
    size_t sourceBytes_ = 0;
};

} // namespace qx

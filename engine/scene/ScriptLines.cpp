// ScriptLines: the lines of a text script, split at CR, LF or CR LF.
#include "engine/scene/ScriptLines.h"

#include "engine/core/Error.h"
#include "runtime/Paths.h"

namespace qx {

ScriptLines::ScriptLines(const std::string& text)
{
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines_.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines_.push_back(std::move(line));
}

ScriptLines ScriptLines::fromFile(const std::string& fileName, const char* method)
{
    std::string path;
    try {
        path = rt::mapPath(fileName);
    } catch (...) {
        throw Error(QX_ERR_FILE_NOT_FOUND, method, "File not found: " + fileName);
    }
    std::string why;
    const auto bytes = rt::readWholeFile(path, kMaxFileBytes, &why);
    if (!bytes) throw Error(QX_ERR_FILE_NOT_FOUND, method, "cannot read " + fileName + (why.empty() ? "" : ": " + why));
    return ScriptLines(std::string(bytes->begin(), bytes->end()));
}

bool ScriptLines::next(std::string& line)
{
    if (atEnd()) return false;
    line = lines_[next_++];
    return true;
}

} // namespace qx

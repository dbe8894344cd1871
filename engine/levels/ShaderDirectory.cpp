// ShaderDirectory: scanning with the script splitter, lookup by exact name, one body parsed on demand.
#include "engine/levels/ShaderDirectory.h"

#include "engine/core/Error.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qx {

namespace {

constexpr const char* kScanMethod = "BSPTree8.LoadShaderDirectory";

bool isShaderScript(const std::filesystem::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".shader";
}

std::vector<std::string> scriptNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path dir(rt::mapPath(folder));
    if (!std::filesystem::is_directory(dir, ec)) return names;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (isShaderScript(it->path()) && it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    // The listing order decides which of two definitions wins: sorted, so every run agrees.
    std::sort(names.begin(), names.end());
    return names;
}

// The names of a script's bodies, each with the line it is on.
void indexNames(ScriptLines& lines, ShaderIndexEntry& e)
{
    int32_t depth = 0;
    std::string line;
    while (lines.next(line)) {
        QuillmarenGlobalTypes::StripTabs(line);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.find('{') != std::string::npos) ++depth;
        else if (line.find('}') != std::string::npos) --depth;
        else if (depth == 0) {
            rt::chargeLoad(1, sizeof(std::string) + line.size() + 1 + sizeof(int32_t));
            e.Names.push_back(line);
            e.Positions.push_back(int32_t(lines.lineNumber()));
        }
    }
}

} // namespace

void ShaderDirectory::scan(const std::string& DirectoryPath)
{
    std::string folder = DirectoryPath;
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += "\\";
    for (const std::string& name : scriptNames(folder)) {
        entries_.push_back(ShaderIndexEntry{});
        entries_.back().FilePath = folder + name;
        indexFile(entries_.back());
    }
}

void ShaderDirectory::indexFile(ShaderIndexEntry& e) const
{
    ScriptLines lines = ScriptLines::fromFile(e.FilePath, kScanMethod);
    e.Bytes = lines.sourceBytes();
    try {
        const rt::LoadBudget budget("shader script " + e.FilePath, lines.sourceBytes(), ScriptLines::kBound);
        indexNames(lines, e);
    } catch (const rt::FormatError& error) {
        throw Error(QX_ERR_OUT_OF_MEMORY, kScanMethod, error.what());
    }
}

std::optional<int16_t> ShaderDirectory::parse(const std::string& name) const
{
    for (const ShaderIndexEntry& e : entries_)
        for (size_t k = 0; k < e.Names.size(); ++k) {
            if (e.Names[k] != name) continue;
            rt::chargeLoad(e.Bytes, 1);
            ScriptLines lines = ScriptLines::fromFile(e.FilePath, kScanMethod);
            const rt::LoadBudget budget("shader script " + e.FilePath, lines.sourceBytes(), ScriptLines::kBound);
            std::string skipped;
            for (int32_t i = 0; i < e.Positions[k] && lines.next(skipped); ++i) {
            }
            return QuillmarenGlobalTypes::ParseShader(lines, name, true);
        }
    return std::nullopt;
}

} // namespace qx

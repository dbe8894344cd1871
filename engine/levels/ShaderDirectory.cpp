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

// What one name keeps: its string in the entry and as the index's key, its line and the index's node.
uint64_t nameBytes(const std::string& name)
{
    return 2 * (sizeof(std::string) + name.size() + 1) + sizeof(int32_t) + sizeof(std::pair<size_t, size_t>) +
           4 * sizeof(void*);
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
            rt::chargeLoad(1, nameBytes(line));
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
        const size_t entry = entries_.size() - 1;
        for (size_t k = 0; k < entries_.back().Names.size(); ++k)
            byName_.emplace(entries_.back().Names[k], std::make_pair(entry, k));
    }
}

void ShaderDirectory::indexFile(ShaderIndexEntry& e) const
{
    const std::vector<uint8_t> bytes = ScriptLines::readFile(e.FilePath, kScanMethod);
    e.Bytes = bytes.size();
    try {
        // One budget for the script: its lines and the names they hold.
        const rt::LoadBudget budget("shader script " + e.FilePath, bytes.size(), ScriptLines::kBound);
        ScriptLines lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        indexNames(lines, e);
    } catch (const rt::FormatError& error) {
        throw Error(QX_ERR_OUT_OF_MEMORY, kScanMethod, error.what());
    }
}

std::optional<int16_t> ShaderDirectory::parse(const std::string& name, ScriptsRead& read) const
{
    const auto found = byName_.find(name);
    if (found == byName_.end()) return std::nullopt;
    const auto [entry, k] = found->second;
    const ShaderIndexEntry& e = entries_[entry];
    auto script = read.find(entry);
    if (script == read.end()) {
        script = read.emplace(entry, std::nullopt).first;
        // The load keeps the script's lines: their bytes are its own to pay for, whatever the script's bound.
        rt::chargeLoad(e.Bytes, 1);
        script->second = ScriptLines::fromFile(e.FilePath, kScanMethod);
    }
    if (!script->second) return std::nullopt;
    script->second->seek(size_t(e.Positions[k]));
    return QuillmarenGlobalTypes::ParseShader(*script->second, name, true);
}

} // namespace qx

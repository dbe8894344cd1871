// ShaderDirectory: scanning with the script splitter, lookup by exact name, one body parsed on demand.
#include "engine/levels/ShaderDirectory.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/names/ClientFolder.h"
#include "engine/names/LoadNames.h"
#include "engine/scene/ScriptLines.h"
#include "engine/scene/ShaderScript.h"
#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

namespace qx {

namespace {

constexpr const char* kScanMethod = "BSPTree8.LoadShaderDirectory";

bool isShaderScript(const std::string& name)
{
    constexpr std::string_view kExtension = ".shader";
    return name.size() > kExtension.size() &&
           rt::equalNoCase(std::string_view(name).substr(name.size() - kExtension.size()), kExtension);
}

// A folder that gives no scripts: said in the log, and (one that is there but cannot be reached or listed) a
// failure of the scan.
void noScripts(const std::string& folder, const std::string& why, bool fails)
{
    QuillmarenGlobal::WriteLog("BSP TREE : Shader directory " + folder + " " + why + "; no script indexed");
    if (fails) throw Error(QX_ERR_FILE_NOT_FOUND, kScanMethod, "the folder " + folder + " " + why);
}

// The scripts of the folder (found as the client's files are), listed.
std::vector<std::string> scriptNames(const ClientFolder& dir, const std::string& folder)
{
    std::vector<std::string> names;
    std::string why;
    const std::optional<std::vector<std::string>> entries = dir.entries(why);
    if (!entries) noScripts(folder, why, true);
    for (const std::string& name : *entries) {
        struct stat st{};
        if (isShaderScript(name) && ::fstatat(dir.fd(), name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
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

uint64_t digestOf(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// An entry's script: through the folder it was listed in, by its listed name alone (never ruled again as a
// path); an entry without a folder by its path, as the client's file.
std::vector<uint8_t> scriptBytes(const ShaderIndexEntry& e)
{
    if (!e.Folder) return ScriptLines::readFile(e.FilePath, kScanMethod);
    return ScriptLines::readFile(findFolderEntry(e.Folder->fd(), e.FileName), e.FilePath, kScanMethod);
}

std::string_view textOf(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The names of a script's bodies, each with the line it is on.
void indexNames(ScriptLines& lines, ShaderIndexEntry& e)
{
    e.Names.clear();
    e.Positions.clear();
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
    auto found = std::make_unique<const ClientFolder>(folder);
    if (!found->found()) {
        // No folder there is a folder that does not exist: nothing is added.
        noScripts(folder, found->why(), !found->nothingThere());
        return;
    }
    const std::shared_ptr<const ClientFolder> dir = hold(std::move(found));
    for (const std::string& name : scriptNames(*dir, folder)) {
        // A script refused halfway leaves no entry: none of its names is half-known.
        ShaderIndexEntry e;
        e.FilePath = folder + name;
        e.Folder = dir;
        e.FileName = name;
        indexFile(e);
        entries_.push_back(std::move(e));
        addNames(entries_.size() - 1);
    }
}

std::shared_ptr<const ClientFolder> ShaderDirectory::hold(std::unique_ptr<const ClientFolder> folder)
{
    struct stat st{}, held{};
    if (::fstat(folder->fd(), &st) == 0) {
        for (const auto& kept : folders_)
            if (::fstat(kept->fd(), &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) return kept;
    }
    folders_.push_back(std::move(folder));
    return folders_.back();
}

void ShaderDirectory::addNames(size_t entry)
{
    const std::vector<std::string>& names = entries_[entry].Names;
    for (size_t k = 0; k < names.size(); ++k)
        byName_.emplace(names[k], std::make_pair(entry, k));
}

void ShaderDirectory::indexFile(ShaderIndexEntry& e) const
{
    const std::vector<uint8_t> bytes = scriptBytes(e);
    e.Bytes = bytes.size();
    e.Digest = digestOf(bytes);
    try {
        // One budget for the script: its lines and the names they hold.
        const rt::LoadBudget budget("shader script " + e.FilePath, bytes.size(), ScriptLines::kBound);
        ScriptLines lines(textOf(bytes));
        indexNames(lines, e);
    } catch (const rt::FormatError& error) {
        throw Error(QX_ERR_OUT_OF_MEMORY, kScanMethod, error.what());
    }
}

bool ShaderDirectory::readScript(size_t entry, std::optional<ScriptLines>& lines)
{
    ShaderIndexEntry& e = entries_[entry];
    const std::vector<uint8_t> bytes = scriptBytes(e);
    // The load keeps the script's lines: their bytes are its own to pay for, whatever the script's bound.
    rt::chargeLoad(bytes.size(), 1);
    const uint64_t digest = digestOf(bytes);
    const bool changed = bytes.size() != e.Bytes || digest != e.Digest;
    ShaderIndexEntry fresh;
    try {
        const rt::LoadBudget budget("script " + e.FilePath, bytes.size(), ScriptLines::kBound);
        ScriptLines read(textOf(bytes));
        // Rewritten since the scan: the recorded lines may now fall inside another body.
        if (changed) {
            indexNames(read, fresh);
            read.seek(0);
        }
        lines = std::move(read);
    } catch (const rt::FormatError& error) {
        throw Error(QX_ERR_OUT_OF_MEMORY, kScanMethod, error.what());
    }
    if (!changed) return false;
    e.Names = std::move(fresh.Names);
    e.Positions = std::move(fresh.Positions);
    e.Bytes = bytes.size();
    e.Digest = digest;
    // Names may have come or gone: the first definition of each is found again in directory order.
    byName_.clear();
    for (size_t k = 0; k < entries_.size(); ++k)
        addNames(k);
    return true;
}

std::optional<int16_t> ShaderDirectory::parse(const std::string& name, ScriptsRead& read)
{
    // Each pass parses, or reads a script this load had not read: at most one pass per script.
    for (;;) {
        const auto found = byName_.find(name);
        if (found == byName_.end()) return std::nullopt;
        const auto [entry, k] = found->second;
        auto script = read.find(entry);
        if (script == read.end()) {
            // A script whose read fails is not tried again in this load.
            script = read.emplace(entry, std::nullopt).first;
            if (readScript(entry, script->second)) continue;
        }
        if (!script->second) return std::nullopt;
        script->second->seek(size_t(entries_[entry].Positions[k]));
        return QuillmarenGlobalTypes::ParseShader(*script->second, name, true);
    }
}

} // namespace qx

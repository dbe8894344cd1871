// LoadNames: the names a load's files give, resolved to files inside the load's folders, each tried once.
#include "engine/core/LoadNames.h"

#include "engine/core/PakArchive.h"
#include "engine/core/QuillmarenGlobal.h"
#include "runtime/Paths.h"

#include <filesystem>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace qx {

namespace fs = std::filesystem;

struct LoadNames::Memory {
    std::unordered_map<std::string, NamedFile> names; // by folders, current folder and name
    std::unordered_set<std::string> failed;           // file keys
};

namespace {

thread_local LoadNames* innermost = nullptr;

using Status = NamedFile::Status;

enum class Probe { Nothing, Inside, Outside, NotRegular };

// Whether `found` lies below `root` (both real paths).
bool liesBelow(const fs::path& root, const fs::path& found)
{
    const fs::path relative = found.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Looks for the name (already in "/" form, relative) in one folder; `real` is the file's real path.
Probe probe(const std::string& folder, const std::string& name, std::string& real)
{
    std::error_code ec;
    const fs::path root = fs::canonical(folder.empty() ? std::string(".") : rt::mapPath(folder), ec);
    if (ec) return Probe::Nothing;
    const fs::path found = fs::canonical(rt::mapPath(folder.empty() ? name : rt::joinPath(folder, name)), ec);
    if (ec) return Probe::Nothing; // nothing there, or a link to nothing
    if (!liesBelow(root, found)) return Probe::Outside;
    struct stat st{};
    if (::stat(found.c_str(), &st) != 0) return Probe::Nothing;
    if (!S_ISREG(st.st_mode)) return Probe::NotRegular;
    real = found.string();
    return Probe::Inside;
}

// The folder and the name as one path, as the Windows readers put them together.
std::string inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

NamedFile refuse(const std::string& name, const std::string& why)
{
    QuillmarenGlobal::WriteLog("FILE NAMES : " + name + " " + why + "; not opened");
    NamedFile out;
    out.status = Status::Refused;
    return out;
}

NamedFile resolve(const std::string& name, const std::vector<std::string>& folders)
{
    NamedFile out;
    out.spelling = inFolder(folders.empty() ? std::string() : folders.back(), name);
    if (name.empty() || name.find('\0') != std::string::npos) return out;
    const std::string spelt = rt::normalizeSeparators(name);
    if (!spelt.empty() && spelt[0] == '/') return refuse(name, "is an absolute path");
    // A name that climbs out of every folder lexically is refused before anything on disk is looked at.
    const fs::path lexical = fs::path(spelt).lexically_normal();
    if (!lexical.empty() && *lexical.begin() == "..") return refuse(name, "leads outside the load's folders");
    Probe worst = Probe::Nothing;
    for (const std::string& folder : folders) {
        std::string real;
        const Probe p = probe(folder, spelt, real);
        if (p == Probe::Inside) {
            out.status = Status::Found;
            out.path = real;
            out.key = "file:" + real;
            out.spelling = inFolder(folder, name);
            return out;
        }
        if (p != Probe::Nothing) worst = p;
    }
    if (worst == Probe::Outside) return refuse(name, "leads outside the load's folders");
    if (worst == Probe::NotRegular) return refuse(name, "is not a regular file");
    const std::string member = PakArchive::memberKey(name);
    if (!member.empty()) {
        out.status = Status::Found;
        out.path = name;
        out.key = member;
        out.spelling = name;
    }
    return out;
}

std::string currentFolder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}

} // namespace

LoadNames::LoadNames(std::vector<std::string> folders)
    : folders_(std::move(folders)), outer_(innermost),
      memory_(innermost != nullptr ? innermost->memory_ : std::make_shared<Memory>())
{
    innermost = this;
}

LoadNames::~LoadNames()
{
    innermost = outer_;
}

LoadNames* LoadNames::current()
{
    return innermost;
}

NamedFile findNamedFile(const std::string& name)
{
    static const std::vector<std::string> currentOnly{""};
    const std::vector<std::string>& folders = innermost != nullptr ? innermost->folders_ : currentOnly;
    if (innermost == nullptr) return resolve(name, folders);
    // The answer depends on where the name is looked up: the folders and the current folder are in the key.
    std::string key = currentFolder();
    for (const std::string& folder : folders) key += '\n' + folder;
    key += '\0' + name;
    auto& names = innermost->memory_->names;
    if (const auto seen = names.find(key); seen != names.end()) {
        NamedFile again = seen->second;
        again.again = true;
        return again;
    }
    return names.emplace(std::move(key), resolve(name, folders)).first->second;
}

bool namedFileFailed(const std::string& key)
{
    return innermost != nullptr && innermost->memory_->failed.count(key) != 0;
}

void markNamedFileFailed(const std::string& key)
{
    if (innermost != nullptr) innermost->memory_->failed.insert(key);
}

} // namespace qx

// ClientFolder: a folder the client names (a search folder, a folder of scripts), reached through the names door.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qx {

// The folder a client's name reaches on disk by the names rule, as the client's files are found: a path of this
// machine from the current folder or the root, each part as spelt, else matched without regard to ASCII case.
// An empty name, or a drive alone, is the current folder. The folder is held (as a path descriptor: named, not
// read) while the object lives.
struct NameLookup;

class ClientFolder {
public:
    explicit ClientFolder(const std::string& name);
    // The folder of a client's name as the names rule gave it (its walk on disk, from the root or the current
    // folder; no part: the current folder).
    explicit ClientFolder(const NameLookup& path);
    ~ClientFolder();
    ClientFolder(const ClientFolder&) = delete;
    ClientFolder& operator=(const ClientFolder&) = delete;

    // Why no folder was found: kNotFound, kNotAFolder, kLinkLoop, the names rule's refusal, that the process may
    // not reach it, or that no descriptor was left.
    static constexpr const char* kNotFound = "not found";
    static constexpr const char* kNotAFolder = "is not a folder";
    static constexpr const char* kLinkLoop = "is a loop of symbolic links";

    bool found() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }
    // Whether no folder is there at all (not found, something that is no folder, a loop of links), as against
    // one the name may reach that could not be reached or held.
    bool nothingThere() const { return why_ == kNotFound || why_ == kNotAFolder || why_ == kLinkLoop; }
    // The folder, named and not read (a path descriptor).
    int fd() const { return fd_; }

    // The names of the folder's entries, listed against what a load may spend on listings
    // (LoadNames::listingAllowance): nothing, with why, for a folder past it or one that cannot be read.
    std::optional<std::vector<std::string>> entries(std::string& why) const;

private:
    void reach(const NameLookup* path);

    int fd_ = -1;
    std::string why_;
};

} // namespace qx

// The open PAK archive's file handle and the private folder of expanded entries.
#include "engine/core/PakState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qx {

// Owns the open archive's descriptor and the private folder that entries are expanded into. reset
// closes any descriptor still held before taking the new one. The folder is made on the first
// path() call and lists each file written there; its destructor unlinks those files, then removes
// the folder.
void PakFileHandle::reset(int fd)
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

PakTempFolder::~PakTempFolder()
{
    for (const std::string& file : files_) ::unlink(file.c_str());
    if (!path_.empty()) ::rmdir(path_.c_str());
}

const std::string& PakTempFolder::path()
{
    if (path_.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quillmaren8-pak-XXXXXX";
        // mkdtemp fills in the trailing XXXXXX in place; a failed call leaves path_ empty, so the
        // next call tries again.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    return path_;
}

void PakTempFolder::wrote(const std::string& file)
{
    if (!holds(file)) files_.push_back(file);
}

void PakTempFolder::removed(const std::string& file) { std::erase(files_, file); }

bool PakTempFolder::holds(const std::string& file) const
{
    return std::find(files_.begin(), files_.end(), file) != files_.end();
}

} // namespace qx

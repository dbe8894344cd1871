// Permissions that count for root too: the calling thread reaches files as "nobody" while the object lives.
#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>
#include <unistd.h>

namespace qxtest {

// Root passes over every folder's and file's permission bits. Under root the calling thread's file-system
// user and group become nobody's (only that thread's file access changes: the process keeps its own user, and
// the thread gets root's back when the object goes); for another user nothing changes. A folder made read-only
// then refuses new files to the thread as it does to any user; what the thread reaches must be open to others.
class FilesAsNobody {
public:
    static constexpr uid_t kNobody = 65534;

    FilesAsNobody() : root_(::geteuid() == 0)
    {
        if (!root_) return;
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
    }
    ~FilesAsNobody()
    {
        if (!root_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FilesAsNobody(const FilesAsNobody&) = delete;
    FilesAsNobody& operator=(const FilesAsNobody&) = delete;

    // Whether the thread now meets permission bits (a fsuid call with -1 changes nothing and tells the user).
    static bool permissionsCount() { return ::setfsuid(uid_t(-1)) != 0; }

private:
    bool root_;
};

} // namespace qxtest

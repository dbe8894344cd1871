// DebugLogHold: the debug log's name as last ruled (its folder held), and when a refused log is tried again.
#include "engine/core/DebugLogHold.h"

#include "engine/names/NameRule.h"
#include "engine/names/WriteName.h"

#include <sys/stat.h>

namespace qx {

namespace {

// The current folder's identity; zeros when it cannot be looked at (then as unchanged as before).
struct stat currentFolder()
{
    struct stat st{};
    if (::stat(".", &st) != 0) st = {};
    return st;
}

} // namespace

bool DebugLogHold::due(const std::string& name, bool banner)
{
    if (name != name_ || (fromCurrentFolder_ && currentFolderChanged())) {
        rule(name);
        return true;
    }
    if (!retryAt_) return true;
    if (!banner && Clock::now() < *retryAt_) return false;
    // Tried again: what was in the way may have gone anywhere along the name.
    rule(name);
    return true;
}

bool DebugLogHold::ruleAgainIfFolderGone()
{
    struct stat st{};
    if (!target_.held() || ::fstat(target_.folder(), &st) != 0 || st.st_nlink != 0) return false;
    rule(name_);
    return true;
}

void DebugLogHold::refused() { retryAt_ = Clock::now() + kRetryAfter; }

void DebugLogHold::forget()
{
    name_.clear();
    target_ = rt::WriteTarget();
}

void DebugLogHold::rule(const std::string& name)
{
    // The folder held so far goes first: the ruling may need its descriptor.
    target_ = rt::WriteTarget();
    name_ = name;
    retryAt_.reset();
    const RuledName ruled = ruleName(name, NameOrigin::Client);
    fromCurrentFolder_ = ruled.named() && !ruled.lookups.front().fromRoot;
    if (fromCurrentFolder_) {
        const struct stat st = currentFolder();
        folderDevice_ = st.st_dev;
        folderInode_ = st.st_ino;
    }
    target_ = nameForWrite(ruled, name);
}

bool DebugLogHold::currentFolderChanged() const
{
    const struct stat st = currentFolder();
    return st.st_dev != folderDevice_ || st.st_ino != folderInode_;
}

} // namespace qx

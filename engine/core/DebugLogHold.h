// DebugLogHold: the debug log's name as last ruled (its folder held), and when a refused log is tried again.
#pragma once

#include "runtime/WriteTarget.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qx {

// The log's name goes through the writers' rule (nameForWrite: folders walked, the entry matched by case) once,
// not for every line; each line then opens the entry through the held folder. The name is ruled again when it
// changes, when it is taken from the current folder and that folder changed, when the held folder was removed,
// and when a refused log is tried again. A refused log is tried again at most once a second, and at once for the
// banner or once the name is set again; until then its lines are lost without a look at the disk. (The caller
// does not count a log refused only for want of a free descriptor as refused.)
class DebugLogHold {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kRetryAfter = std::chrono::seconds(1);

    // Whether the log named `name` is tried for this line (or the banner), its ruling brought up to date first.
    bool due(const std::string& name, bool banner);
    // The log's folder and entry as last ruled.
    const rt::WriteTarget& target() const { return target_; }
    // Rules the name again when the held folder has been removed since; true when it did.
    bool ruleAgainIfFolderGone();
    // The log took the text.
    void taken() { retryAt_.reset(); }
    // It did not: its lines are lost until it is due again.
    void refused();
    // The name set again (SetDebugFile): ruled and tried at the next line.
    void forget();

private:
    void rule(const std::string& name);
    bool currentFolderChanged() const;

    std::string name_; // empty until ruled (a log without a name takes no line)
    rt::WriteTarget target_;
    // A name taken from the current folder, and that folder's identity when it was ruled.
    bool fromCurrentFolder_ = false;
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
    // Set while the log is refused: when it is tried again.
    std::optional<Clock::time_point> retryAt_;
};

} // namespace qx

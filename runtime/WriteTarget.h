// WriteTarget: where a writer writes: a held folder and the name of one entry in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rt {

// A folder held by its descriptor (a path descriptor is enough) and the name of one entry in it, which a writer
// creates or replaces relative to that folder: nothing on the way to it is looked up again. `shown` names the
// file in messages, as the caller gave it. A target without a folder carries why it has none.
class WriteTarget {
public:
    WriteTarget() = default;
    // Takes the descriptor.
    WriteTarget(int folder, std::string entry, std::string shown);
    // No folder, for `reason` ("its folder is not found").
    static WriteTarget refused(std::string shown, std::string reason);
    // A path of this system as it is spelt: its folder as the system walks it (links followed), its last part
    // the entry. No names rule: the client's names go through the engine's (qx::nameForWrite).
    static WriteTarget ofPath(const std::string& path);

    ~WriteTarget();
    WriteTarget(WriteTarget&& other) noexcept;
    WriteTarget& operator=(WriteTarget&& other) noexcept;
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    bool held() const { return folder_ >= 0; }
    int folder() const { return folder_; }
    const std::string& entry() const { return entry_; }
    const std::string& shown() const { return shown_; }
    // Why there is no folder: "cannot open <shown> for writing: <reason>".
    std::string why() const;
    const std::string& reason() const { return reason_; }

    // The bytes of the regular file at the entry (a link followed to one), read whole before it is replaced:
    // empty when there is none (no folder, nothing there, or what is no regular file, which is never opened: the
    // write refuses it, replaces the link, or says why there is no folder). Nothing, with why, when it is larger than maxBytes or cannot be read.
    std::optional<std::vector<uint8_t>> readExisting(uint64_t maxBytes, std::string& why) const;

    // An empty regular file made at the entry when nothing is there (a dangling link counts as something: nothing
    // is made through it), with the bits the umask leaves of 0666. True when one was made.
    bool createIfMissing() const;

private:
    void reset();

    int folder_ = -1;
    std::string entry_;
    std::string shown_;
    std::string reason_;
};

// "<shown> is not a regular file": a writer's refusal of a FIFO, device, socket or folder at its name.
std::string notARegularFile(const std::string& shown);

} // namespace rt

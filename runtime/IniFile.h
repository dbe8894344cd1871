// INI files read and written the way the Windows profile functions do.
#pragma once

#include "runtime/LoadBudget.h"
#include "runtime/WriteTarget.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// An INI file held as its lines. Sections and keys match without regard to case; a missing key
// gives the default; setting a key replaces its line or appends it to its section, creating the
// section at the end when missing.
class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty document, and one that exists but cannot
    // be read (too large, lines past the bound, not a regular file) says so through unreadable().
    explicit IniFile(const std::string& path);

    // The lines of an INI text, held to a bound of its size (kBound); a text past it (a file of line
    // breaks) throws FormatError.
    static IniFile fromText(std::string_view text);
    bool unreadable() const { return unreadable_; }

    // Real INI files hold a few hundred lines of a few words: each byte of the file may build 8 bytes of
    // lines, and any file up to a megabyte of them.
    static constexpr ExpansionBound kBound{8, uint64_t(1) << 20};
    static constexpr uint64_t kMaxBytes = uint64_t(64) << 20;
    std::string text() const;

    std::string get(std::string_view section, std::string_view key, std::string_view fallback = "") const;
    bool has(std::string_view section, std::string_view key) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Removes a key's line; nothing when it is missing.
    void remove(std::string_view section, std::string_view key);

    // The file a writer is about to replace, read through its target (IniFile(path)'s rules); nothing there is an
    // empty document.
    static IniFile existing(const WriteTarget& target);

    // Writes the whole file atomically (writeFileAtomically). False when it cannot be written.
    bool save(WriteTarget target, std::string* error = nullptr) const;

private:
    // Line indexes: the section header, and one past its last line; -1 when missing.
    struct Range {
        long header = -1;
        long end = -1;
    };
    Range findSection(std::string_view section) const;
    long findKey(const Range& range, std::string_view key) const;

    std::vector<std::string> lines_;
    bool unreadable_ = false;
};

// Profile-function style calls that read or update a file on every call. A file that exists but cannot be
// read gives the fallback and is not rewritten.
std::string getProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view fallback);
// The same through a writer's target (the engine's callers name it by qx::nameForWrite): the value is read from
// the file the write replaces.
std::string getProfileString(const WriteTarget& target, std::string_view section, std::string_view key,
                             std::string_view fallback);
// False, with why in `error`, when nothing was written.
bool writeProfileString(WriteTarget target, std::string_view section, std::string_view key, std::string_view value,
                        std::string* error = nullptr);

} // namespace rt

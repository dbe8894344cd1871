// INI files read and written the way the Windows profile functions do.
#pragma once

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
    // Reads the file; a missing or unreadable file gives an empty document.
    explicit IniFile(const std::string& path);

    static IniFile fromText(std::string_view text);
    std::string text() const;

    std::string get(std::string_view section, std::string_view key, std::string_view fallback = "") const;
    bool has(std::string_view section, std::string_view key) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Removes a key's line; nothing when it is missing.
    void remove(std::string_view section, std::string_view key);

    // Writes the whole file atomically. False when it cannot be written.
    bool save(const std::string& path, std::string* error = nullptr) const;

private:
    // Line indexes: the section header, and one past its last line; -1 when missing.
    struct Range {
        long header = -1;
        long end = -1;
    };
    Range findSection(std::string_view section) const;
    long findKey(const Range& range, std::string_view key) const;

    std::vector<std::string> lines_;
};

// Profile-function style calls that read or update a file on every call.
std::string getProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view fallback);
bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace rt

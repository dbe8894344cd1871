// INI files read and written the way the Windows profile functions do.
#include "runtime/IniFile.h"
#include "runtime/TextCase.h"

#include "runtime/Errors.h"
#include "runtime/LoadBudget.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace rt {

namespace {

// Strips spaces and tabs from both ends, and carriage returns from the end only, so "  a b \r"
// gives "a b"; a line break inside the text is kept.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The section name of a "[name]" line, or nothing.
bool sectionName(std::string_view line, std::string_view& name)
{
    // The header may carry spaces and tabs around it; the line must open with '['.
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // Only the first ']' counts and anything after it is ignored, so "[ Fonts ] ; note" names
    // "Fonts", and "[]" names the empty section.
    const auto close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

} // namespace

IniFile::IniFile(const std::string& path)
{
    const std::string mapped = mapPath(path);
    std::string why;
    const auto data = readWholeFile(mapped, kMaxBytes, &why);
    if (!data) {
        // Only a file that is not there is an empty document; one that is there and cannot be read is no
        // document to rewrite.
        std::error_code ec;
        // exists() with an error code returns false when it cannot tell, so a file whose presence
        // cannot be checked is treated like a missing one and may be rewritten.
        unreadable_ = std::filesystem::exists(mapped, ec);
        return;
    }
    try {
        *this = fromText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } catch (const FormatError&) {
        unreadable_ = true;
    }
}

IniFile IniFile::fromText(std::string_view text)
{
    // A budget opened while another load is open on this thread joins that load, so a text parsed
    // inside a larger read counts against it.
    LoadBudget budget("INI file", text.size(), kBound);
    IniFile ini;
    size_t start = 0;
    while (start < text.size()) {
        // A final line without a break is still taken, while a text ending in "\n" adds no empty
        // last line: "a\r\nb\n" gives "a" and "b", and an empty text gives no lines.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line costs its string, and its characters where they do not fit inside it.
        budget.charge(1, sizeof(std::string) + (line.size() < sizeof(std::string) / 2 ? 0 : line.size() + 1));
        ini.lines_.emplace_back(line);
        start = end + 1;
    }
    return ini;
}

std::string IniFile::text() const
{
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        // Every line, the last included, ends in "\r\n", so a file read with "\n" endings or no
        // final break is written back with CRLF throughout.
        out += "\r\n";
    }
    return out;
}

IniFile::Range IniFile::findSection(std::string_view section) const
{
    Range range;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (!sectionName(lines_[i], name)) continue;
        // The first matching header wins and its section ends at the next header of any name; a
        // later header with the same name is never searched.
        if (range.header >= 0) {
            range.end = static_cast<long>(i);
            return range;
        }
        if (equalNoCase(name, trim(section))) range.header = static_cast<long>(i);
    }
    // A matched section with no header after it runs to the end of the file.
    if (range.header >= 0) range.end = static_cast<long>(lines_.size());
    return range;
}

long IniFile::findKey(const Range& range, std::string_view key) const
{
    // Lines without '=' (comments, blanks) are skipped; the key is the trimmed text before the
    // first '=', and the first matching line wins.
    for (long i = range.header + 1; i < range.end; ++i) {
        const std::string_view line = lines_[static_cast<size_t>(i)];
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (equalNoCase(trim(line.substr(0, eq)), trim(key))) return i;
    }
    return -1;
}

bool IniFile::has(std::string_view section, std::string_view key) const
{
    const Range range = findSection(section);
    return range.header >= 0 && findKey(range, key) >= 0;
}

std::string IniFile::get(std::string_view section, std::string_view key, std::string_view fallback) const
{
    const Range range = findSection(section);
    // Only a missing section or key gives the fallback; a present key with an empty value gives
    // "".
    if (range.header < 0) return std::string(fallback);
    const long at = findKey(range, key);
    if (at < 0) return std::string(fallback);
    // The value is everything after the first '=', trimmed, so "a = b = c" gives "b = c".
    std::string_view value = trim(std::string_view(lines_[static_cast<size_t>(at)]).substr(lines_[static_cast<size_t>(at)].find('=') + 1));
    // A value in matching quotes loses them, as the profile functions do.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        // "'x'" becomes x, while "\"x'" and a lone quote are kept as they are.
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value)
{
    // The key is trimmed but the value is written exactly as given; get() trims it again when
    // reading.
    const std::string line = std::string(trim(key)) + "=" + std::string(value);
    Range range = findSection(section);
    if (range.header < 0) {
        // A missing section is appended at the end of the file, with its header followed by the
        // key.
        lines_.push_back("[" + std::string(trim(section)) + "]");
        lines_.push_back(line);
        return;
    }
    const long at = findKey(range, key);
    if (at >= 0) {
        // The whole line is replaced, so any spacing around the old '=' is lost.
        lines_[static_cast<size_t>(at)] = line;
        return;
    }
    // Append after the section's last non-empty line.
    long insertAt = range.end;
    while (insertAt - 1 > range.header && trim(lines_[static_cast<size_t>(insertAt - 1)]).empty()) --insertAt;
    // Blank lines at the section's end stay after the new key: with the header at 0, a key at 1, a
    // blank at 2 and the next header at 3, insertAt goes from 3 to 2, and the key lands before the
    // blank; in an empty section it goes right after the header.
    lines_.insert(lines_.begin() + insertAt, line);
}

void IniFile::remove(std::string_view section, std::string_view key)
{
    const Range range = findSection(section);
    if (range.header < 0) return;
    const long at = findKey(range, key);
    // Only the first matching line of the first matching section goes; a duplicate key stays.
    if (at >= 0) lines_.erase(lines_.begin() + at);
}

IniFile IniFile::existing(const WriteTarget& target)
{
    std::string why;
    const auto data = target.readExisting(kMaxBytes, why);
    IniFile ini;
    // Any empty result from readExisting marks the document unreadable, whatever its cause.
    ini.unreadable_ = !data;
    if (!data) return ini;
    try {
        ini = fromText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } catch (const FormatError&) {
        ini.unreadable_ = true;
    }
    return ini;
}

bool IniFile::save(WriteTarget target, std::string* error) const
{
    return writeFileAtomically(std::move(target), text(), error);
}

std::string getProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view fallback)
{
    // Each call reads and parses the whole file again.
    return IniFile(path).get(section, key, fallback);
}

std::string getProfileString(const WriteTarget& target, std::string_view section, std::string_view key,
                             std::string_view fallback)
{
    return IniFile::existing(target).get(section, key, fallback);
}

bool writeProfileString(WriteTarget target, std::string_view section, std::string_view key, std::string_view value,
                        std::string* error)
{
    // Each call reads, changes and rewrites the whole file.
    IniFile ini = IniFile::existing(target);
    if (ini.unreadable()) {
        // Rewriting it would lose what could not be read.
        if (error) *error = target.shown() + " cannot be read as an INI file";
        return false;
    }
    ini.set(section, key, value);
    return ini.save(std::move(target), error);
}

} // namespace rt

// NameRule: the one names rule, a pure function from a name to its normalised parts or a refusal.
#include "engine/names/NameRule.h"

#include <climits>

namespace qx {

namespace {

bool isDrive(std::string_view text)
{
    if (text.size() < 2 || text[1] != ':') return false;
    const char c = text[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Longer than any path, or a part longer than any file name: it names no file and is not walked.
bool tooLong(std::string_view name)
{
    if (name.size() >= PATH_MAX) return true;
    size_t part = 0;
    for (const char c : name) {
        part = c == '/' || c == '\\' ? 0 : part + 1;
        if (part > NAME_MAX) return true;
    }
    return false;
}

RuledName refused(std::string why)
{
    RuledName out;
    out.kind = RuledName::Kind::Refused;
    out.why = std::move(why);
    return out;
}

constexpr const char* kOutside = "leads outside the load's folders";

} // namespace

std::string NameLookup::path() const
{
    std::string out = fromRoot ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

RuledName ruleName(std::string_view name, NameOrigin origin)
{
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    if (tooLong(name)) return refused("is longer than a path can be");
    std::string spelt(name);
    for (char& c : spelt)
        if (c == '\\') c = '/';
    // Every drive in front names the current folder: "c:\E:\x" is "E:\x" is "x".
    std::string_view rest = spelt;
    bool drive = false;
    while (isDrive(rest)) {
        drive = true;
        rest.remove_prefix(2);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    }
    const bool rooted = !drive && !rest.empty() && rest.front() == '/';
    const bool client = origin == NameOrigin::Client;
    std::vector<std::string> parts, walk;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (client) walk.emplace_back(part);
        if (part != "..") {
            if (!client && isDrive(part)) return refused(kOutside);
            parts.emplace_back(part);
        } else if (!parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (!client) {
            return refused(kOutside);
        } else if (!rooted) {
            parts.emplace_back(part); // above the current folder; ".." at the root is the root
        }
    }
    if (parts.empty()) return {};
    RuledName out;
    out.kind = RuledName::Kind::Name;
    out.lookups.reserve(2);
    if (client) {
        out.lookups.push_back({std::move(parts), rooted, true, std::move(walk)});
        return out;
    }
    // A file's name from the root, or with a drive and a folder, was written on another machine.
    const bool byFileName = rooted || (drive && parts.size() > 1);
    std::string fileName = byFileName ? parts.back() : std::string();
    if (!rooted) out.lookups.push_back({std::move(parts), false, true, {}});
    if (byFileName) out.lookups.push_back({{std::move(fileName)}, false, false, {}});
    return out;
}

} // namespace qx

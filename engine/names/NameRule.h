// NameRule: the one names rule, a pure function from a name to its normalised parts or a refusal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Whose name it is: one read from a load's file (it stays inside the load's folders), or the client's own
// (a path of this machine: rooted and climbing paths allowed).
enum class NameOrigin { File, Client };

// One place a name is looked for: its parts in order (none empty, none "."; ".." only in front, and only in a
// client's name), from the root or from a folder of the scope.
struct NameLookup {
    std::vector<std::string> parts;
    bool fromRoot = false;
    bool asSpelt = true; // the whole name, not its file name alone
    // A client's name as the system walks it on disk: every part in order, ".." a step up from the folder
    // reached (after a linked folder, the folder above the link's target). Empty for a file's name, whose
    // parts are walked as they are.
    std::vector<std::string> walk;

    std::string path() const; // the parts joined by "/", with "/" in front from the root
    bool operator==(const NameLookup&) const = default;
};

// What the rule makes of a name.
struct RuledName {
    enum class Kind { Name, Empty, Refused };
    Kind kind = Kind::Empty;
    std::string why; // a refusal's reason, as the log gives it
    // The name as normalised, then (a file's name of another machine) its file name alone.
    std::vector<NameLookup> lookups;

    bool named() const { return kind == Kind::Name; }
};

// The rule: "\" counts as "/"; drive prefixes in front ("c:", "c:\E:\") name the current folder and the
// slashes after them go; "." parts and empty parts go; ".." takes the part before it. For a file's name:
// climbing above its folder, or a drive left in a later part, is refused; a name with a drive in front and a
// folder is also looked up by its file name, and one from the root by its file name only. For a client's
// name: leading ".." parts stay and a name from the root stays one; its walk on disk keeps every ".." in
// place (taken lexically only inside the archive, and where the folder before it does not exist). A name longer than a path can be (or
// with a part longer than a file name) is refused. An empty name, one holding a NUL, or one with no part
// left names nothing. No file is looked at.
RuledName ruleName(std::string_view name, NameOrigin origin);

} // namespace qx

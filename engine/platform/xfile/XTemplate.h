// XTemplate: the member layout of X templates, the standard set and the declarations a file adds.
#pragma once

#include "engine/platform/xfile/XFileTokens.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx::xfile {

enum class XType : uint8_t { Word, Dword, Float, Double, Char, Uchar, Sword, Sdword, String, Struct };

// An array dimension: a constant, or the value of an earlier member of the same template.
struct XDimension {
    uint32_t constant = 0;
    std::string member; // empty: the constant holds
};

struct XMember {
    XType type = XType::Dword;
    std::string structName; // Struct: the template it is
    std::string name;
    std::vector<XDimension> dimensions; // empty: not an array
};

struct XTemplate {
    std::string name;
    std::string reportedName; // "TID_D3DRM" + name for a standard template, else the name
    std::vector<XMember> members;
};

// The templates known while a file is read: the standard ones, then those the file declares, found by name
// without regard to case. A file's declaration of a standard name replaces its layout but keeps its
// reported name.
class XTemplateSet {
public:
    // The standard templates of the format.
    static const XTemplateSet& standard();

    const XTemplate* find(const std::string& name) const;
    // Reads "template Name { <guid> members [restrictions] }" from after the keyword. Throws rt::FormatError.
    void declare(TokenCursor& in);

private:
    std::map<std::string, XTemplate> templates_; // by upper-case name
};

// Packed bytes of one value of the type (strings are a 32-bit index into the object's strings).
uint32_t packedSize(XType type);

} // namespace qx::xfile

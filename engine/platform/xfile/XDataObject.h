// XDataObject: one data object of an X file: its name, template, packed data and children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx::xfile {

class XDataObject;

// A child is an object nested in its parent, or a reference "{ Name }" to a named object elsewhere; an
// unresolved reference has no object. References do not own (a reference may name its own ancestor), so the
// object stays valid while the XFile that read it lives.
struct XChild {
    const XDataObject* object = nullptr;
    bool reference = false;
    std::string referenceName;
    std::shared_ptr<XDataObject> nested; // the owner of a nested object
};

class XDataObject {
public:
    // "" when unnamed.
    const std::string& name() const { return name_; }
    // "TID_D3DRM" + the template name for the standard templates ("TID_D3DRMFrame"), else the template's name.
    const std::string& templateName() const { return reportedName_; }
    // The template's own name ("Frame").
    const std::string& declaredName() const { return declaredName_; }

    // The members packed in order, little-endian, with no padding: WORD 2 bytes, DWORD and FLOAT 4, DOUBLE 8,
    // CHAR 1, a string a 32-bit index into strings().
    std::span<const uint8_t> data() const { return data_; }
    const std::vector<std::string>& strings() const { return strings_; }
    // `bytes` bytes from `offset`; false (and nothing copied) when they pass the end of the data.
    bool dataFromOffset(size_t offset, void* out, size_t bytes) const;

    const std::vector<XChild>& children() const { return children_; }

private:
    friend class XFileParser;
    std::string name_;
    std::string reportedName_;
    std::string declaredName_;
    std::vector<uint8_t> data_;
    std::vector<std::string> strings_;
    std::vector<XChild> children_;
};

} // namespace qx::xfile
